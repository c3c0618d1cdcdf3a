// The row operations of the software engine. Finite operands, the ones an elimination meets,
// take the steps of the element-wise composition inline (soft_steps.h), with the flags kept
// in a local value and raised once at the end; the ranges make two of the composition's
// roundings simple: the product, sum or quotient of doubles is always a normal extended
// value, so only the store to double can overflow or be tiny. An element with an infinity or
// a NaN runs the composition itself. The update of normal doubles first tries a short
// estimate (update_estimate), which settles nearly every element of an elimination.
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

// A normal double: neither zero, subnormal, infinite nor a NaN.
inline bool normal_double(std::uint64_t bits) {
  constexpr std::uint64_t smallest = 1ull << 52;
  return (bits & double_magnitude) - smallest < double_exponent_field - smallest;
}

// The biased exponent field of a double's bits.
inline std::int32_t double_field(std::uint64_t bits) {
  return static_cast<std::int32_t>((bits >> 52) & 0x7FF);
}

// The factor of reduce_row, taken apart once for the row.
struct RowFactor {
  std::uint64_t significand;  // bit 63 set
  // 1022 less the factor's exponent field: with a's field less b's, the distance of
  // update_estimate. Out of its range when the factor is not a normal double.
  std::int32_t distance;
  std::uint64_t sign;  // bit 63 alone
  bool finite;         // neither infinite nor a NaN
};

inline RowFactor row_factor(std::uint64_t f_bits) {
  constexpr std::int32_t never = -(1 << 20);
  return RowFactor{(f_bits << 11) | integer_bit,
                   normal_double(f_bits) ? 1022 - double_field(f_bits) : never,
                   f_bits & ~double_magnitude, !double_special(f_bits)};
}

// The update a - b x f of three normal doubles, estimated in one 128-bit window and kept only
// where the estimate decides the composition's result for certain.
//
// The window holds a and the exact product (unrounded), the larger exponent's leading bit at
// bit 125, so that the signed sum has room for a carry and the sign; the smaller one is
// shifted down by the distance between them, at most 61, and loses what falls below bit 0.
// The negations are ones' complements. The estimate is thus off from a - b x f by less than
// 3 units of the window's bit 0, and it is kept only where the result's leading bit is at
// most one below the product's, so that the product's rounding to extended moves the
// composition by at most one unit of the extended result's last place; with the rounding of
// the difference (half a unit) and the units of the window (at least two to that place) the
// composition's extended difference lies within 4 units of the estimate's top 64 bits. The
// store to double then rounds the same way for both unless those bits are within 6 units of
// a tie or of a double (the result would be exact or near it); such elements, cancellations
// beyond that, distances beyond 61 and results that could be subnormal or overflow return
// false for the exact steps. A kept result is inexact, and never tiny nor too large.
[[gnu::always_inline]] inline bool update_estimate(std::uint64_t a_bits, std::uint64_t b_bits,
                                                   const RowFactor& f, std::uint64_t& bits) {
  constexpr std::int32_t widest = 61;
  constexpr std::uint32_t normal_fields = 2046;  // field - 1 below this: a normal double
  const std::int32_t a_field = double_field(a_bits);
  const std::int32_t b_field = double_field(b_bits);
  if (static_cast<std::uint32_t>(a_field - 1) >= normal_fields ||
      static_cast<std::uint32_t>(b_field - 1) >= normal_fields)
    return false;
  // How far a's leading bit is above the product's, less one: the product of two
  // significands in [1, 2) is in [1, 4).
  const std::int32_t distance = a_field - b_field + f.distance;
  if (static_cast<std::uint32_t>(distance + widest) >= 2 * widest) return false;
  const std::uint32_t a_down = distance < 0 ? static_cast<std::uint32_t>(-distance) : 0;
  const std::uint32_t p_down = distance < 0 ? 0 : static_cast<std::uint32_t>(distance);
  const std::uint64_t a_significand = (a_bits << 11) | integer_bit;
  const Wide a_placed{a_significand >> (2 + a_down), a_significand << (62 - a_down)};
  const Wide product = multiply_wide((b_bits << 11) | integer_bit, f.significand);
  const std::uint32_t p_shift = 2 + p_down;
  const Wide p_placed{product.hi >> p_shift,
                      (product.lo >> p_shift) | (product.hi << (64 - p_shift))};
  // a - p adds the magnitudes when the signs differ, and otherwise adds p's complement.
  const std::uint64_t complement =
      ((a_bits ^ b_bits ^ f.sign) & ~double_magnitude) != 0 ? 0 : ~0ull;
  const Wide total = added(a_placed, Wide{p_placed.hi ^ complement, p_placed.lo ^ complement});
  const std::uint64_t negative = total.hi >> 63 != 0 ? ~0ull : 0;
  const Wide magnitude{total.hi ^ negative, total.lo ^ negative};
  // The leading bit at 124 - p_down or above: at most one below the product's.
  if ((magnitude.hi >> (60 - p_down)) == 0) return false;
  // 1 to 63 (the bit or-ed in is below the leading one, and tells the compiler so).
  const auto shift = static_cast<std::uint32_t>(std::countl_zero(magnitude.hi | 1));
  const std::uint64_t top = (magnitude.hi << shift) | (magnitude.lo >> (64 - shift));
  const std::uint64_t below = top & 0x7FF;  // what the store to double drops
  if (((below + 6) & 0x3FF) < 12) return false;
  const std::int32_t field = a_field + 2 + static_cast<std::int32_t>(a_down) -
                             static_cast<std::int32_t>(shift);
  if (static_cast<std::uint32_t>(field - 1) >= normal_fields - 1) return false;
  // Rounded to nearest (no tie is near), the carry out of the significand going into the
  // exponent field.
  bits = ((a_bits ^ total.hi) & ~double_magnitude) |
         ((static_cast<std::uint64_t>(field - 1) << 52) + (((top >> 10) + 1) >> 1));
  return true;
}

// The elements k, k + 1, ... of reduce_row as far as update_estimate settles them or the
// product is a zero that leaves a finite a as it is (the sign of a zero a aside); returns the
// index of the first one it leaves (or count), and tells whether it estimated any (each such
// element is inexact). A loop without calls, so that its values stay in registers.
[[gnu::noinline]] std::size_t estimated_run(double* x, const double* y, std::ptrdiff_t stride,
                                            std::size_t k, std::size_t count,
                                            const RowFactor& f, bool& estimated) {
  const auto start = static_cast<std::ptrdiff_t>(k) * stride;
  double* at = x + start;
  const double* from = y + start;
  for (; k < count; ++k, at += stride, from += stride) {
    const auto a_bits = std::bit_cast<std::uint64_t>(*at);
    const auto b_bits = std::bit_cast<std::uint64_t>(*from);
    std::uint64_t bits = 0;
    if (update_estimate(a_bits, b_bits, f, bits)) {
      estimated = true;
      *at = std::bit_cast<double>(bits);
    } else if (double_zero(b_bits) && f.finite && !double_special(a_bits)) {
      // a - (+-0): a, exactly; for a zero a, -0 only for -0 - +0.
      if (double_zero(a_bits))
        *at = std::bit_cast<double>(a_bits & ~(b_bits ^ f.sign) & ~double_magnitude);
    } else {
      break;
    }
  }
  return k;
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

// One update x = x - b x f by the exact steps; returns false, x left as it was, where the
// element raised a stop flag. Kept out of line, so that the loop around update_estimate
// stays short.
[[gnu::noinline]] bool update_element(double& x, std::uint64_t b_bits, std::uint64_t f_bits,
                                      Flags& raised) {
  const auto a_bits = std::bit_cast<std::uint64_t>(x);
  if (double_special(f_bits) || double_special(a_bits) || double_special(b_bits)) {
    const Flags element = composed(x, [&] {
      return soft::to_double(
          soft::subtract(soft::from_double(std::bit_cast<double>(a_bits)),
                         soft::multiply(soft::from_double(std::bit_cast<double>(b_bits)),
                                        soft::from_double(std::bit_cast<double>(f_bits)))));
    });
    raised |= element;
    return (element & stop_flags) == 0;
  }
  const bool a_zero = double_zero(a_bits);
  if (double_zero(f_bits) || double_zero(b_bits)) {
    // The product is a signed zero: a non-zero a stays as it is.
    if (a_zero) {
      const bool product_sign = double_sign(b_bits) != double_sign(f_bits);
      x = std::bit_cast<double>(difference_of_zeros(double_sign(a_bits), product_sign));
    }
    return true;
  }
  const Exact product = product_of(unpack_double(b_bits), unpack_double(f_bits));
  // The product rounded to extended, where it is never tiny nor too large.
  const BitRounding p = round_bits(product.bits.hi, product.bits.lo, 0);
  raised |= p.inexact ? inexact : 0;
  const Unpacked minus_p{!product.sign, p.carry ? product.exponent + 1 : product.exponent,
                         p.carry ? integer_bit : p.kept};
  Exact difference{minus_p.sign, minus_p.exponent, Wide{minus_p.significand, 0}};
  if (!a_zero) {
    difference = sum_of(unpack_double(a_bits), minus_p);
    if (difference.bits.hi == 0) {  // exact cancellation
      x = 0.0;
      return true;
    }
  }
  std::uint64_t bits = 0;
  if (!store_exact(difference, raised, bits)) return false;
  x = std::bit_cast<double>(bits);
  return true;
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
  const RowFactor f = row_factor(f_bits);
  Flags raised = 0;
  bool estimated = false;
  std::size_t k = 0;
  while (k < count) {
    k = estimated_run(x, y, stride, k, count, f, estimated);
    if (k == count) break;
    const auto at = static_cast<std::ptrdiff_t>(k) * stride;
    if (!update_element(x[at], std::bit_cast<std::uint64_t>(y[at]), f_bits, raised)) break;
    ++k;
  }
  raise_flags(raised | (estimated ? inexact : 0));
  return k;
}

}  // namespace fp::detail::soft
