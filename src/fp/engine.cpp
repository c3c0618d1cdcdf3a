// The choice of engine and the dispatch of every operation to it.
//
// The choice is made once (select_engine); each operation then goes through one pointer to
// the chosen engine's table of operations.
#include "fp/extended.h"
#include "fp/host_float.h"
#include "fp/operations.h"

namespace fp {

namespace {
Engine chosen = Engine::software;
const detail::Operations* active = &detail::software_operations;
}  // namespace

bool coprocessor_available() { return MTXSOLVE_HAS_X87 != 0; }

void select_engine(Engine engine) {
  if (engine == Engine::coprocessor && coprocessor_available()) {
#if MTXSOLVE_HAS_X87
    host::set_x87_control_word(host::x87_control_word);
    host::clear_x87_flags();  // flags the unit holds from before are not the engine's
    chosen = Engine::coprocessor;
    active = &detail::coprocessor_operations;
#endif
  } else {
    chosen = Engine::software;
    active = &detail::software_operations;
  }
}

Engine selected_engine() { return chosen; }

Extended add(Extended a, Extended b) { return active->add(a, b); }
Extended subtract(Extended a, Extended b) { return active->subtract(a, b); }
Extended multiply(Extended a, Extended b) { return active->multiply(a, b); }
Extended divide(Extended a, Extended b) { return active->divide(a, b); }
Ordering compare(Extended a, Extended b) { return active->compare(a, b); }
Extended from_double(double value) { return active->from_double(value); }
Extended from_single(float value) { return active->from_single(value); }
Extended from_int16(std::int16_t value) { return active->from_int16(value); }
Extended from_int64(std::int64_t value) { return active->from_int64(value); }
double to_double(Extended value) { return active->to_double(value); }
float to_single(Extended value) { return active->to_single(value); }
std::int16_t to_int16(Extended value) { return active->to_int16(value); }
std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count,
                       const double& divisor) {
  return active->divide_row(x, stride, count, host::load_word(&divisor));
}
std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       const double& factor) {
  return active->reduce_row(x, y, stride, count, host::load_word(&factor));
}

}  // namespace fp
