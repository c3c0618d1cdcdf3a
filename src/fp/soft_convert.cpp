// Conversions of the software engine: exact widenings from double, single and integers, and
// the rounding stores to double, single and a 16-bit integer.
#include <bit>

#include "fp/operations.h"
#include "fp/soft_float.h"
#include "fp/soft_steps.h"

namespace fp::detail::soft {

namespace {

// The extended value magnitude x 2^power, exactly; magnitude is not 0.
Extended exact(bool sign, std::uint64_t magnitude, std::int32_t power) {
  const Unpacked u = exact_value(sign, magnitude, power);
  // The cast needs a normal extended exponent, and the callers' values have one: the smallest
  // double, 2^-1074, gets 16383 - 1074 = 15309.
  return make_extended(sign, static_cast<std::uint16_t>(u.exponent), u.significand);
}

// An IEEE interchange format as the widenings and stores see it.
struct Interchange {
  int fraction_bits;
  int exponent_bits;
  std::int32_t exponent_bias;
};
constexpr Interchange double_layout{52, 11, 1023};
constexpr Interchange single_layout{23, 8, 127};

Extended widen(std::uint64_t bits, Interchange f) {
  const bool sign = (bits >> (f.fraction_bits + f.exponent_bits)) != 0;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << f.fraction_bits) - 1);
  const auto field = static_cast<std::int32_t>((bits >> f.fraction_bits) &
                                               ((std::uint64_t{1} << f.exponent_bits) - 1));
  // Aligns the fraction just below bit 63: a double's moves up by 11, a single's by 40, so that
  // either format's quiet bit lands on bit 62.
  const int to_top = 63 - f.fraction_bits;
  if (field == (1 << f.exponent_bits) - 1) {
    if (fraction == 0) return infinity(sign);
    // Tested on the source's fraction, because the result below has its quiet bit set in either
    // case.
    if ((fraction >> (f.fraction_bits - 1)) == 0) raise_flags(invalid);  // signalling
    return make_extended(sign, exponent_mask, integer_bit | quiet_bit | (fraction << to_top));
  }
  if (field == 0) {
    if (fraction == 0) return zero(sign);
    // A subnormal has no implicit leading bit and takes the scale of field 1: a double's fraction
    // of 1 is 1 x 2^-1074, which becomes a normal extended value.
    return exact(sign, fraction, 1 - f.exponent_bias - f.fraction_bits);
  }
  // The implicit bit is put back and the whole read as an integer: 1.0 as a double has field 1023,
  // so it is 2^52 x 2^-52.
  return exact(sign, fraction | (std::uint64_t{1} << f.fraction_bits),
               field - f.exponent_bias - f.fraction_bits);
}

// The bits of a NaN, infinity or zero stored to an interchange format; for a finite non-zero
// value, store_special returns false and leaves the rounding to the caller.
bool store_special(Extended value, Interchange f, std::uint64_t& bits) {
  const Kind kind = classify(value);
  const std::uint64_t sign = sign_of(value) ? 1 : 0;
  const int sign_shift = f.fraction_bits + f.exponent_bits;
  const std::uint64_t all_ones = (std::uint64_t{1} << f.exponent_bits) - 1;
  const std::uint64_t quiet = std::uint64_t{1} << (f.fraction_bits - 1);
  switch (kind) {
    case Kind::finite: return false;
    case Kind::zero: bits = sign << sign_shift; return true;
    case Kind::infinity: bits = (sign << sign_shift) | (all_ones << f.fraction_bits); return true;
    // The format's own indefinite: negative, quiet and with no payload, whatever the operand's
    // sign and significand.
    case Kind::unsupported:
      raise_flags(invalid);
      bits = (std::uint64_t{1} << sign_shift) | (all_ones << f.fraction_bits) | quiet;
      return true;
    case Kind::signalling_nan:
    case Kind::quiet_nan:
      if (kind == Kind::signalling_nan) raise_flags(invalid);
      // The left shift drops the integer bit, then the top fraction bits are kept and the lower
      // ones cut without rounding or inexact. Setting quiet also keeps the fraction from being
      // zero, which would read as an infinity.
      bits = (sign << sign_shift) | (all_ones << f.fraction_bits) | quiet |
             ((value.significand << 1) >> (64 - f.fraction_bits));
      return true;
  }
  return false;
}

}  // namespace

Extended from_double(double value) { return from_double_bits(std::bit_cast<std::uint64_t>(value)); }

Extended from_double_bits(std::uint64_t bits) { return widen(bits, double_layout); }

Extended from_single(float value) {
  return widen(std::bit_cast<std::uint32_t>(value), single_layout);
}

Extended from_int64(std::int64_t value) {
  if (value == 0) return zero(false);
  const bool sign = value < 0;
  const auto bits = static_cast<std::uint64_t>(value);
  // Negated as unsigned, so that the most negative value gives 2^63 without overflow.
  return exact(sign, sign ? 0 - bits : bits, 0);
}

Extended from_int16(std::int16_t value) { return from_int64(value); }

double to_double(Extended value) {
  std::uint64_t bits = 0;
  if (!store_special(value, double_layout, bits)) {
    const Unpacked u = unpack(value);
    bits = round_and_pack_double(u.sign, u.exponent, u.significand);
  }
  return std::bit_cast<double>(bits);
}

float to_single(Extended value) {
  std::uint64_t bits = 0;
  if (!store_special(value, single_layout, bits)) {
    // Rounded straight from the 64-bit significand; going through double first could round twice.
    const Unpacked u = unpack(value);
    return std::bit_cast<float>(round_and_pack_single(u.sign, u.exponent, u.significand));
  }
  return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

std::int16_t to_int16(Extended value) {
  // Also the result of a valid -32768; only the invalid flag tells the two apart.
  constexpr std::int16_t out_of_range = -32768;
  const Kind kind = classify(value);
  if (kind == Kind::zero) return 0;
  if (kind != Kind::finite) {
    raise_flags(invalid);
    return out_of_range;
  }
  const Unpacked u = unpack(value);
  const std::int32_t power = u.exponent - bias;  // the value is in [2^power, 2^(power+1))
  // Power 15 has to pass, as -32768 has it; the larger magnitudes there are caught after rounding.
  if (power > 15) {
    raise_flags(invalid);
    return out_of_range;
  }
  // The bits below the units place: 2.5 has power 1, so 62 are dropped and the tie goes to 2.
  // Below one half the result is 0 however small the value, so the count can stop at 65.
  const std::int32_t drop = 63 - power;
  const BitRounding r =
      round_bits(u.significand, 0, static_cast<std::uint32_t>(drop > 65 ? 65 : drop));
  // Checked on the rounded magnitude: 32767.5 ties to 32768 and is out of range, while -32768.5
  // ties to -32768 and fits. Returning here leaves inexact unraised.
  if (r.kept > (u.sign ? 32768u : 32767u)) {
    raise_flags(invalid);
    return out_of_range;
  }
  if (r.inexact) raise_flags(inexact);
  const auto magnitude = static_cast<std::int32_t>(r.kept);
  return static_cast<std::int16_t>(u.sign ? -magnitude : magnitude);
}

}  // namespace fp::detail::soft
