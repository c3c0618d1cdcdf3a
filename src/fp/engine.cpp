// The choice of engine and the dispatch of every operation to it.
//
// The choice is made once (select_engine); each operation then goes through one pointer to
// the chosen engine's table of operations.
#include "fp/extended.h"
#include "fp/operations.h"
#include "fp/platform.h"

namespace fp {

namespace {
Engine chosen = Engine::software;
const detail::Operations* active = &detail::software_operations;
}  // namespace

bool coprocessor_available() { return MTXSOLVE_HAS_X87 != 0; }

void select_engine(Engine engine) {
  if (engine == Engine::coprocessor && coprocessor_available()) {
#if MTXSOLVE_HAS_X87
    platform::set_x87_control_word(platform::x87_control_word);
    platform::clear_x87_flags();  // flags the unit holds from before are not the engine's
    chosen = Engine::coprocessor;
    active = &detail::coprocessor_operations;
#endif
  } else {
    chosen = Engine::software;
    active = &detail::software_operations;
  }
}

Engine selected_engine() { return chosen; }

#define MTXSOLVE_FP_DISPATCH(name, result, parameters, arguments) \
  result name parameters { return active->name arguments; }
MTXSOLVE_FP_SCALAR_OPERATIONS(MTXSOLVE_FP_DISPATCH)
#undef MTXSOLVE_FP_DISPATCH

std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count, const double& divisor) {
  return active->divide_row(x, stride, count, platform::load_word(&divisor));
}
std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       const double& factor) {
  return active->reduce_row(x, y, stride, count, platform::load_word(&factor));
}
std::size_t reduce_rows(double* x, std::size_t rows, const double* y, std::ptrdiff_t stride,
                        std::size_t count, const double* factors) {
  return active->reduce_rows(x, rows, y, stride, count, factors);
}

}  // namespace fp
