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

[[gnu::always_inline]] inline Extended product(Extended a, Extended b, Flags& raised) {
  if (!is_normal(a) || !is_normal(b)) [[unlikely]] {
    return quietly(raised, [&] { return detail::soft::multiply(a, b); });
  }
  const Exact exact = product_of(unpack_normal(a), unpack_normal(b));
  const Rounded r = round_in_format(exact.sign, exact.exponent, exact.bits.hi, exact.bits.lo,
                                    extended_format, raised);
  if (r.infinite) return infinity(r.sign);
  const bool normal = (r.significand & integer_bit) != 0;
  return make_extended(r.sign, normal ? static_cast<std::uint16_t>(r.exponent) : 0,
                       r.significand);
}

}  // namespace

Extended multiply(Extended a, Extended b, Flags& raised) { return product(a, b, raised); }

Extended multiply_chain(Extended x, const Extended* factors, std::size_t count, Flags& raised) {
  Flags chain = 0;
  for (std::size_t i = 0; i < count; ++i) x = product(x, factors[i], chain);
  raised |= chain;
  return x;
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
  if (classify(value) != Kind::finite) {
    return quietly(raised, [&] { return detail::soft::to_double(value); });
  }
  const Unpacked u = unpack(value);
  const Rounded r = round_in_format(u.sign, u.exponent, u.significand, 0, double_format, raised);
  return std::bit_cast<double>(pack_interchange<std::uint64_t>(r, double_format, 11));
}

void raise_flags(Flags raised) { detail::raise_flags(raised); }

}  // namespace fp
