// The row operations of the software engine. Finite operands, the ones an elimination meets,
// take the steps of the element-wise composition inline (soft_steps.h), with the flags kept
// in a local value and raised once at the end; the ranges make two of the composition's
// roundings simple: the product, sum or quotient of doubles is always a normal extended
// value, so only the store to double can overflow or be tiny. An element with an infinity or
// a NaN runs the composition itself. reduce_rows takes rows side by side in blocks where the
// host has AVX2 (below). The update of normal doubles first tries estimates,
// which settle nearly every element of an elimination: a step in a's own bits
// (small_update, inline in the loop), then out of line the step into the next binade where
// it crosses one, or one 128-bit window (window_update); the cancellations that the window
// leaves are exact in extended and take one rounding (cancelled_update); the rest goes to
// the exact steps.
// The exact steps round through round_bits (soft_steps.h); the estimates round their own
// way, to nearest where no tie is near, and tests/fp/row_test.cpp holds every path to the
// element-wise composition, near the rounding points too.
//
// The estimates and the blocks take the software elimination of N = 89 to about 1.6 times
// the coprocessor engine's time on the mixed system (bench/NOTES.md has the figures).
#include <bit>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define MTXSOLVE_FP_ROW_BLOCKS 1
#endif

#include "fp/operations.h"
#include "fp/platform.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

namespace {

constexpr Flags stop_flags = invalid | division_by_zero | overflow;

// Stores an exact finite result to double: rounded to extended, where it is never tiny nor
// too large, then once more to double. Returns the double's bits, or false for an overflow.
// In the double's normal range the second rounding adds the rounded significand to the
// exponent field, so that a carry out of the significand moves into the exponent by itself.
[[gnu::always_inline]] inline bool store_exact(const Exact& e, Flags& raised, std::uint64_t& bits) {
  constexpr std::int32_t field_offset = bias - 1023;  // extended exponent of double field 0
  const BitRounding wide = round_bits(e.bits.hi, e.bits.lo, 0);
  const std::int32_t exponent = e.exponent + (wide.carry ? 1 : 0);
  const std::uint64_t significand = wide.carry ? integer_bit : wide.kept;
  const std::int32_t field = exponent - field_offset;
  if (field >= 1 && field <= 2046) {
    const BitRounding narrow = round_bits(significand, 0, 11);
    raised |= (wide.inexact | narrow.inexact) ? inexact : 0;
    bits =
        (std::uint64_t{e.sign} << 63) + (static_cast<std::uint64_t>(field - 1) << 52) + narrow.kept;
    if ((bits & double_exponent_field) != double_exponent_field) return true;
    raised |= overflow | inexact;
    return false;
  }
  raised |= wide.inexact ? inexact : 0;
  const Rounded narrow = round_in_format(e.sign, exponent, significand, 0, double_format, raised);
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
  // small_update and window_update. Out of its range when the factor is not a normal double.
  std::int32_t distance;
  std::uint64_t sign;          // bit 63 alone
  std::uint64_t sign_flipped;  // the same, flipped
  // The product is a zero where b's bits shifted left by one (its magnitude, doubled) are
  // below this: 2 (b a zero) for a finite factor other than zero, the exponent field's bits
  // doubled (b finite) for a zero, and 0 (never) for an infinity or a NaN.
  std::uint64_t zero_product_below;
};

inline RowFactor row_factor(std::uint64_t f_bits) {
  constexpr std::int32_t never = -(1 << 20);
  return RowFactor{(f_bits << 11) | integer_bit,
                   normal_double(f_bits) ? 1022 - double_field(f_bits) : never,
                   f_bits & ~double_magnitude, ~f_bits & ~double_magnitude,
                   double_special(f_bits) ? 0
                   : double_zero(f_bits)  ? double_exponent_field << 1
                                          : 2};
}

// What an estimate found.
enum class Estimate { inexact, exact, undecided };

constexpr std::uint32_t normal_fields = 2046;  // field - 1 below this: a normal double

// small_update's case where the result leaves a's binade: by a carry into the binade above, or
// by a borrow into the one below (not further: the product is below a's binade), where the
// composition rounds on other grids; a result that stays in a's binade is undecided here. In units
// of 2^-11 of a's last place, s is the difference less a's leading bit, a's fraction bits plus or
// minus the product's bits down to that unit (high shifted down by distance: the product less under
// one unit). The product's rounding to extended moves it by at most 1/4 unit (its last place is
// 2^-distance units). With a carry, the difference's last place in extended is 2 units and the
// double's 4096: the composition's extended difference is within s - 1.25 .. s + 2.25, and it
// rounds as s does unless a multiple of 2048 (a tie or a double) is within 3 below or 2 above s.
// With a borrow, the last places are 1/2 unit and 1024 units: the extended difference is
// within s - 1.5 .. s + 0.5, which rounds as s does unless a multiple of 512 is within 2
// below or 1 above. The binades' edges are such multiples, so that a kept result has left
// a's binade for the next one for certain; a result beyond it, or out of the normal
// doubles' range, is undecided. A kept result is inexact.
Estimate crossing_update(std::uint64_t a_bits, std::uint64_t b_bits, const RowFactor& f,
                         std::int32_t distance, std::uint64_t& bits) {
  constexpr std::uint64_t fraction_mask = (1ull << 52) - 1;
  constexpr std::uint64_t leading = 1ull << 63;  // a's leading bit, in those units
  const std::uint64_t high = multiply_wide((b_bits << 11) | integer_bit, f.significand).hi;
  const bool away = static_cast<std::int64_t>(a_bits ^ b_bits ^ f.sign_flipped) < 0;
  const std::uint64_t product = high >> static_cast<std::uint32_t>(distance);  // below 2^63
  const std::uint64_t fraction = (a_bits & fraction_mask) << 11;
  const std::int32_t field = double_field(a_bits);
  const std::uint64_t sign = a_bits & ~double_magnitude;
  if (!away) {
    const std::uint64_t s = fraction + product;
    if (s < leading || ((s + 2) & 0x7FF) < 6 || field > 2044) return Estimate::undecided;
    // The double's significand, in units of 2 of a's last places, from 2^52 to 2^53 (the
    // carry out of it going into the exponent field).
    const std::uint64_t significand = (1ull << 52) + ((s - leading + 2048) >> 12);
    bits = sign + (static_cast<std::uint64_t>(field) << 52) + significand;
    return Estimate::inexact;
  }
  const std::uint64_t s = fraction - product;  // negative, as two's complement, for a borrow
  if (s < (leading | (leading >> 1)) || ((s + 1) & 0x1FF) < 4 || field < 3)
    return Estimate::undecided;
  // In units of half a's last place, from 2^52 to 2^53; s is negative.
  const std::uint64_t significand =
      (1ull << 53) + static_cast<std::uint64_t>(static_cast<std::int64_t>(s + 512) >> 10);
  bits = sign + (static_cast<std::uint64_t>(field - 2) << 52) + significand;
  return Estimate::inexact;
}

// The update a - b x f of normal doubles where the product is below the bottom of a's binade
// (distance 1 to 52, as window_update counts it), as a step in a's own bits. In units of
// a's last place the product is k, below 2^(53 - distance); its whole part K and the first
// 12 bits g of its fraction are bits of the high half of the exact product: t, that half
// shifted down by distance - 1, holds g in its low 12 bits and K above them. While the
// result stays in a's binade, it is a's bits plus or minus K, and one more where the fraction
// is above one half: (t + 2^11) / 2^12, the carry out of bit 11 doing that (t is below
// 2^64 - 2^12, being at most the high half of a product of two significands whose low 11
// bits are zero, so the sum does not wrap). The composition differs from the exact
// difference by its roundings: the product's to extended by at most 2^-12 units (its last
// place is at most 2^-11 units), the difference's to extended by 2^-12 (2^-11 being its last
// place in a's binade). Its fraction is thus within (g - 2) / 4096 .. (g + 3) / 4096, and it
// rounds the same way unless g is within 4 of a tie or of a whole unit (the result would be
// exact or near it). A result whose fraction bits would leave 1 .. 2^52 - 1 (a carry into
// the next binade, a borrow from a's leading bit, or a's binade's bottom, below which the
// units halve) is left to crossing_update. A kept result is inexact, in a's binade: never
// tiny nor too large.
// (b_significand is b's significand, bit 63 set.)
[[gnu::always_inline]] inline bool small_update(std::uint64_t a_bits, std::uint64_t b_bits,
                                                std::uint64_t b_significand, const RowFactor& f,
                                                std::int32_t distance, std::uint64_t& bits) {
  constexpr std::uint64_t fraction_mask = (1ull << 52) - 1;
  const std::uint64_t high = multiply_wide(b_significand, f.significand).hi;
  const std::uint64_t t = high >> static_cast<std::uint32_t>(distance - 1);
  const std::uint64_t step = (t + 0x800) >> 12;
  // a - p takes the step away from a's magnitude when the signs agree, and adds it otherwise.
  const auto away =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(a_bits ^ b_bits ^ f.sign_flipped) >> 63);
  const std::uint64_t signed_step = (step ^ away) - away;
  const std::uint64_t fraction = (a_bits & fraction_mask) + signed_step;
  bits = a_bits + signed_step;
  return ((t + 4) & 0x7F8) != 0 && fraction - 1 < fraction_mask - 1;
}

// The update a - b x f of normal doubles where a and the product have the same sign and
// their leading bits are at most one binade apart, exactly: the cancellations that the
// window below leaves. product is the exact product of the significands (b's and f's bits
// below bit 63), distance as window_update counts it. The product rounded to extended, p,
// is then within a binade of a; where a - p is below 2^64 units of the last place of the
// smaller one, it is exact in extended (the subtraction does not round), and the store to
// double rounds it once. A difference of zero is +0. Undecided where the difference does not
// cancel that far, or where its double would not be normal.
inline Estimate cancelled_update(std::uint64_t a_bits, Wide product, std::int32_t a_field,
                                 std::int32_t distance, std::uint64_t& bits) {
  // The product rounded to extended: its top 64 bits, rounded by those below.
  const std::uint64_t low = 1 - (product.hi >> 63);  // 1 when below 2^127: one bit left
  const std::uint64_t top = (product.hi << low) | ((product.lo >> 63) & low);
  const std::uint64_t rest = product.lo << low;
  const std::uint64_t up = (rest >> 63) & (((rest << 1) != 0 ? 1u : 0u) | (top & 1));
  const std::uint64_t rounded = top + up;
  const std::uint64_t carry = rounded == 0 ? 1 : 0;  // the rounding reached 2^64
  const std::uint64_t p = rounded | (carry << 63);
  // a's leading bit less p's.
  const std::int32_t apart =
      distance + static_cast<std::int32_t>(low) - static_cast<std::int32_t>(carry);
  const std::uint64_t a_significand = (a_bits << 11) | integer_bit;
  // |a - p| in units of the smaller one's last place, modulo 2^64, and whether it has the
  // sign opposite to a's. Where one is a binade above the other, its double (its bit 63
  // set) is 2^64 plus its shift by one.
  std::uint64_t difference = 0;
  bool flipped = false;
  if (apart == 1) {
    if ((a_significand << 1) >= p) return Estimate::undecided;
    difference = (a_significand << 1) - p;
  } else if (apart == -1) {
    if ((p << 1) >= a_significand) return Estimate::undecided;
    difference = (p << 1) - a_significand;
    flipped = true;
  } else if (apart == 0) {
    flipped = a_significand < p;
    difference = flipped ? p - a_significand : a_significand - p;
  } else {
    return Estimate::undecided;
  }
  const bool product_inexact = rest != 0;
  if (difference == 0) {
    bits = 0;
    return product_inexact ? Estimate::inexact : Estimate::exact;
  }
  const auto shift = static_cast<std::uint32_t>(std::countl_zero(difference));
  const std::uint64_t normalised = difference << shift;
  const std::int32_t field = a_field - (apart > 0 ? apart : 0) - static_cast<std::int32_t>(shift);
  if (static_cast<std::uint32_t>(field - 1) >= normal_fields - 1) return Estimate::undecided;
  const BitRounding narrow = round_bits(normalised, 0, 11);
  const std::uint64_t sign = (a_bits & ~double_magnitude) ^ (flipped ? ~double_magnitude : 0);
  bits = sign + (static_cast<std::uint64_t>(field - 1) << 52) + narrow.kept;
  return product_inexact || narrow.inexact ? Estimate::inexact : Estimate::exact;
}

// The update a - b x f of three normal doubles that small_update leaves: first the crossing
// of a binade's edge where the distance is small_update's, then an estimate in one 128-bit
// window, kept only where it decides the composition's result for certain.
//
// The window holds a and the exact product (unrounded), the larger exponent's leading bit at
// bit 125, so that the signed sum has room for a carry and the sign; the smaller one is
// shifted down by the distance between them, at most 61, and loses what falls below bit 0.
// The negations are ones' complements. The estimate is thus off from a - b x f by less than
// 3 units of bit 0, next to nothing: it is kept only where its leading bit is at bit 124 or
// above, so that the extended result's last place is 2^61 units. There the leading bit is
// at most one below the product's, so the product's rounding to extended moves the
// composition by at most one unit of that place, and the rounding of the difference by half
// a unit more: the composition's extended difference is within 2 units of the estimate's top
// 64 bits. The store to double then rounds both the same way unless those bits are within 3
// units of a tie or of a double (the result would be exact or near it).
//
// Such elements, cancellations beyond one bit, a more than 61 binades below the product and
// results that could be subnormal or overflow are undecided, for the exact steps; an exact
// cancellation (+0) is told apart. A kept result other than that is inexact, and never tiny
// nor too large.
Estimate window_update(std::uint64_t a_bits, std::uint64_t b_bits, const RowFactor& f,
                       std::uint64_t& bits) {
  constexpr std::int32_t widest = 61;
  // The product is below 2^(53 - distance) units of a's last place: from this distance on
  // (the window's widest and beyond), less than 2^-8 units.
  constexpr std::int32_t negligible = widest;
  const std::int32_t a_field = double_field(a_bits);
  const std::int32_t b_field = double_field(b_bits);
  if (static_cast<std::uint32_t>(a_field - 1) >= normal_fields ||
      static_cast<std::uint32_t>(b_field - 1) >= normal_fields)
    return Estimate::undecided;
  // How far a's leading bit is above the product's, less one: the product of two
  // significands in [1, 2) is in [1, 4).
  const std::int32_t distance = a_field - b_field + f.distance;
  if (static_cast<std::uint32_t>(distance - 1) < 52) {
    const Estimate crossing = crossing_update(a_bits, b_bits, f, distance, bits);
    if (crossing != Estimate::undecided) return crossing;
    // Near a rounding point of the step, or out of a's binade by more: the window may settle
    // it.
  }
  if (distance >= negligible) {
    // The difference, rounded to extended or not, is within 2^-8 units of a and not a
    // itself (the product is not zero), even where it falls into the binade below, whose
    // units are halves: it rounds back to a, inexact.
    bits = a_bits;
    return Estimate::inexact;
  }
  if (static_cast<std::uint32_t>(distance + widest) >= 2 * widest) return Estimate::undecided;
  // Which one is shifted down is as often one as the other: chosen by masks, not a branch.
  const auto below_a = static_cast<std::uint32_t>(distance >> 31);  // all ones when negative
  const std::uint32_t a_down = static_cast<std::uint32_t>(-distance) & below_a;
  const std::uint32_t p_down = static_cast<std::uint32_t>(distance) & ~below_a;
  const std::uint64_t a_significand = (a_bits << 11) | integer_bit;
  const Wide a_placed = shift_left(Wide{0, a_significand}, 62 - a_down);
  const Wide product = multiply_wide((b_bits << 11) | integer_bit, f.significand);
  const std::uint32_t p_shift = 2 + p_down;
  const Wide p_placed = shift_right(product, p_shift);
  // a - p adds the magnitudes when the signs differ, and otherwise adds p's complement.
  const std::uint64_t complement =
      ((a_bits ^ b_bits ^ f.sign) & ~double_magnitude) != 0 ? 0 : ~0ull;
  const Wide total = added(a_placed, Wide{p_placed.hi ^ complement, p_placed.lo ^ complement});
  const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(total.hi) >> 63);
  const Wide magnitude{total.hi ^ negative, total.lo ^ negative};
  if (magnitude.hi < (1ull << 60))
    return cancelled_update(a_bits, product, a_field, distance, bits);
  // The leading bit at 126 (an addition's carry), 125 or 124, moved to 127: by the bits
  // above 123, 1 to 7, the shift is 3, 2, 2, 1, 1, 1, 1 (a table in one constant, not a
  // branch).
  const auto shift = static_cast<std::uint32_t>((0x1111'2230u >> ((magnitude.hi >> 60) * 4)) & 0xF);
  const std::uint64_t top = shift_left(magnitude, shift).hi;
  const std::uint64_t below = top & 0x7FF;  // what the store to double drops
  if (((below + 3) & 0x3FF) < 6) return Estimate::undecided;
  const std::int32_t field =
      a_field + 2 + static_cast<std::int32_t>(a_down) - static_cast<std::int32_t>(shift);
  if (static_cast<std::uint32_t>(field - 1) >= normal_fields - 1) return Estimate::undecided;
  // Rounded to nearest (no tie is near), the carry out of the significand going into the
  // exponent field.
  bits = ((a_bits ^ total.hi) & ~double_magnitude) |
         ((static_cast<std::uint64_t>(field - 1) << 52) + (((top >> 10) + 1) >> 1));
  return Estimate::inexact;
}

// One element by the composition itself, with its own flags told apart from the others.
// Stores the result unless it raised a stop flag; returns the element's flags. (The result
// of an operation is never a signalling NaN, so it may pass as a double.)
template <typename Compose>
Flags composed(double* target, Compose compose) {
  const Flags before = take_flags();
  const double result = compose();
  const Flags element = take_flags();
  raise_flags(before);
  if ((element & stop_flags) == 0)
    platform::store_word(target, std::bit_cast<std::uint64_t>(result));
  return element;
}

// The zero of a - b when both are zero, rounding to nearest: -0 only for -0 - +0.
std::uint64_t difference_of_zeros(bool a_sign, bool b_sign) {
  return a_sign && !b_sign ? ~double_magnitude : 0;
}

// One update x = x - b x f by the exact steps; returns false, x left as it was, where the
// element raised a stop flag.
bool update_element(double* x, std::uint64_t a_bits, std::uint64_t b_bits, std::uint64_t f_bits,
                    Flags& raised) {
  if (double_special(f_bits) || double_special(a_bits) || double_special(b_bits)) {
    const Flags element = composed(x, [&] {
      return soft::to_double(soft::subtract(
          soft::from_double_bits(a_bits),
          soft::multiply(soft::from_double_bits(b_bits), soft::from_double_bits(f_bits))));
    });
    raised |= element;
    return (element & stop_flags) == 0;
  }
  const bool a_zero = double_zero(a_bits);
  if (double_zero(f_bits) || double_zero(b_bits)) {
    // The product is a signed zero: a non-zero a stays as it is.
    if (a_zero) {
      const bool product_sign = double_sign(b_bits) != double_sign(f_bits);
      platform::store_word(x, difference_of_zeros(double_sign(a_bits), product_sign));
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
      platform::store_word(x, 0);
      return true;
    }
  }
  std::uint64_t bits = 0;
  if (!store_exact(difference, raised, bits)) return false;
  platform::store_word(x, bits);
  return true;
}

// One update x = x - b x f that small_update leaves: by window_update where that decides it,
// else by the exact steps. Returns false, x left as it was, where the element raised a stop
// flag. Out of line, so that the loop of reduce_row keeps small_update and the zero
// products alone in its registers.
[[gnu::noinline]] bool other_update(double* x, std::uint64_t a_bits, std::uint64_t b_bits,
                                    const RowFactor& f, std::uint64_t f_bits, Flags& raised) {
  std::uint64_t bits = 0;
  const Estimate estimate = window_update(a_bits, b_bits, f, bits);
  if (estimate == Estimate::undecided) return update_element(x, a_bits, b_bits, f_bits, raised);
  raised |= estimate == Estimate::inexact ? inexact : 0;
  platform::store_word(x, bits);
  return true;
}

// One element of the pivot row, taken apart once for the rows it updates.
struct Column {
  std::uint64_t bits;
  bool normal;                // a normal double, whose field and significand follow
  std::int32_t field;         // its exponent field
  std::uint64_t significand;  // bit 63 set
};

inline Column column_of(std::uint64_t b_bits) {
  return Column{b_bits, normal_double(b_bits), double_field(b_bits), (b_bits << 11) | integer_bit};
}

// The update x = x - b x f of one element, b taken apart in column. Returns false, x left as
// it was, where the element raised a stop flag. raised takes the flags of the out-of-line
// steps; estimated tells that small_update settled an element (inexact).
[[gnu::always_inline]] inline bool update(double* at, const Column& b, const RowFactor& f,
                                          std::uint64_t f_bits, Flags& raised, bool& estimated) {
  const std::uint64_t a_bits = platform::load_word(at);
  if ((b.bits << 1) < f.zero_product_below) {
    // a - (+-0): a, exactly, but for -0 - -0, which is +0; an infinity or a NaN runs the
    // composition. (Eliminated columns make long runs of these, and a zero factor a whole
    // row.) a's bits turned by one, the sign at the bottom and flipped, are 0 for -0,
    // 1 for +0 and 0xFFE0'0000'0000'0000 or above for an infinity or a NaN: one test
    // finds the common case.
    constexpr std::uint64_t infinity_turned = double_exponent_field << 1;
    const std::uint64_t turned = std::rotl(a_bits, 1) ^ 1;
    if (turned - 1 < infinity_turned - 1) return true;
    if (turned == 0) {
      if (((b.bits ^ f.sign) & ~double_magnitude) != 0) platform::store_word(at, 0);
      return true;
    }
  }
  if (b.normal && normal_double(a_bits)) {
    const std::int32_t distance = double_field(a_bits) - b.field + f.distance;
    std::uint64_t bits = 0;
    if (static_cast<std::uint32_t>(distance - 1) < 52 &&
        small_update(a_bits, b.bits, b.significand, f, distance, bits)) [[likely]] {
      estimated = true;
      platform::store_word(at, bits);
      return true;
    }
  }
  return other_update(at, a_bits, b.bits, f, f_bits, raised);
}

#if MTXSOLVE_FP_ROW_BLOCKS
// Rows side by side, four or eight, a column of them in the 64-bit lanes of one or two AVX2
// registers: the rows of a column-major matrix are next to each other, so that each column
// is a load and a store per register, and its element of y is taken apart once. Each lane
// runs one estimate in a 64-bit window (the product's high half made of four 32 x 32-bit
// products), and the lanes it settles are stored with the column; y's zeros leave the lanes
// alone but for a -0, an infinity or a NaN, and the pivot's own column is +0. Every other
// element takes the one-row path (update), in its lane's order within the column: the block
// gives the rows' bits and flags as the rows one by one would, no element of a row depending
// on another row. Only for an element that stops would the order of the rows tell (the first
// row's stop first): the block then puts back every column it changed, from the copy it
// keeps as it goes, and leaves the rows to the one-by-one path. The factors are normal
// doubles.
constexpr std::size_t lane_count = 4;                       // the rows of one register
constexpr std::uint64_t one_bits = 0x3FF0'0000'0000'0000u;  // 1.0
constexpr std::size_t block_columns = 128;                  // the copy's size

// AVX2 in the processor with its registers kept by the system: CPUID leaf 1 (AVX, and
// XGETBV there to ask), XGETBV (the XMM and YMM state on) and leaf 7 (AVX2). Asked when the
// first block would run, so that a run on the coprocessor engine asks nothing: on a virtual
// machine each CPUID is a trip to the hypervisor, and the compiler's own check of the
// processor asks some twenty of them from a constructor at start-up, on every run.
bool blocks_available() {
  static const bool available = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
      return false;
    unsigned state = 0, high = 0;
    __asm__("xgetbv" : "=a"(state), "=d"(high) : "c"(0));
    constexpr unsigned xmm_and_ymm = 0x6;
    if ((state & xmm_and_ymm) != xmm_and_ymm) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
  }();
  return available;
}

// A column's four lanes loaded and stored, or with partial the used ones alone.
template <bool partial>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_lanes(const double* at,
                                                                      __m256i used) {
  if constexpr (partial)
    return _mm256_maskload_epi64(reinterpret_cast<const long long*>(at), used);
  else
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

template <bool partial>
[[gnu::target("avx2"), gnu::always_inline]] inline void store_lanes(double* at, __m256i used,
                                                                    __m256i value) {
  if constexpr (partial)
    _mm256_maskstore_epi64(reinterpret_cast<long long*>(at), used, value);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
}

// The lanes of if_set where mask's sign bit is set, of if_clear elsewhere: the masks below
// are told by their sign bits alone.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i select_by_sign(__m256i if_clear,
                                                                          __m256i if_set,
                                                                          __m256i mask) {
  return _mm256_castpd_si256(_mm256_blendv_pd(
      _mm256_castsi256_pd(if_clear), _mm256_castsi256_pd(if_set), _mm256_castsi256_pd(mask)));
}

// A double's significand of 53 bits as the window multiplies it: its low 32 bits, its top
// 21 bits (the integer bit among them) and these shifted up by 11, each word in its own
// lanes; for four factors, one in each lane, or for one element of y in every lane.
struct SplitSignificands {
  __m256i low, high, high_shifted;
};

inline std::uint64_t significand_low(std::uint64_t bits) { return bits & 0xFFFF'FFFFu; }
inline std::uint64_t significand_high(std::uint64_t bits) {
  return ((bits >> 32) & 0xF'FFFFu) | 0x10'0000u;
}

// Four words, one in each lane, and one word in every lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lane_words(const std::uint64_t* words) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i every_lane(std::uint64_t word) {
  return _mm256_set1_epi64x(static_cast<long long>(word));
}

// Four rows' factors as the window takes them: their significands split, the distances of
// RowFactor and the signs flipped.
struct LaneFactors {
  SplitSignificands significand;
  __m256i distance, sign_flipped;
};

// One element of y as the window takes it, in every lane: its significand split, its
// exponent field and its bits.
struct LaneColumn {
  SplitSignificands significand;
  __m256i field, bits;
};

// A constant hidden from the compiler behind an empty asm: made once for a block, it stays
// where the compiler keeps it (a register, or the stack as an operand in place) instead of
// being made anew in the loop, an instruction at each use.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i made_once(__m256i value) {
  __asm__("" : "+x"(value));
  return value;
}

// The constants of a block's columns, window_lanes' among them.
struct BlockConstants {
  __m256i zero, one, sign_bit, exponent_field;
  // The margins, a byte each, by lz + 1 (0, 2, 3, 6, 11, 21, 41, 81) and by lz + 9 where a is
  // cut (0, 3, 5, 10, 19, 37, 73, 145): for lz 0 to 6, 1.25 x 2^lz + 0.5 (2.25 x 2^lz + 0.5)
  // rounded up. Entry 0 is what the lanes' upper bytes look up.
  __m256i margins;
  __m256i normal_offset, normal_top;      // a's magnitude doubled moved, and its normal top
  __m256i lz_exponent, index_exponent;    // lz and lz + 1 by the exponent, less it
  __m256i deepest, cut_below, field_top;  // lz 6, distance -10 and field 2044 (less one)
  __m256i dropped;                        // the ten bits below a double's half unit
};

[[gnu::target("avx2"), gnu::always_inline]] inline BlockConstants block_constants() {
  constexpr long long margins_uncut = 0x5129'150B'0603'0200;
  constexpr long long margins_cut = static_cast<long long>(0x9149'2513'0A05'0300u);
  return BlockConstants{
      made_once(_mm256_setzero_si256()),
      made_once(every_lane(1)),
      made_once(every_lane(~double_magnitude)),
      made_once(every_lane(double_exponent_field)),
      made_once(_mm256_setr_epi64x(margins_uncut, margins_cut, margins_uncut, margins_cut)),
      made_once(every_lane(0x7FE0'0000'0000'0000)),
      made_once(every_lane(0x7FBF'FFFF'FFFF'FFFF)),
      made_once(every_lane(150)),
      made_once(every_lane(151)),
      made_once(every_lane(6)),
      made_once(every_lane(static_cast<std::uint64_t>(-10))),
      made_once(every_lane(2044)),
      made_once(every_lane(0x3FF))};
}

// The window's estimate of a - b x f in four lanes, a normal double b and normal factors
// (reduce_block tells how it is bounded). Returns the results; leave has the sign bit set in
// the lanes that the estimate cannot settle: a not normal, a cancellation of more than six
// bits, a result near a rounding point of the store, or beyond the normal doubles.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i window_lanes(
    __m256i a, const LaneColumn& b, const LaneFactors& f, const BlockConstants& c, __m256i& leave) {
  // a's magnitude doubled, and a not a normal double: that outside 2^53 .. 2^64 - 2^53
  // (exclusive), with 2^53 moved to the bottom of the signed range.
  const __m256i a_doubled = _mm256_slli_epi64(a, 1);
  const __m256i a_field = _mm256_srli_epi64(a_doubled, 53);
  const __m256i a_abnormal =
      _mm256_cmpgt_epi64(_mm256_add_epi64(a_doubled, c.normal_offset), c.normal_top);
  // How far a's leading bit is above the high half's bit 63: a's field less b's, plus the
  // factor's distance (within 32 bits, sign-extended).
  const __m256i distance = _mm256_add_epi64(a_field, _mm256_sub_epi64(f.distance, b.field));
  // The high half of the product of the significands shifted up by 11 (each below 2^53): of
  // b's and f's 53 bits, the low 32 and the high 21 of each multiplied in four products, the
  // middle ones and the carry out of the lowest (below 2^55 together) added at bit 32, the
  // whole shifted down by 42 and the highest product shifted up by 22 (both high parts
  // shifted by 11), so that nothing is lost but what falls below the half.
  const __m256i lowest = _mm256_mul_epu32(b.significand.low, f.significand.low);
  const __m256i middle =
      _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(b.significand.high, f.significand.low),
                                        _mm256_mul_epu32(b.significand.low, f.significand.high)),
                       _mm256_srli_epi64(lowest, 32));
  const __m256i high =
      _mm256_add_epi64(_mm256_mul_epu32(b.significand.high_shifted, f.significand.high_shifted),
                       _mm256_srli_epi64(middle, 10));
  // The one of a and the product whose leading bit is higher at bit 62: a shifted down by 1
  // less the distance where that is negative (min_epi32 takes the minimum of a sign-extended
  // 32-bit value and 0 in both halves of the lane), the high half by 1 plus the distance
  // where it is positive.
  const __m256i below = _mm256_min_epi32(distance, c.zero);  // the distance where the product leads
  const __m256i a_shift = _mm256_sub_epi64(c.one, below);
  const __m256i a_placed =
      _mm256_srlv_epi64(_mm256_or_si256(_mm256_slli_epi64(a, 11), c.sign_bit), a_shift);
  const __m256i product_placed = _mm256_srlv_epi64(high, _mm256_add_epi64(distance, a_shift));
  // a - p: the magnitudes added where the signs differ, else subtracted, the difference's sign
  // flipped where the product's is the larger (same_sign's sign bit: a and the product alike).
  const __m256i same_sign = _mm256_xor_si256(a, _mm256_xor_si256(b.bits, f.sign_flipped));
  const __m256i difference = _mm256_sub_epi64(a_placed, product_placed);
  const __m256i magnitude = select_by_sign(
      _mm256_add_epi64(a_placed, product_placed),
      select_by_sign(difference, _mm256_sub_epi64(product_placed, a_placed), difference),
      same_sign);
  // Its leading zeros lz, from the exponent of its top 24 bits converted to single precision
  // (exactly: they are below 2^24, and a zero gives lz 150); more than six are a cancellation
  // left to the one-row path.
  const __m256i exponent = _mm256_srli_epi64(
      _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_srli_epi64(magnitude, 40))), 23);
  const __m256i lz = _mm256_sub_epi64(c.lz_exponent, exponent);
  const __m256i deep = _mm256_cmpgt_epi64(lz, c.deepest);
  const __m256i normalised = _mm256_sllv_epi64(magnitude, lz);
  // The margin, looked up by lz + 1 (151 less the exponent) plus 8 where a is cut; near has
  // the sign bit set where a multiple of 1024 is within the margin of the dropped bits.
  const __m256i cut = _mm256_cmpgt_epi64(c.cut_below, distance);
  const __m256i margin = _mm256_shuffle_epi8(
      c.margins,
      _mm256_sub_epi64(_mm256_sub_epi64(c.index_exponent, exponent), _mm256_slli_epi64(cut, 3)));
  const __m256i near =
      _mm256_sub_epi64(_mm256_and_si256(_mm256_add_epi64(normalised, margin), c.dropped),
                       _mm256_add_epi64(margin, margin));
  // The result's exponent field less one (the rounded significand's integer bit adds it):
  // the window's bit 62 is at a's field less the distance where the product leads, the
  // magnitude's bit 63 one above, the result's leading bit lz below that. beyond has the
  // sign bit set where the field is outside 1 .. 2045.
  const __m256i field_less_one = _mm256_sub_epi64(_mm256_sub_epi64(a_field, below), lz);
  const __m256i beyond =
      _mm256_or_si256(field_less_one, _mm256_sub_epi64(c.field_top, field_less_one));
  // Rounded to nearest (no tie is near), the carry going into the exponent field.
  const __m256i significand =
      _mm256_srli_epi64(_mm256_add_epi64(_mm256_srli_epi64(normalised, 10), c.one), 1);
  const __m256i sign =
      _mm256_and_si256(_mm256_xor_si256(a, _mm256_and_si256(same_sign, difference)), c.sign_bit);
  leave = _mm256_or_si256(_mm256_or_si256(a_abnormal, deep), _mm256_or_si256(near, beyond));
  return _mm256_or_si256(sign,
                         _mm256_add_epi64(_mm256_slli_epi64(field_less_one, 52), significand));
}

// An element of y taken apart once for all the blocks of reduce_rows: its bits and the words
// of LaneColumn (for a normal double).
struct PivotElement {
  std::uint64_t bits, field, low, high, high_shifted;
};

inline PivotElement pivot_element(std::uint64_t b_bits) {
  const std::uint64_t high = significand_high(b_bits);
  return PivotElement{b_bits, static_cast<std::uint64_t>(double_field(b_bits)),
                      significand_low(b_bits), high, high << 11};
}

// With partial, the block's first used rows alone (fewer than rows): the loads and stores of
// a column skip the others, whose lanes are left out (their factors must be normal all the
// same).
template <std::size_t rows, bool partial = false>
[[gnu::target("avx2")]] bool reduce_block(double* x, const PivotElement* y, std::ptrdiff_t stride,
                                          std::size_t count, const std::uint64_t* f_bits,
                                          Flags& raised, bool& estimated, std::size_t used = rows) {
  constexpr std::size_t vectors = rows / lane_count;
  RowFactor f[rows];
  alignas(32) std::uint64_t f_words[5][rows];
  for (std::size_t j = 0; j < rows; ++j) {
    f[j] = row_factor(f_bits[j]);
    f_words[0][j] = significand_low(f_bits[j]);
    f_words[1][j] = significand_high(f_bits[j]);
    f_words[2][j] = f_words[1][j] << 11;
    f_words[3][j] = static_cast<std::uint64_t>(static_cast<std::int64_t>(f[j].distance));
    f_words[4][j] = f[j].sign_flipped;
  }
  LaneFactors lane_factors[vectors];
  for (std::size_t v = 0; v < vectors; ++v) {
    const std::size_t lane = v * lane_count;
    lane_factors[v] = LaneFactors{{lane_words(f_words[0] + lane), lane_words(f_words[1] + lane),
                                   lane_words(f_words[2] + lane)},
                                  lane_words(f_words[3] + lane),
                                  lane_words(f_words[4] + lane)};
  }
  const BlockConstants constants = block_constants();
  __m256i lanes_used[vectors];  // each register's lanes of the used rows
  for (std::size_t v = 0; v < vectors; ++v)
    lanes_used[v] = _mm256_cmpgt_epi64(
        every_lane(used),
        _mm256_add_epi64(every_lane(v * lane_count), _mm256_setr_epi64x(0, 1, 2, 3)));
  const unsigned used_lanes = (1u << used) - 1;
  alignas(32) std::uint64_t saved[block_columns][rows];
  unsigned any_settled = 0;  // the estimates settled an element, which is inexact
  std::size_t k = 0;
  for (std::ptrdiff_t offset = 0; k < count; ++k, offset += stride) {
    double* const column = x + offset;
    __m256i a[vectors];
    for (std::size_t v = 0; v < vectors; ++v) {
      a[v] = load_lanes<partial>(column + v * lane_count, lanes_used[v]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(saved[k] + v * lane_count), a[v]);
    }
    const std::uint64_t b_bits = y[k].bits;
    unsigned left = (1u << rows) - 1;  // the lanes for update
    if ((b_bits << 1) == 0) {
      // a - (+-0) leaves a, but for a -0 (the bits of the sign alone), an infinity or a NaN;
      // the lanes are told apart only where a register has one.
      __m256i odd[vectors];
      for (std::size_t v = 0; v < vectors; ++v)
        odd[v] =
            _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_and_si256(a[v], constants.exponent_field),
                                               constants.exponent_field),
                            _mm256_cmpeq_epi64(a[v], constants.sign_bit));
      __m256i any_odd = odd[0];
      for (std::size_t v = 1; v < vectors; ++v) any_odd = _mm256_or_si256(any_odd, odd[v]);
      left = 0;
      if (_mm256_testz_si256(any_odd, any_odd) == 0)
        for (std::size_t v = 0; v < vectors; ++v)
          left |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(odd[v])))
                  << (v * lane_count);
    } else if (b_bits == one_bits) {
      // The pivot's own column: y's element is 1 after the pivot row's division, and each
      // row's element there is its factor, so that a - 1 x f is a - a: +0, exactly.
      left = 0;
      for (std::size_t v = 0; v < vectors; ++v) {
        const __m256i same = _mm256_cmpeq_epi64(
            a[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f_bits + v * lane_count)));
        store_lanes<partial>(column + v * lane_count, lanes_used[v],
                             _mm256_andnot_si256(same, a[v]));
        left |= (static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same))) ^ 0xFu)
                << (v * lane_count);
      }
    } else if (normal_double(b_bits)) {
      // One estimate for every lane, the window of window_update in 64 bits: the one of a
      // and the product whose leading bit is higher at bit 62, the other shifted down by
      // the distance between them and cut off at bit 0 (a's 11 lowest bits are zeros, so
      // only what falls below them is lost, and of the product only its high half is
      // taken). The magnitude of a - p is then off from that of the exact difference by
      // less than 1 unit, or 2 where a is cut too (more than 10 binades below the product),
      // and the product's rounding to extended moves it by at most 1/4 unit (its last place
      // is at most half a unit). Kept where its leading bit is at 57 or above (deeper
      // cancellations take the one-row path, whose steps there are exact): shifted up by
      // lz, 0 to 6, to bit 63, the estimate is less than 1.25 (or 2.25) x 2^lz units from
      // the exact a - p, whose rounding to extended, to a whole unit where its leading bit
      // is the estimate's, moves it by 1/2 unit more: the estimate and the composition's
      // extended difference are whole numbers less than the bound, 1.25 (2.25) x 2^lz +
      // 1/2, apart, and the store to double rounds them the same way unless a multiple of
      // 1024 (a tie, or a double: an exact result) is within the bound rounded up, the
      // margin, of the estimate's dropped bits. Where the exact a - p has its leading bit
      // one above or below the estimate's, the estimate is less than the bound from 2^64 or
      // 2^63, multiples of 1024, and is not kept. A kept result is inexact.
      // (window_lanes)
      const LaneColumn b_lanes{
          {every_lane(y[k].low), every_lane(y[k].high), every_lane(y[k].high_shifted)},
          every_lane(y[k].field),
          every_lane(b_bits)};
      left = 0;
#pragma GCC unroll 2
      for (std::size_t v = 0; v < vectors; ++v) {
        __m256i leave;
        const __m256i result = window_lanes(a[v], b_lanes, lane_factors[v], constants, leave);
        store_lanes<partial>(column + v * lane_count, lanes_used[v],
                             select_by_sign(result, a[v], leave));
        left |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(leave)))
                << (v * lane_count);
      }
      any_settled |= ~left;
    }
    left &= used_lanes;
    if (left == 0) continue;
    const Column b = column_of(b_bits);
    for (; left != 0; left &= left - 1) {
      const auto j = static_cast<std::size_t>(std::countr_zero(left));
      const bool kept = update(column + j, b, f[j], f_bits[j], raised, estimated);
      if (!kept) {
        for (std::size_t i = 0; i <= k; ++i)
          for (std::size_t v = 0; v < vectors; ++v)
            store_lanes<partial>(
                x + static_cast<std::ptrdiff_t>(i) * stride + v * lane_count, lanes_used[v],
                _mm256_load_si256(reinterpret_cast<const __m256i*>(saved[i] + v * lane_count)));
        return false;
      }
    }
  }
  estimated = estimated || (any_settled & used_lanes) != 0;
  return true;
}
#endif

}  // namespace

std::size_t divide_row(double* x, std::ptrdiff_t stride, std::size_t count, std::uint64_t d_bits) {
  const bool d_finite = !double_special(d_bits) && !double_zero(d_bits);
  const Unpacked d = d_finite ? unpack_double(d_bits) : Unpacked{};
  Flags raised = 0;
  std::size_t k = 0;
  for (double* at = x; k < count; ++k, at += stride) {
    const std::uint64_t a_bits = platform::load_word(at);
    if (!d_finite || double_special(a_bits)) {
      const Flags element = composed(at, [&] {
        return soft::to_double(
            soft::divide(soft::from_double_bits(a_bits), soft::from_double_bits(d_bits)));
      });
      raised |= element;
      if ((element & stop_flags) != 0) break;
    } else if (double_zero(a_bits)) {
      platform::store_word(at, double_sign(a_bits) != d.sign ? ~double_magnitude : 0);
    } else {
      std::uint64_t bits = 0;
      if (!store_exact(quotient_of(unpack_double(a_bits), d), raised, bits)) break;
      platform::store_word(at, bits);
    }
  }
  raise_flags(raised);
  return k;
}

std::size_t reduce_row(double* x, const double* y, std::ptrdiff_t stride, std::size_t count,
                       std::uint64_t f_bits) {
  const RowFactor f = row_factor(f_bits);
  Flags raised = 0;
  bool estimated = false;  // an element was settled by small_update, and is inexact
  std::size_t k = 0;
  for (std::ptrdiff_t offset = 0; k < count; ++k, offset += stride)
    if (!update(x + offset, column_of(platform::load_word(y + offset)), f, f_bits, raised,
                estimated))
      break;
  raise_flags(raised | (estimated ? inexact : 0));
  return k;
}

std::size_t reduce_rows(double* x, std::size_t rows, const double* y, std::ptrdiff_t stride,
                        std::size_t count, const double* factors) {
  std::size_t i = 0;
#if MTXSOLVE_FP_ROW_BLOCKS
  if (count <= block_columns && blocks_available()) {
    // Eight rows at a time, in two registers; then the five to seven left in two registers,
    // four in one, or one to three in one, the lanes beyond them left out (with the factor
    // 1, a normal double).
    std::size_t stop = 0;  // what the operation returns where a row stops
    PivotElement elements[block_columns];
    for (std::size_t k = 0; k < count; ++k)
      elements[k] = pivot_element(platform::load_word(y + static_cast<std::ptrdiff_t>(k) * stride));
    const auto block = [&](auto rows_in_block, auto partial_block, std::size_t used) {
      constexpr std::size_t n = decltype(rows_in_block)::value;
      std::uint64_t f_bits[n];
      bool normal = true;
      for (std::size_t j = 0; j < n; ++j) {
        f_bits[j] = j < used ? platform::load_word(factors + i + j) : one_bits;
        normal = normal && normal_double(f_bits[j]);
      }
      Flags raised = 0;
      bool estimated = false;
      if (normal && reduce_block<n, decltype(partial_block)::value>(
                        x + i, elements, stride, count, f_bits, raised, estimated, used)) {
        raise_flags(raised | (estimated ? inexact : 0));
        return true;
      }
      // A factor that is no normal double, or an element that stops: the rows one by one (a
      // block that stopped has put its rows back, their factors with them).
      stop = rows_in_turn(reduce_row, x, i, i + used, y, stride, count, factors);
      return stop == (i + used) * count;
    };
    using Whole = std::false_type;
    using Partial = std::true_type;
    using Eight = std::integral_constant<std::size_t, 2 * lane_count>;
    using Four = std::integral_constant<std::size_t, lane_count>;
    for (; i + 2 * lane_count <= rows; i += 2 * lane_count)
      if (!block(Eight{}, Whole{}, 2 * lane_count)) return stop;
    const std::size_t last = rows - i;  // 0 to 7
    if (last > lane_count    ? !block(Eight{}, Partial{}, last)
        : last == lane_count ? !block(Four{}, Whole{}, last)
                             : last > 0 && !block(Four{}, Partial{}, last))
      return stop;
    return rows * count;
  }
#endif
  return rows_in_turn(reduce_row, x, i, rows, y, stride, count, factors);
}

}  // namespace fp::detail::soft
