// Rounding and packing of the software engine: every floating-point result passes through
// round_to_format, which raises the flags of the rounding (the steps are in soft_steps.h).
#include "fp/operations.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

Rounded round_tiny(bool sign, std::int32_t exponent, std::uint64_t significand, std::uint64_t extra,
                   Format format, Flags& raised) {
  // Denormalise to the smallest exponent and round there once.
  const auto drop = static_cast<std::uint32_t>(64 - format.precision);
  const std::int64_t shift = std::int64_t{format.min_exponent} - exponent;
  const auto total = static_cast<std::uint32_t>(shift + drop > 65 ? 65 : shift + drop);
  const BitRounding r = round_bits(significand, extra, total);
  // Tiny after rounding unless rounding with an unbounded exponent reaches the smallest
  // normal value.
  const bool tiny =
      exponent < format.min_exponent - 1 || !round_bits(significand, extra, drop).carry;
  if (r.inexact) raised |= tiny ? (inexact | underflow) : inexact;
  return Rounded{sign, false, format.min_exponent, r.kept << drop};
}

Rounded round_to_format(bool sign, std::int32_t exponent, std::uint64_t significand,
                        std::uint64_t extra, Format format) {
  Flags raised = 0;
  const Rounded result = round_in_format(sign, exponent, significand, extra, format, raised);
  raise_flags(raised);
  return result;
}

Extended round_and_pack_extended(bool sign, std::int32_t exponent, std::uint64_t significand,
                                 std::uint64_t extra) {
  const Rounded r = round_to_format(sign, exponent, significand, extra, extended_format);
  if (r.infinite) return infinity(sign);
  const bool normal = (r.significand & integer_bit) != 0;
  return make_extended(sign, normal ? static_cast<std::uint16_t>(r.exponent) : 0, r.significand);
}

std::uint64_t round_and_pack_double(bool sign, std::int32_t exponent, std::uint64_t significand) {
  return pack_interchange<std::uint64_t>(
      round_to_format(sign, exponent, significand, 0, double_format), double_format, 11);
}

std::uint32_t round_and_pack_single(bool sign, std::int32_t exponent, std::uint64_t significand) {
  return pack_interchange<std::uint32_t>(
      round_to_format(sign, exponent, significand, 0, single_format), single_format, 8);
}

}  // namespace fp::detail::soft
