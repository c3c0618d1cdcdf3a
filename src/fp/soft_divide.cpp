// Division of the software engine.
#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp::detail::soft {

Extended divide(Extended a, Extended b) {
  const Kind a_kind = classify(a), b_kind = classify(b);
  if (a_kind == Kind::unsupported || b_kind == Kind::unsupported || is_nan(a_kind) ||
      is_nan(b_kind)) {
    return nan_result(a, a_kind, b, b_kind);
  }
  const bool sign = sign_of(a) != sign_of(b);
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

  const Unpacked x = unpack(a), y = unpack(b);
  std::int32_t exponent = x.exponent - y.exponent + bias;
  std::uint64_t remainder = 0;
  std::uint64_t quotient = 0;
  if (x.significand < y.significand) {
    quotient = divide_wide(x.significand, 0, y.significand, remainder);
    --exponent;
  } else {
    quotient = divide_wide(x.significand >> 1, x.significand << 63, y.significand, remainder);
  }
  // The bits below the quotient, as far as rounding can tell them apart: above or below one
  // half, or none. The quotient of two 64-bit significands is never exactly halfway.
  std::uint64_t extra = 0;
  if (remainder != 0) {
    extra = remainder > y.significand - remainder ? 0xC000000000000000ull : 0x4000000000000000ull;
  }
  return round_and_pack_extended(sign, exponent, quotient, extra);
}

}  // namespace fp::detail::soft
