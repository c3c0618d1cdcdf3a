// The software engine: portable integer code for every operation of extended.h, giving the
// same bits and flags as the x87 unit with a 64-bit significand and rounding to nearest.
//
// Internal to fp/. Each operation is in a file of its own (soft_add.cpp, soft_multiply.cpp,
// soft_divide.cpp, soft_compare.cpp, soft_convert.cpp, soft_row.cpp); the steps they share
// are inline in soft_steps.h, every rounding going through round_bits there; every flag goes
// through raise_flags (flags.cpp), every NaN result through soft_nan.cpp.
//
// How the x87 behaves, and so how this engine behaves:
// - Unsupported encodings (an exponent other than 0 with the integer bit clear: unnormals,
//   pseudo-infinities and pseudo-NaNs) are invalid operands: the result is the indefinite.
// - An exponent field of 0 with the integer bit set (a pseudo-denormal) is read as the
//   exponent 1 would be; every result is in the canonical encoding.
// - Two NaN operands: a quiet one wins over a signalling one; otherwise the larger
//   significand wins, and between equal significands the positive one. A signalling NaN
//   raises invalid and is returned quiet (bit 62 set).
// - Tininess is detected after rounding; underflow is raised only when a tiny result is
//   also inexact (the underflow exception is masked).
// - A store to a 16-bit integer out of range raises invalid and nothing else.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "fp/extended.h"
#include "fp/operations.h"
#include "fp/soft_wide.h"

namespace fp::detail::soft {

inline constexpr std::int32_t bias = 16383;
inline constexpr std::uint16_t exponent_mask = 0x7FFF;
inline constexpr std::uint16_t sign_bit = 0x8000;
inline constexpr std::uint64_t integer_bit = 1ull << 63;
inline constexpr std::uint64_t quiet_bit = 1ull << 62;
inline constexpr Extended indefinite{integer_bit | quiet_bit, 0xFFFF};

enum class Kind { zero, finite, infinity, quiet_nan, signalling_nan, unsupported };

inline Kind classify(Extended v) {
  const std::uint16_t e = v.sign_exponent & exponent_mask;
  const bool integer = (v.significand & integer_bit) != 0;
  if (e == exponent_mask) {
    if (!integer) return Kind::unsupported;
    if ((v.significand << 1) == 0) return Kind::infinity;
    return (v.significand & quiet_bit) != 0 ? Kind::quiet_nan : Kind::signalling_nan;
  }
  if (e == 0) return v.significand == 0 ? Kind::zero : Kind::finite;
  return integer ? Kind::finite : Kind::unsupported;
}

inline bool is_nan(Kind k) { return k == Kind::quiet_nan || k == Kind::signalling_nan; }
// Operands of which one leaves a two-operand operation without a numeric result, whatever
// the other is (an unsupported encoding or a NaN): the opening test of add, subtract,
// multiply, divide (a NaN result) and compare (unordered).
inline bool nan_or_unsupported(Kind a, Kind b) {
  return a == Kind::unsupported || b == Kind::unsupported || is_nan(a) || is_nan(b);
}
inline bool sign_of(Extended v) { return (v.sign_exponent & sign_bit) != 0; }

// A finite non-zero value as sign, exponent (biased, may fall below 1) and a significand
// with bit 63 set: the value is significand x 2^(exponent - bias - 63).
struct Unpacked {
  bool sign;
  std::int32_t exponent;
  std::uint64_t significand;
};

inline Unpacked unpack(Extended v) {
  std::int32_t e = v.sign_exponent & exponent_mask;
  if (e == 0) e = 1;  // denormals and pseudo-denormals share the exponent of 1
  const int shift = std::countl_zero(v.significand);
  return Unpacked{sign_of(v), e - shift, v.significand << shift};
}

inline Extended make_extended(bool sign, std::uint16_t exponent, std::uint64_t significand) {
  return Extended{significand, static_cast<std::uint16_t>((sign ? sign_bit : 0) | exponent)};
}
inline Extended zero(bool sign) { return make_extended(sign, 0, 0); }
inline Extended infinity(bool sign) { return make_extended(sign, exponent_mask, integer_bit); }

// The result of an operation with an unsupported or NaN operand (soft_nan.cpp). b_kind may
// be Kind::zero for a one-operand operation. Raises invalid where the x87 does.
Extended nan_result(Extended a, Kind a_kind, Extended b, Kind b_kind);
// The indefinite, with invalid raised.
Extended invalid_result();

// Destination formats of a rounding, with the exponents in the extended bias.
struct Format {
  int precision;              // significand bits, the integer bit included
  std::int32_t min_exponent;  // exponent of the smallest normal value
  std::int32_t max_exponent;  // exponent of the largest finite value
};
inline constexpr Format extended_format{64, 1, 0x7FFE};
inline constexpr Format double_format{53, bias - 1022, bias + 1023};
inline constexpr Format single_format{24, bias - 126, bias + 127};

// A value rounded to a format: exponent and significand aligned as in Unpacked, except that
// a significand with bit 63 clear is a denormal (or zero) at the format's smallest exponent,
// and infinite marks an overflow.
struct Rounded {
  bool sign;
  bool infinite;
  std::int32_t exponent;
  std::uint64_t significand;
};

// Rounds significand:extra (bit 63 of significand set; extra holds the bits below it) at
// the given exponent to the format, raising inexact, underflow and overflow.
Rounded round_to_format(bool sign, std::int32_t exponent, std::uint64_t significand,
                        std::uint64_t extra, Format format);

// round_to_format packed into the destination's bits.
Extended round_and_pack_extended(bool sign, std::int32_t exponent, std::uint64_t significand,
                                 std::uint64_t extra);
std::uint64_t round_and_pack_double(bool sign, std::int32_t exponent, std::uint64_t significand);
std::uint32_t round_and_pack_single(bool sign, std::int32_t exponent, std::uint64_t significand);

MTXSOLVE_FP_SCALAR_OPERATIONS(MTXSOLVE_FP_DECLARE)
// from_double on a double's bits, which the row operations hold as words.
Extended from_double_bits(std::uint64_t bits);
std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count, std::uint64_t divisor);
std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       std::uint64_t factor);
std::size_t reduce_rows(double* x, std::size_t rows, const double* y, std::ptrdiff_t stride,
                        std::size_t count, const double* factors);

}  // namespace fp::detail::soft
