// The quiet forms of the operations: the software engine's steps with the flags handed back
// to the caller. The conversions' own operands (normal for a multiplication, finite non-zero
// for a store or a widening, ordered for a comparison) take the inline steps straight; every
// other operand goes through the software operation itself, with the sticky flags set aside
// around it.
#include <utility>

#include "fp/extended.h"
#include "fp/operations.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp {

namespace {

using namespace detail::soft;

// Runs a software operation with the flags it raises going to `raised`; the sticky flags
// are as they were before.
template <typename Op>
auto quietly(Flags& raised, Op op) {
  const Flags before = detail::take_flags();
  const auto result = op();
  raised |= detail::take_flags();
  detail::raise_flags(before);
  return result;
}

// A normal operand: exponent field neither 0 nor all ones, integer bit set. unpack_normal
// gives it as unpack does, without the count of leading zeros.
bool is_normal(Extended v) {
  const unsigned e = v.sign_exponent & exponent_mask;
  return e - 1 < exponent_mask - 1 && (v.significand & integer_bit) != 0;
}
Unpacked unpack_normal(Extended v) {
  return Unpacked{sign_of(v), v.sign_exponent & exponent_mask, v.significand};
}

// The 128-bit product, in the host's one instruction where the compiler has a 128-bit type
// (through which it keeps the halves in registers), else by multiply_wide.
[[gnu::always_inline]] inline Wide full_product(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using U128 = unsigned __int128;
  const U128 p = static_cast<U128>(a) * b;
  return Wide{static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  return multiply_wide(a, b);
#endif
}

// The product of two normal values, when it is normal too (the conversions' case): the exact
// product rounded to 64 bits, to nearest with ties to even, its inexact flag
// added to raised. False, with nothing changed, in any other case. The steps are those of
// product_of and round_bits for this one case, written on plain words so that the chain stays
// in registers.
[[gnu::always_inline]] inline bool normal_product(Extended& x, Extended b, Flags& raised) {
  const std::uint32_t x_field = x.sign_exponent, b_field = b.sign_exponent;
  const std::uint32_t x_exponent = x_field & exponent_mask, b_exponent = b_field & exponent_mask;
  if (x_exponent - 1 >= exponent_mask - 1u || b_exponent - 1 >= exponent_mask - 1u ||
      ((x.significand & b.significand) >> 63) == 0) {
    return false;
  }
  const Wide exact = full_product(x.significand, b.significand);  // in [2^126, 2^128)
  const std::uint64_t headroom = 1 - (exact.hi >> 63);  // 1 when below 2^127: one bit left
  const std::uint64_t hi = (exact.hi << headroom) | ((exact.lo >> 63) & headroom);
  const std::uint64_t lo = exact.lo << headroom;
  const std::int32_t unrounded = static_cast<std::int32_t>(x_exponent + b_exponent) - bias + 1 -
                                 static_cast<std::int32_t>(headroom);
  const std::uint64_t up = (lo >> 63) & (((lo << 1) != 0 ? 1u : 0u) | (hi & 1));
  const std::uint64_t kept = hi + up;
  const std::uint64_t carry = kept == 0 ? 1u : 0u;  // hi was all ones and rounded up
  const std::int32_t exponent = unrounded + static_cast<std::int32_t>(carry);
  if (unrounded < extended_format.min_exponent || exponent > extended_format.max_exponent)
    return false;
  raised |= lo != 0 ? inexact : 0;
  x = Extended{kept | (carry << 63),
               static_cast<std::uint16_t>(((x_field ^ b_field) & sign_bit) |
                                          static_cast<std::uint32_t>(exponent))};
  return true;
}

// The chain by the software multiplication, for the cases that normal_product leaves.
[[gnu::noinline]] Extended general_chain(Extended x, const Extended* factors, std::size_t count,
                                         Flags& raised) {
  for (std::size_t i = 0; i < count; ++i) {
    x = quietly(raised, [&] { return detail::soft::multiply(x, factors[i]); });
  }
  return x;
}

}  // namespace

Extended multiply(Extended a, Extended b, Flags& raised) { return multiply_chain(a, &b, 1, raised); }

// The chain runs by normal_product alone, without a call that would take its values out of
// the registers; should any step leave it, the whole chain is run again by the software
// multiplication (its flags only counted then).
Extended multiply_chain(Extended x, const Extended* factors, std::size_t count, Flags& raised) {
  Extended y = x;
  Flags chain = 0;
  std::size_t i = 0;
  while (i < count && normal_product(y, factors[i], chain)) ++i;
  if (i < count) [[unlikely]] return general_chain(x, factors, count, raised);
  raised |= chain;
  return y;
}

Ordering compare(Extended a, Extended b, Flags& raised) {
  // Only a NaN or an unsupported operand raises a flag.
  if (is_normal(a) && is_normal(b) && !sign_of(a) && !sign_of(b)) {
    // Two positive normal values: their bits order them.
    const auto key = [](Extended v) {
      return std::pair{v.sign_exponent, v.significand};
    };
    return key(a) < key(b) ? Ordering::less : key(b) < key(a) ? Ordering::greater : Ordering::equal;
  }
  const Kind a_kind = classify(a), b_kind = classify(b);
  if (a_kind == Kind::unsupported || b_kind == Kind::unsupported || is_nan(a_kind) ||
      is_nan(b_kind)) {
    return quietly(raised, [&] { return detail::soft::compare(a, b); });
  }
  return detail::soft::compare(a, b);
}

Extended from_double(double value, Flags& raised) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if (double_special(bits) || double_zero(bits)) {
    return quietly(raised, [&] { return detail::soft::from_double(value); });
  }
  const Unpacked u = unpack_double(bits);
  return make_extended(u.sign, static_cast<std::uint16_t>(u.exponent), u.significand);
}

Extended from_int64(std::int64_t value, Flags&) {
  // Exact, raising nothing.
  if (value == 0) return zero(false);
  const bool sign = value < 0;
  const auto bits = static_cast<std::uint64_t>(value);
  const Unpacked u = exact_value(sign, sign ? 0 - bits : bits, 0);
  return make_extended(sign, static_cast<std::uint16_t>(u.exponent), u.significand);
}

double to_double(Extended value, Flags& raised) {
  if (is_normal(value)) [[likely]] {
    // A result in the normal range of doubles: the one rounding step, then the fields.
    constexpr std::uint32_t drop = 64 - double_format.precision;
    const Unpacked u = unpack_normal(value);
    const BitRounding r = round_bits(u.significand, 0, drop);
    const std::int32_t exponent = u.exponent + (r.carry ? 1 : 0);
    if (u.exponent >= double_format.min_exponent && exponent <= double_format.max_exponent)
        [[likely]] {
      raised |= r.inexact ? inexact : 0;
      constexpr std::uint64_t fraction = (1ULL << (double_format.precision - 1)) - 1;
      const auto field = static_cast<std::uint64_t>(exponent - double_format.min_exponent + 1);
      return std::bit_cast<double>((u.sign ? 1ULL << 63 : 0) | field << 52 |
                                   (r.carry ? 0 : r.kept & fraction));
    }
  }
  return quietly(raised, [&] { return detail::soft::to_double(value); });
}

void raise_flags(Flags raised) { detail::raise_flags(raised); }

}  // namespace fp
