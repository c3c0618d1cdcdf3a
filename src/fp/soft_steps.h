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

inline BitRounding round_bits(std::uint64_t hi, std::uint64_t lo, std::uint32_t drop) {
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

// round_to_format with the flags that the rounding raises added to raised instead.
inline Rounded round_in_format(bool sign, std::int32_t exponent, std::uint64_t significand,
                               std::uint64_t extra, Format format, Flags& raised) {
  const auto drop = static_cast<std::uint32_t>(64 - format.precision);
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
  return result;
}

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
  return field == 0 ? exact_value(double_sign(bits), fraction, -1074)
                    : exact_value(double_sign(bits), fraction | (1ull << 52), field - 1075);
}

// A result before its rounding, as round_to_format takes it: bits.hi is the significand
// (bit 63 set), bits.lo the bits below it (or a sticky stand-in for them).
struct Exact {
  bool sign;
  std::int32_t exponent;
  Wide bits;
};

// The product of two finite non-zero values, exact.
inline Exact product_of(const Unpacked& x, const Unpacked& y) {
  Wide product = multiply_wide(x.significand, y.significand);  // in [2^126, 2^128)
  std::int32_t exponent = x.exponent + y.exponent - bias + 1;
  if ((product.hi & integer_bit) == 0) {
    product = shift_left(product, 1);
    --exponent;
  }
  return Exact{x.sign != y.sign, exponent, product};
}

// The sum of two finite non-zero values with the signs they carry, exact but for a sticky
// bit. An exact cancellation gives bits zero (the result is then +0).
inline Exact sum_of(Unpacked big, Unpacked small) {
  if (small.exponent > big.exponent ||
      (small.exponent == big.exponent && small.significand > big.significand)) {
    const Unpacked t = big;
    big = small;
    small = t;
  }
  const auto distance = static_cast<std::uint32_t>(big.exponent - small.exponent);
  const Wide aligned = shift_right_sticky(Wide{small.significand, 0}, distance);
  std::int32_t exponent = big.exponent;
  Wide total;
  if (big.sign == small.sign) {
    bool carry = false;
    total = add_wide(Wide{big.significand, 0}, aligned, carry);
    if (carry) {
      total = shift_right_sticky(total, 1);
      total.hi |= integer_bit;
      ++exponent;
    }
  } else {
    total = subtract_wide(Wide{big.significand, 0}, aligned);
    if (total.hi == 0 && total.lo == 0) return Exact{false, exponent, total};
    const std::uint32_t shift = leading_zeros(total);
    total = shift_left(total, shift);
    exponent -= static_cast<std::int32_t>(shift);
  }
  return Exact{big.sign, exponent, total};
}

// The quotient of two finite non-zero values: 64 bits of it, and below them the bits as far
// as rounding can tell them apart (above or below one half, or none). The quotient of two
// 64-bit significands is never exactly halfway.
inline Exact quotient_of(const Unpacked& x, const Unpacked& y) {
  std::int32_t exponent = x.exponent - y.exponent + bias;
  std::uint64_t remainder = 0;
  std::uint64_t quotient = 0;
  if (x.significand < y.significand) {
    quotient = divide_wide(x.significand, 0, y.significand, remainder);
    --exponent;
  } else {
    quotient = divide_wide(x.significand >> 1, x.significand << 63, y.significand, remainder);
  }
  std::uint64_t extra = 0;
  if (remainder != 0) {
    extra = remainder > y.significand - remainder ? 0xC000000000000000ull : 0x4000000000000000ull;
  }
  return Exact{x.sign != y.sign, exponent, Wide{quotient, extra}};
}

}  // namespace fp::detail::soft
