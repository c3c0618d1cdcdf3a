// The operations with their flags kept apart. The conversions' own case (normal operands and
// results) runs by the steps here, on plain words, so that a chain of products stays in
// registers; every other case goes to the software operation itself, with the sticky flags
// set aside around it. The steps round through the software engine's one rounding step
// (round_bits, soft_steps.h), and take about a third off a double's number text and half off
// a numeric entry against the software operations alone (bench/NOTES.md).
#include "fp/flags_apart.h"

#include <bit>

#include "fp/operations.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"
#include "fp/soft_wide.h"

namespace fp::flags_apart {

namespace {

using detail::soft::bias;
using detail::soft::exponent_mask;
using detail::soft::integer_bit;
using detail::soft::sign_bit;

// The exponent field of a normal value: neither 0 nor all ones (the integer bit is tested
// apart).
constexpr bool normal_field(std::uint32_t field) { return field - 1 < exponent_mask - 1; }

// The product of two normal values, when it is normal too: the exact product rounded to 64
// bits, to nearest with ties to even, its inexact flag added to raised. False, with nothing
// changed, in any other case.
[[gnu::always_inline]] inline bool normal_product(Extended& x, Extended b, Flags& raised) {
  const std::uint32_t x_field = x.sign_exponent, b_field = b.sign_exponent;
  const std::uint32_t x_exponent = x_field & exponent_mask, b_exponent = b_field & exponent_mask;
  if (!normal_field(x_exponent) || !normal_field(b_exponent) ||
      ((x.significand & b.significand) & integer_bit) == 0) {
    return false;
  }
  const detail::soft::Wide exact =
      detail::soft::multiply_wide(x.significand, b.significand);  // >= 2^126
  const std::uint64_t headroom = 1 - (exact.hi >> 63);  // 1 when below 2^127: one bit left
  const std::uint64_t hi = (exact.hi << headroom) | ((exact.lo >> 63) & headroom);
  const std::uint64_t lo = exact.lo << headroom;
  const std::int32_t unrounded = static_cast<std::int32_t>(x_exponent + b_exponent) - bias + 1 -
                                 static_cast<std::int32_t>(headroom);
  const detail::soft::BitRounding r = detail::soft::round_bits(hi, lo, 0);
  const std::uint64_t carry = r.carry ? 1u : 0u;  // all ones rounded up: 2^64
  const std::int32_t exponent = unrounded + static_cast<std::int32_t>(carry);
  if (unrounded < 1 || exponent > static_cast<std::int32_t>(exponent_mask) - 1) return false;
  raised |= r.inexact ? inexact : 0;
  x = Extended{r.kept | (carry << 63),
               static_cast<std::uint16_t>(((x_field ^ b_field) & sign_bit) |
                                          static_cast<std::uint32_t>(exponent))};
  return true;
}

// Runs a software operation with the flags it raises going to `raised`; the sticky flags
// are as they were before.
template <typename Op>
auto kept_apart(Flags& raised, Op op) {
  const Flags before = detail::take_flags();
  const auto result = op();
  raised |= detail::take_flags();
  raise_flags(before);
  return result;
}

// The cases that the steps above leave, by the software operations themselves.
Extended general_chain(Extended x, const Extended* factors, std::size_t count, Flags& raised) {
  for (std::size_t i = 0; i < count; ++i) {
    x = kept_apart(raised, [&] { return detail::soft::multiply(x, factors[i]); });
  }
  return x;
}

}  // namespace

// The chain runs by the steps for normal values alone; should any step leave them, the whole
// chain is run again by the software multiplication, its flags only counted then.
Extended multiply_chain(Extended x, const Extended* factors, std::size_t count, Flags& raised) {
  Extended y = x;
  Flags chain = 0;
  std::size_t i = 0;
  while (i < count && normal_product(y, factors[i], chain)) ++i;
  if (i < count) [[unlikely]]
    return general_chain(x, factors, count, raised);
  raised |= chain;
  return y;
}

Extended multiply(Extended a, Extended b, Flags& raised) {
  return multiply_chain(a, &b, 1, raised);
}

Extended from_int64(std::int64_t value, Flags&) {
  if (value == 0) return Extended{};
  const bool negative = value < 0;
  const auto bits = static_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = negative ? 0 - bits : bits;
  const int shift = std::countl_zero(magnitude);
  return Extended{magnitude << shift,
                  static_cast<std::uint16_t>((negative ? sign_bit : 0) |
                                             static_cast<std::uint32_t>(bias + 63 - shift))};
}

Extended from_double(double value, Flags& raised) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto field = static_cast<std::uint32_t>(bits >> 52) & 0x7FF;
  if (field == 0 || field == 0x7FF) [[unlikely]] {
    return kept_apart(
        raised, [&] { return detail::soft::from_double(value); });  // zero, subnormal, special
  }
  const std::uint32_t sign = (bits >> 63) != 0 ? sign_bit : 0;
  return Extended{((bits << 11) | integer_bit),
                  static_cast<std::uint16_t>(sign | (field + bias - 1023))};
}

double to_double(Extended value, Flags& raised) {
  const std::uint32_t field = value.sign_exponent;
  const std::uint32_t exponent = field & exponent_mask;
  constexpr std::int32_t smallest = bias - 1022, largest = bias + 1023;  // normal doubles
  if (normal_field(exponent) && (value.significand & integer_bit) != 0) [[likely]] {
    // 53 bits kept, the 11 below them dropped.
    const detail::soft::BitRounding r = detail::soft::round_bits(value.significand, 0, 11);
    const std::uint64_t kept = r.kept;
    const std::uint64_t carry = kept >> 53;  // 2^53: one place higher
    const auto rounded = static_cast<std::int32_t>(exponent + carry);
    if (static_cast<std::int32_t>(exponent) >= smallest && rounded <= largest) [[likely]] {
      raised |= r.inexact ? inexact : 0;
      const std::uint64_t sign = (field & sign_bit) != 0 ? 1ULL << 63 : 0;
      const auto biased = static_cast<std::uint64_t>(rounded - smallest + 1);
      return std::bit_cast<double>(sign | biased << 52 | (kept & ((1ULL << 52) - 1)));
    }
  }
  return kept_apart(raised, [&] { return detail::soft::to_double(value); });
}

}  // namespace fp::flags_apart
