// Rounding and packing of the software engine: every result that can lose bits passes
// through round_bits, and every floating-point result through round_to_format.
#include "fp/operations.h"
#include "fp/soft_float.h"

namespace fp::detail::soft {

BitRounding round_bits(std::uint64_t hi, std::uint64_t lo, std::uint32_t drop) {
  std::uint64_t kept = 0;
  bool half = false;
  bool rest = false;
  if (drop == 0) {
    kept = hi;
    half = (lo >> 63) != 0;
    rest = (lo << 1) != 0;
  } else if (drop < 64) {
    kept = hi >> drop;
    const std::uint64_t lost = hi << (64 - drop);
    half = (lost >> 63) != 0;
    rest = (lost << 1) != 0 || lo != 0;
  } else if (drop == 64) {
    half = (hi >> 63) != 0;
    rest = (hi << 1) != 0 || lo != 0;
  } else {
    rest = hi != 0 || lo != 0;
  }
  bool carry = false;
  if (half && (rest || (kept & 1) != 0)) {
    ++kept;
    carry = drop == 0 ? kept == 0 : drop >= 64 || (kept >> (64 - drop)) != 0;
  }
  return BitRounding{kept, carry, half || rest};
}

Rounded round_to_format(bool sign, std::int32_t exponent, std::uint64_t significand,
                        std::uint64_t extra, Format format) {
  const auto drop = static_cast<std::uint32_t>(64 - format.precision);
  Flags raised = 0;
  Rounded result{sign, false, exponent, 0};
  if (exponent < format.min_exponent) {
    // Tiny before rounding: denormalise to the smallest exponent and round there once.
    const std::int64_t shift = std::int64_t{format.min_exponent} - exponent;
    const auto total = static_cast<std::uint32_t>(shift + drop > 65 ? 65 : shift + drop);
    const BitRounding r = round_bits(significand, extra, total);
    // Tiny after rounding unless rounding with an unbounded exponent reaches the smallest
    // normal value.
    const bool tiny =
        exponent < format.min_exponent - 1 || !round_bits(significand, extra, drop).carry;
    if (r.inexact) raised |= tiny ? (inexact | underflow) : inexact;
    result.exponent = format.min_exponent;
    result.significand = r.kept << drop;
  } else {
    const BitRounding r = round_bits(significand, extra, drop);
    std::uint64_t kept = r.kept;
    if (r.carry) {
      kept = 1ull << (format.precision - 1);
      ++result.exponent;
    }
    if (r.inexact) raised |= inexact;
    if (result.exponent > format.max_exponent) {
      raised |= overflow | inexact;
      result.infinite = true;
    }
    result.significand = kept << drop;
  }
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

namespace {

// Packs a rounded value into an IEEE interchange format with the given exponent width.
template <typename Bits>
Bits pack_interchange(const Rounded& r, Format format, int exponent_bits) {
  constexpr int width = sizeof(Bits) * 8;
  const int fraction_bits = format.precision - 1;
  const Bits all_ones = static_cast<Bits>((Bits{1} << exponent_bits) - 1);
  Bits field = 0;
  if (r.infinite) {
    field = all_ones;
  } else if ((r.significand & integer_bit) != 0) {
    field = static_cast<Bits>(r.exponent - format.min_exponent + 1);
  }
  const Bits fraction =
      r.infinite ? Bits{0}
                 : static_cast<Bits>((r.significand >> (64 - format.precision)) &
                                     ((std::uint64_t{1} << fraction_bits) - 1));
  return static_cast<Bits>((Bits{r.sign ? Bits{1} : Bits{0}} << (width - 1)) |
                           static_cast<Bits>(field << fraction_bits) | fraction);
}

}  // namespace

std::uint64_t round_and_pack_double(bool sign, std::int32_t exponent, std::uint64_t significand) {
  return pack_interchange<std::uint64_t>(
      round_to_format(sign, exponent, significand, 0, double_format), double_format, 11);
}

std::uint32_t round_and_pack_single(bool sign, std::int32_t exponent, std::uint64_t significand) {
  return pack_interchange<std::uint32_t>(
      round_to_format(sign, exponent, significand, 0, single_format), single_format, 8);
}

}  // namespace fp::detail::soft
