#include "fp/extended.h"

namespace fp {

namespace {
Engine chosen = Engine::software;
}

bool coprocessor_available() {
#if defined(MTXSOLVE_SOFTWARE_ONLY)
  return false;
#else
  return sizeof(long double) > 8 && __LDBL_MANT_DIG__ == 64;
#endif
}

void select_engine(Engine engine) {
  chosen = (engine == Engine::coprocessor && coprocessor_available()) ? Engine::coprocessor
                                                                      : Engine::software;
}

Engine selected_engine() { return chosen; }

}  // namespace fp
