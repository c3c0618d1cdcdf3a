// The row operations of the software engine. Finite operands, the ones an elimination meets,
// take the steps of the element-wise composition inline (soft_steps.h), with the flags kept
// in a local value and raised once at the end; the ranges make two of the composition's
// roundings simple: the product, sum or quotient of doubles is always a normal extended
// value, so only the store to double can overflow or be tiny. An element with an infinity or
// a NaN runs the composition itself.
#include <bit>

#include "fp/operations.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

namespace {

constexpr Flags stop_flags = invalid | division_by_zero | overflow;

// Stores an exact finite result to double: rounded to extended, where it is never tiny nor
// too large, then once more to double. Returns the double's bits, or false for an overflow.
// In the double's normal range the second rounding adds the rounded significand to the
// exponent field, so that a carry out of the significand moves into the exponent by itself.
[[gnu::always_inline]] inline bool store_exact(const Exact& e, Flags& raised,
                                               std::uint64_t& bits) {
  constexpr std::int32_t field_offset = bias - 1023;  // extended exponent of double field 0
  const BitRounding wide = round_bits(e.bits.hi, e.bits.lo, 0);
  const std::int32_t exponent = e.exponent + (wide.carry ? 1 : 0);
  const std::uint64_t significand = wide.carry ? integer_bit : wide.kept;
  const std::int32_t field = exponent - field_offset;
  if (field >= 1 && field <= 2046) {
    const BitRounding narrow = round_bits(significand, 0, 11);
    raised |= (wide.inexact | narrow.inexact) ? inexact : 0;
    bits = (std::uint64_t{e.sign} << 63) +
           (static_cast<std::uint64_t>(field - 1) << 52) + narrow.kept;
    if ((bits & double_exponent_field) != double_exponent_field) return true;
    raised |= overflow | inexact;
    return false;
  }
  raised |= wide.inexact ? inexact : 0;
  const Rounded narrow =
      round_in_format(e.sign, exponent, significand, 0, double_format, raised);
  if (narrow.infinite) return false;
  bits = pack_interchange<std::uint64_t>(narrow, double_format, 11);
  return true;
}

// One element by the composition itself, with its own flags told apart from the others.
// Stores the result unless it raised a stop flag; returns the element's flags.
template <typename Compose>
Flags composed(double& target, Compose compose) {
  const Flags before = take_flags();
  const double result = compose();
  const Flags element = take_flags();
  raise_flags(before);
  if ((element & stop_flags) == 0) target = result;
  return element;
}

// The zero of a - b when both are zero, rounding to nearest: -0 only for -0 - +0.
std::uint64_t difference_of_zeros(bool a_sign, bool b_sign) {
  return a_sign && !b_sign ? ~double_magnitude : 0;
}

}  // namespace

std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count, double divisor) {
  const auto d_bits = std::bit_cast<std::uint64_t>(divisor);
  const bool d_finite = !double_special(d_bits) && !double_zero(d_bits);
  const Unpacked d = d_finite ? unpack_double(d_bits) : Unpacked{};
  Flags raised = 0;
  std::size_t k = 0;
  for (double* at = x; k < count; ++k, at += stride) {
    const auto a_bits = std::bit_cast<std::uint64_t>(*at);
    if (!d_finite || double_special(a_bits)) {
      const Flags element = composed(*at, [&] {
        return soft::to_double(soft::divide(soft::from_double(std::bit_cast<double>(a_bits)),
                                            soft::from_double(divisor)));
      });
      raised |= element;
      if ((element & stop_flags) != 0) break;
    } else if (double_zero(a_bits)) {
      *at = std::bit_cast<double>(double_sign(a_bits) != d.sign ? ~double_magnitude : 0);
    } else {
      std::uint64_t bits = 0;
      if (!store_exact(quotient_of(unpack_double(a_bits), d), raised, bits)) break;
      *at = std::bit_cast<double>(bits);
    }
  }
  raise_flags(raised);
  return k;
}

std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       double factor) {
  const auto f_bits = std::bit_cast<std::uint64_t>(factor);
  const bool f_special = double_special(f_bits);
  const bool f_zero = double_zero(f_bits);
  const Unpacked f = f_special || f_zero ? Unpacked{} : unpack_double(f_bits);
  Flags raised = 0;
  std::size_t k = 0;
  const double* from = y;
  for (double* at = x; k < count; ++k, at += stride, from += stride) {
    const auto a_bits = std::bit_cast<std::uint64_t>(*at);
    const auto b_bits = std::bit_cast<std::uint64_t>(*from);
    if (f_special || double_special(a_bits) || double_special(b_bits)) {
      const Flags element = composed(*at, [&] {
        return soft::to_double(
            soft::subtract(soft::from_double(std::bit_cast<double>(a_bits)),
                           soft::multiply(soft::from_double(std::bit_cast<double>(b_bits)),
                                          soft::from_double(factor))));
      });
      raised |= element;
      if ((element & stop_flags) != 0) break;
      continue;
    }
    const bool a_zero = double_zero(a_bits);
    if (f_zero || double_zero(b_bits)) {
      // The product is a signed zero: a non-zero a stays as it is.
      if (a_zero) {
        const bool product_sign = double_sign(b_bits) != double_sign(f_bits);
        *at = std::bit_cast<double>(difference_of_zeros(double_sign(a_bits), product_sign));
      }
      continue;
    }
    const Exact product = product_of(unpack_double(b_bits), f);
    // The product rounded to extended, where it is never tiny nor too large.
    const BitRounding p = round_bits(product.bits.hi, product.bits.lo, 0);
    raised |= p.inexact ? inexact : 0;
    const Unpacked minus_p{!product.sign, p.carry ? product.exponent + 1 : product.exponent,
                           p.carry ? integer_bit : p.kept};
    Exact difference{minus_p.sign, minus_p.exponent, Wide{minus_p.significand, 0}};
    if (!a_zero) {
      difference = sum_of(unpack_double(a_bits), minus_p);
      if (difference.bits.hi == 0) {  // exact cancellation
        *at = 0.0;
        continue;
      }
    }
    std::uint64_t bits = 0;
    if (!store_exact(difference, raised, bits)) break;
    *at = std::bit_cast<double>(bits);
  }
  raise_flags(raised);
  return k;
}

}  // namespace fp::detail::soft
