// Addition and subtraction of the software engine.
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

namespace {

// a + b, with b's sign taken as b_sign (flipped for a subtraction after the NaN choice,
// which looks at the operands as given).
Extended sum(Extended a, Extended b, bool b_sign) {
  const Kind a_kind = classify(a), b_kind = classify(b);
  if (nan_or_unsupported(a_kind, b_kind)) {
    return nan_result(a, a_kind, b, b_kind);
  }
  const bool a_sign = sign_of(a);
  if (a_kind == Kind::infinity) {
    if (b_kind == Kind::infinity && a_sign != b_sign) return invalid_result();
    return infinity(a_sign);
  }
  if (b_kind == Kind::infinity) return infinity(b_sign);
  if (a_kind == Kind::zero && b_kind == Kind::zero) return zero(a_sign && b_sign);
  if (b_kind == Kind::zero) {
    const Unpacked u = unpack(a);
    return round_and_pack_extended(u.sign, u.exponent, u.significand, 0);
  }
  if (a_kind == Kind::zero) {
    const Unpacked u = unpack(b);
    return round_and_pack_extended(b_sign, u.exponent, u.significand, 0);
  }

  Unpacked small = unpack(b);
  small.sign = b_sign;
  const Exact total = sum_of(unpack(a), small);
  if (total.bits.hi == 0) return zero(false);  // exact cancellation
  return round_and_pack_extended(total.sign, total.exponent, total.bits.hi, total.bits.lo);
}

}  // namespace

Extended add(Extended a, Extended b) { return sum(a, b, sign_of(b)); }
Extended subtract(Extended a, Extended b) { return sum(a, b, !sign_of(b)); }

}  // namespace fp::detail::soft
