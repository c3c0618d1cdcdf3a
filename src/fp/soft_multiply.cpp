// Multiplication of the software engine.
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

Extended multiply(Extended a, Extended b) {
  const Kind a_kind = classify(a), b_kind = classify(b);
  if (nan_or_unsupported(a_kind, b_kind)) {
    return nan_result(a, a_kind, b, b_kind);
  }
  const bool sign = sign_of(a) != sign_of(b);
  // Tested before the zeros, since zero times infinity, in either order, is invalid and not a
  // signed zero.
  if (a_kind == Kind::infinity || b_kind == Kind::infinity) {
    if (a_kind == Kind::zero || b_kind == Kind::zero) return invalid_result();
    return infinity(sign);
  }
  if (a_kind == Kind::zero || b_kind == Kind::zero) return zero(sign);

  // Unpacking normalises denormals, so the product's exponent may fall below 1; the rounding then
  // makes it denormal or zero.
  const Exact product = product_of(unpack(a), unpack(b));
  return round_and_pack_extended(sign, product.exponent, product.bits.hi, product.bits.lo);
}

}  // namespace fp::detail::soft
