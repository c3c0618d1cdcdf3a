// Division of the software engine.
#include "fp/operations.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

Extended divide(Extended a, Extended b) {
  const Kind a_kind = classify(a), b_kind = classify(b);
  if (nan_or_unsupported(a_kind, b_kind)) {
    return nan_result(a, a_kind, b, b_kind);
  }
  const bool sign = sign_of(a) != sign_of(b);
  // Infinities are settled before the zero divisor is looked at, so infinity / 0 is an infinity
  // without division_by_zero.
  if (a_kind == Kind::infinity) {
    if (b_kind == Kind::infinity) return invalid_result();
    return infinity(sign);
  }
  if (b_kind == Kind::infinity) return zero(sign);
  if (b_kind == Kind::zero) {
    if (a_kind == Kind::zero) return invalid_result();  // 0 / 0: invalid alone, as the x87
    raise_flags(division_by_zero);
    return infinity(sign);
  }
  if (a_kind == Kind::zero) return zero(sign);

  // Both operands are finite and non-zero here, as unpack needs. The quotient's low word goes
  // along to the rounding, so that the result is rounded once from both words.
  const Exact quotient = quotient_of(unpack(a), unpack(b));
  return round_and_pack_extended(sign, quotient.exponent, quotient.bits.hi, quotient.bits.lo);
}

}  // namespace fp::detail::soft
