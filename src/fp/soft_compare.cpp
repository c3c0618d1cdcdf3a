// Comparison of the software engine, as FCOM: any NaN or unsupported operand is unordered
// and raises invalid.
#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp::detail::soft {

Ordering compare(Extended a, Extended b) {
  const Kind a_kind = classify(a), b_kind = classify(b);
  if (nan_or_unsupported(a_kind, b_kind)) {
    raise_flags(invalid);
    return Ordering::unordered;
  }
  if (a_kind == Kind::zero && b_kind == Kind::zero) return Ordering::equal;
  const bool a_sign = sign_of(a), b_sign = sign_of(b);
  if (a_kind == Kind::zero) return b_sign ? Ordering::greater : Ordering::less;
  if (b_kind == Kind::zero) return a_sign ? Ordering::less : Ordering::greater;
  if (a_sign != b_sign) return a_sign ? Ordering::less : Ordering::greater;
  // Same sign, both non-zero: compare magnitudes (infinity has the largest exponent).
  const Unpacked x = unpack(a), y = unpack(b);
  Ordering magnitude = Ordering::equal;
  if (x.exponent != y.exponent) {
    magnitude = x.exponent < y.exponent ? Ordering::less : Ordering::greater;
  } else if (x.significand != y.significand) {
    magnitude = x.significand < y.significand ? Ordering::less : Ordering::greater;
  }
  if (a_sign && magnitude != Ordering::equal) {
    magnitude = magnitude == Ordering::less ? Ordering::greater : Ordering::less;
  }
  return magnitude;
}

}  // namespace fp::detail::soft
