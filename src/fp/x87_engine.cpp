// The coprocessor engine: every operation is one instruction of the host's x87 unit, run on
// the 80-bit long double with the unit set to a 64-bit significand and rounding to nearest.
//
// The unit's flags are sticky like the process-wide flags: clear_flags clears both, and
// after each instruction the unit's flags are added to the process-wide value, so that this
// value always holds every flag raised since it was cleared. The operands and the result
// pass through host::opaque so that the compiler neither folds the instruction nor moves it
// across the flag read.
#include "fp/host_float.h"
#include "fp/operations.h"

#if MTXSOLVE_HAS_X87

#include <cmath>

namespace fp::detail {

namespace {

using host::X87;

constexpr Flags all_flags = invalid | division_by_zero | overflow | underflow | inexact;

void finish(Flags extra = 0) { raise_flags((host::x87_status() & all_flags) | extra); }

template <typename Op>
Extended binary(Extended a, Extended b, Op op) {
  X87 x = host::load(a);
  X87 y = host::load(b);
  host::opaque(x, y);
  X87 r = op(x, y);
  host::opaque(r);
  finish();
  return host::store(r);
}

Extended add(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x + y; });
}
Extended subtract(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x - y; });
}
Extended multiply(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x * y; });
}
Extended divide(Extended a, Extended b) {
  return binary(a, b, [](X87 x, X87 y) { return x / y; });
}

Ordering compare(Extended a, Extended b) {
  X87 x = host::load(a);
  X87 y = host::load(b);
  host::opaque(x, y);
  Ordering result = Ordering::equal;
  Flags extra = 0;
  if (std::isunordered(x, y)) {
    result = Ordering::unordered;  // FCOM: any NaN is an invalid operation
    extra = invalid;
  } else if (x < y) {
    result = Ordering::less;
  } else if (y < x) {
    result = Ordering::greater;
  }
  finish(extra);
  return result;
}

template <typename T>
Extended widen(T value) {
  host::opaque(value);
  X87 r = static_cast<X87>(value);
  host::opaque(r);
  finish();
  return host::store(r);
}

Extended from_double(double value) { return widen(value); }
Extended from_single(float value) { return widen(value); }
Extended from_int16(std::int16_t value) { return widen(value); }
Extended from_int64(std::int64_t value) { return widen(value); }

template <typename T>
T narrow(Extended value) {
  X87 x = host::load(value);
  host::opaque(x);
  T r = static_cast<T>(x);
  host::opaque(r);
  finish();
  return r;
}

double to_double(Extended value) { return narrow<double>(value); }
float to_single(Extended value) { return narrow<float>(value); }

std::int16_t to_int16(Extended value) {
  X87 x = host::load(value);
  host::opaque(x);
  std::int16_t r = host::store_int16(x);
  host::opaque(r);
  finish();
  return r;
}

}  // namespace

const Operations coprocessor_operations = {
    add,         subtract,   multiply,   divide,    compare,   from_double,
    from_single, from_int16, from_int64, to_double, to_single, to_int16,
};

}  // namespace fp::detail

#endif
