// The steps of the software engine that its operations and its row operations share: the
// rounding of bits, the rounding to a format with the flags handed back, the packing into an
// interchange format, the exact widening of a double, and the exact cores of multiply, sum
// and divide on finite non-zero values. They are inline so that a row operation runs them
// element after element without a call. Internal to fp/.
#pragma once

#include <bit>
#include <cstdint>

#include "fp/soft_float.h"
#include "fp/soft_wide.h"

namespace fp::detail::soft {

// The one rounding step: hi + lo / 2^64 divided by 2^drop, rounded to nearest, ties to even.
// kept is the rounded value; carry tells that it reached 2^(64 - drop) (for drop 0 kept is
// then 0); inexact that bits were lost.
struct BitRounding {
  std::uint64_t kept;
  bool carry;
  bool inexact;
};

[[gnu::always_inline]] inline BitRounding round_bits(std::uint64_t hi, std::uint64_t lo,
                                                     std::uint32_t drop) {
  // half and rest as 0 or 1, so that the rounding itself, up as often as not, is arithmetic
  // and not a branch.
  std::uint64_t kept = 0;
  std::uint64_t half = 0;
  std::uint64_t rest = 0;
  if (drop == 0) {
    kept = hi;
    half = lo >> 63;
    rest = (lo << 1) != 0 ? 1 : 0;
  } else if (drop < 64) {
    kept = hi >> drop;
    const std::uint64_t lost = hi << (64 - drop);
    half = lost >> 63;
    rest = ((lost << 1) | lo) != 0 ? 1 : 0;
  } else if (drop == 64) {
    half = hi >> 63;
    rest = ((hi << 1) | lo) != 0 ? 1 : 0;
  } else {
    rest = (hi | lo) != 0 ? 1 : 0;
  }
  const std::uint64_t up = half & (rest | (kept & 1));
  kept += up;
  const std::uint64_t reached = drop == 0                    ? (kept == 0 ? 1 : 0)
                                : drop >= 64                 ? 1
                                : (kept >> (64 - drop)) != 0 ? 1
                                                             : 0;
  return BitRounding{kept, (up & reached) != 0, (half | rest) != 0};
}

// round_in_format for a value that is tiny before rounding (soft_round_pack.cpp): kept out
// of line, being rare.
Rounded round_tiny(bool sign, std::int32_t exponent, std::uint64_t significand, std::uint64_t extra,
                   Format format, Flags& raised);

// round_to_format with the flags that the rounding raises added to raised instead.
[[gnu::always_inline]] inline Rounded round_in_format(bool sign, std::int32_t exponent,
                                                      std::uint64_t significand,
                                                      std::uint64_t extra, Format format,
                                                      Flags& raised) {
  if (exponent < format.min_exponent)
    return round_tiny(sign, exponent, significand, extra, format, raised);
  const auto drop = static_cast<std::uint32_t>(64 - format.precision);
  const BitRounding r = round_bits(significand, extra, drop);
  Rounded result{sign, false, exponent, r.kept << drop};
  if (r.carry) {
    result.significand = integer_bit;
    ++result.exponent;
  }
  raised |= r.inexact ? inexact : 0;
  if (result.exponent > format.max_exponent) {
    raised |= overflow | inexact;
    result.infinite = true;
  }
  return result;
}

// Packs a rounded value into an IEEE interchange format with the given exponent width.
template <typename Bits>
[[gnu::always_inline]] inline Bits pack_interchange(const Rounded& r, Format format,
                                                    int exponent_bits) {
  constexpr int width = sizeof(Bits) * 8;
  const int fraction_bits = format.precision - 1;
  const Bits all_ones = static_cast<Bits>((Bits{1} << exponent_bits) - 1);
  Bits field = 0;
  if (r.infinite) {
    field = all_ones;
  } else if ((r.significand & integer_bit) != 0) {
    field = static_cast<Bits>(r.exponent - format.min_exponent + 1);
  }
  const Bits fraction = r.infinite ? Bits{0}
                                   : static_cast<Bits>((r.significand >> (64 - format.precision)) &
                                                       ((std::uint64_t{1} << fraction_bits) - 1));
  return static_cast<Bits>((Bits{r.sign ? Bits{1} : Bits{0}} << (width - 1)) |
                           static_cast<Bits>(field << fraction_bits) | fraction);
}

// The value magnitude x 2^power, exactly; magnitude is not 0.
inline Unpacked exact_value(bool sign, std::uint64_t magnitude, std::int32_t power) {
  const int shift = std::countl_zero(magnitude);
  return Unpacked{sign, power - shift + bias + 63, magnitude << shift};
}

// The parts of a double's bits that tell its kind.
inline constexpr std::uint64_t double_magnitude = 0x7FFF'FFFF'FFFF'FFFFu;
inline constexpr std::uint64_t double_exponent_field = 0x7FF0'0000'0000'0000u;
inline bool double_sign(std::uint64_t bits) { return (bits >> 63) != 0; }
// An infinity or a NaN.
inline bool double_special(std::uint64_t bits) {
  return (bits & double_exponent_field) == double_exponent_field;
}
inline bool double_zero(std::uint64_t bits) { return (bits & double_magnitude) == 0; }

// A finite non-zero double, exactly (subnormals normalised).
inline Unpacked unpack_double(std::uint64_t bits) {
  constexpr std::uint64_t fraction_mask = (1ull << 52) - 1;
  const auto field = static_cast<std::int32_t>((bits & double_exponent_field) >> 52);
  const std::uint64_t fraction = bits & fraction_mask;
  if (field == 0) return exact_value(double_sign(bits), fraction, -1074);
  return Unpacked{double_sign(bits), field + (bias - 1023), (fraction | (1ull << 52)) << 11};
}

// A result before its rounding, as round_to_format takes it: bits.hi is the significand
// (bit 63 set), bits.lo the bits below it (or a sticky stand-in for them).
struct Exact {
  bool sign;
  std::int32_t exponent;
  Wide bits;
};

// The product of two finite non-zero values, exact.
[[gnu::always_inline]] inline Exact product_of(const Unpacked& x, const Unpacked& y) {
  const Wide product = multiply_wide(x.significand, y.significand);  // in [2^126, 2^128)
  const std::uint64_t low = 1 - (product.hi >> 63);  // 1 when below 2^127: one bit left
  return Exact{x.sign != y.sign,
               x.exponent + y.exponent - bias + 1 - static_cast<std::int32_t>(low),
               Wide{(product.hi << low) | ((product.lo >> 63) & low), product.lo << low}};
}

// v, or its two's complement when negate: (~hi:~lo) + 1.
[[gnu::always_inline]] inline Wide negated_if(Wide v, bool negate) {
  const std::uint64_t mask = negate ? ~0ull : 0;
  return Wide{(v.hi ^ mask) + (mask & (v.lo == 0 ? 1u : 0u)), (v.lo ^ mask) - mask};
}

// a + b modulo 2^128.
[[gnu::always_inline]] inline Wide added(Wide a, Wide b) {
  const std::uint64_t lo = a.lo + b.lo;
  return Wide{a.hi + b.hi + (lo < b.lo ? 1u : 0u), lo};
}

// The sum of two finite non-zero values with the signs they carry, exact but for a sticky
// bit. An exact cancellation gives bits zero (the result is then +0). The smaller value is
// aligned below the larger one, one bit of headroom above both, and added or subtracted as a
// 128-bit two's complement; the result is then normalised by a left shift alone. Below a
// shift of 64 there are no branches on the data, whose signs and sizes are as often one way
// as the other.
[[gnu::always_inline]] inline Exact sum_of(const Unpacked& a, const Unpacked& b) {
  const bool b_larger =
      (b.exponent > a.exponent) | ((b.exponent == a.exponent) & (b.significand > a.significand));
  const std::int32_t exponent = b_larger ? b.exponent : a.exponent;
  const std::uint64_t large = b_larger ? b.significand : a.significand;
  const std::uint64_t small = b_larger ? a.significand : b.significand;
  const bool sign = b_larger ? b.sign : a.sign;
  const auto distance = static_cast<std::uint32_t>(exponent - (b_larger ? a.exponent : b.exponent));
  const Wide aligned = shift_right_sticky(Wide{small >> 1, small << 63}, distance);
  const Wide total = added(Wide{large >> 1, large << 63}, negated_if(aligned, a.sign != b.sign));
  if (total.hi == 0 && total.lo == 0) return Exact{false, exponent, total};
  const std::uint32_t shift = leading_zeros(total);
  return Exact{sign, exponent + 1 - static_cast<std::int32_t>(shift), shift_left(total, shift)};
}

// The quotient of two finite non-zero values: 64 bits of it, and below them the bits as far
// as rounding can tell them apart (above or below one half, or none). The quotient of two
// 64-bit significands is never exactly halfway. x's significand is divided as it is where it
// is below y's, else halved first; which, and the bits below, are as often one way as the
// other: told by arithmetic, not branches.
inline Exact quotient_of(const Unpacked& x, const Unpacked& y) {
  const std::uint64_t below = x.significand < y.significand ? 1 : 0;
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = divide_wide(
      x.significand >> (1 - below), (x.significand << 63) & (below - 1), y.significand, remainder);
  // Bit 62: not exact; bit 63: above one half (never where exact).
  const std::uint64_t extra = (std::uint64_t{remainder != 0} << 62) |
                              (std::uint64_t{remainder > y.significand - remainder} << 63);
  return Exact{x.sign != y.sign, x.exponent - y.exponent + bias - static_cast<std::int32_t>(below),
               Wide{quotient, extra}};
}

}  // namespace fp::detail::soft
