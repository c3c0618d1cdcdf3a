// The quiet forms of the operations: the software engine's steps with the flags handed back
// to the caller. The conversions' own operands (normal for a multiplication, finite non-zero
// for a store or a widening, ordered for a comparison) take the inline steps straight; every
// other operand goes through the software operation itself, with the sticky flags set aside
// around it.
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

}  // namespace

Extended multiply(Extended a, Extended b, Flags& raised) {
  if (!is_normal(a) || !is_normal(b)) {
    return quietly(raised, [&] { return detail::soft::multiply(a, b); });
  }
  const Exact product = product_of(unpack_normal(a), unpack_normal(b));
  const Rounded r = round_in_format(product.sign, product.exponent, product.bits.hi,
                                    product.bits.lo, extended_format, raised);
  if (r.infinite) return infinity(r.sign);
  const bool normal = (r.significand & integer_bit) != 0;
  return make_extended(r.sign, normal ? static_cast<std::uint16_t>(r.exponent) : 0,
                       r.significand);
}

Ordering compare(Extended a, Extended b, Flags& raised) {
  // Only a NaN or an unsupported operand raises a flag.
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
  return detail::soft::from_int64(value);  // exact, raises nothing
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
