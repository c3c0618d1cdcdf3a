#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "assertion/assertion.h"
#include "console/keep_caller_flags.h"
#include "console/power_table.h"
#include "fp/extended.h"
#include "fp/flags_apart.h"

namespace console {

namespace {

constexpr int single_digit_limit = 7;
constexpr int double_digit_limit = 16;
constexpr int produced_digits = 16;

// The layout moves digits and zeros in whole runs of this many characters (NumberTextArea).
constexpr std::size_t run = NumberTextArea::run;

// T = 1 - 922 x 2^-64: significand 2^64 - 922, biased exponent of 2^-1.
constexpr fp::Extended scale_threshold{0xFFFFFFFFFFFFFC66ULL, 0x3FFE};
// 922 units of 2^-64, placed on the 72-bit fraction.
constexpr std::uint64_t rounding_bias = 922ULL << 8;
constexpr int extended_bias = 16383;

constexpr std::uint64_t sign_bit = 1ULL << 63;

// The 72-bit fraction of the digit production: its top 8 bits and its low 64 bits.
struct Fraction {
  std::uint64_t high;
  std::uint64_t low;
};

// Multiplies the fraction by 10^8: the integer part, the next eight digits, is returned and
// the fractional part stays. Exact, in products of 32-bit halves by 10^8 (below 2^27).
[[gnu::always_inline]] inline std::uint32_t next_eight_digits(Fraction& f) {
  constexpr std::uint64_t p = 100000000;
  constexpr std::uint64_t half = 0xFFFFFFFF;
  const std::uint64_t t0 = (f.low & half) * p;
  const std::uint64_t t1 = (f.low >> 32) * p;
  const std::uint64_t middle = (t0 >> 32) + (t1 & half);
  const std::uint64_t top = f.high * p + (t1 >> 32) + (middle >> 32);
  f.low = (middle << 32) | (t0 & half);
  f.high = top & 0xFF;
  return static_cast<std::uint32_t>(top >> 8);
}

// "00" to "99".
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> table{};
  for (int i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

// Writes x < 10^8 as eight digits, leading zeros included: x / 10^6 as a fixed-point number
// with 57 bits after the point (rounded up, which every x < 10^8 tolerates), whose integer
// part is the first pair; each further pair is the integer part of a hundred times the rest.
[[gnu::always_inline]] inline void put_eight_digits(char* out, std::uint32_t x) {
  constexpr std::uint64_t scale = ((1ULL << 57) + 999999) / 1000000;
  constexpr std::uint64_t fraction_mask = (1ULL << 57) - 1;
  std::uint64_t t = x * scale;
  for (int pair = 0; pair < 4; ++pair) {
    const std::size_t at = 2 * static_cast<std::size_t>(t >> 57);
    out[2 * pair] = digit_pairs[at];
    out[2 * pair + 1] = digit_pairs[at + 1];
    t = (t & fraction_mask) * 100;
  }
}

// The digit string of a value whose exponent field is all ones.
std::string_view non_finite_digits(std::uint64_t bits) {
  const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
  if ((fraction & ((1ULL << 48) - 1)) != 0) return "1#NAN";
  const std::uint64_t top = fraction >> 48;
  if (top == 0) return "1#INF";
  if ((bits & sign_bit) != 0 && top == 8) return "1#IND";
  return "1#NAN";
}

// A digit string in the work area, as the conversions hand it on: small enough to travel in
// registers, and of whole words, so that no part of it is written and read back in pieces;
// the steps that hand it on are inline, as the compiler would otherwise pass it through
// memory.
struct WorkDigits {
  int count;
  int point;
  int sign;  // '-' or ' '
};

WorkDigits work_digits(NumberTextArea& area, int sign, std::string_view digits, int point) {
  std::copy(digits.begin(), digits.end(), area.work.begin());
  return {static_cast<int>(digits.size()), point, sign};
}

int without_trailing_zeros(const NumberTextArea& area, int n) {
  while (n > 1 && area.work[static_cast<std::size_t>(n - 1)] == '0') --n;
  return n;
}

// Cuts the digit string in the work area to `limit` digits, rounding half up on the first
// dropped digit; a carry through all nines leaves "1" one place higher.
[[gnu::always_inline]] inline WorkDigits limit_digits(NumberTextArea& area, WorkDigits d,
                                                      int limit) {
  if (d.count <= limit) return d;
  const auto kept = static_cast<std::size_t>(limit);
  int n = limit;
  if (area.work[kept] >= '5') {
    std::size_t i = kept;
    while (i > 0 && area.work[i - 1] == '9') area.work[--i] = '0';
    if (i == 0) {
      area.work[0] = '1';
      n = 1;
      ++d.point;
    } else {
      ++area.work[i - 1];
    }
  }
  d.count = without_trailing_zeros(area, n);
  return d;
}

// Sign position and body into the text area: fixed form when at most `limit` places are
// needed on either side of the point, otherwise exponent form with `letter`. The digits are
// in the work area.
[[gnu::always_inline]] inline std::string_view body_layout(NumberTextArea& area, WorkDigits d,
                                                           int limit, char letter) {
  char* const start = area.text.data();
  char* out = start;
  *out++ = static_cast<char>(d.sign);
  const char* const digits = area.work.data();
  const std::ptrdiff_t n = d.count;
  const std::ptrdiff_t p = d.point;
  if (p <= limit && n - p <= limit) {
    if (p <= 0) {
      *out++ = '.';
      std::memset(out, '0', run);  // -p <= limit - 1 zeros
      out -= p;
      std::memcpy(out, digits, run);
      out += n;
    } else if (p < n) {
      std::memcpy(out, digits, run);
      out += p;
      *out++ = '.';
      std::memcpy(out, digits + p, run);
      out += n - p;
    } else {
      std::memcpy(out, digits, run);
      std::memset(out + n, '0', run);  // p - n <= limit - 1 zeros
      out += p;
    }
  } else {
    // Written without branches on the data: the point and the third exponent digit are
    // put in place and kept only when they belong.
    *out++ = digits[0];
    *out = '.';
    std::memcpy(out + 1, digits + 1, run);
    out += n > 1 ? n : 0;
    *out++ = letter;
    const std::ptrdiff_t exponent = p - 1;
    *out++ = exponent < 0 ? '-' : '+';
    const auto magnitude = static_cast<std::size_t>(exponent < 0 ? -exponent : exponent);
    const std::size_t hundreds = magnitude / 100;
    *out = static_cast<char>('0' + hundreds);
    out += hundreds != 0 ? 1 : 0;
    const std::size_t rest = magnitude - 100 * hundreds;
    *out++ = digit_pairs[2 * rest];
    *out++ = digit_pairs[2 * rest + 1];
  }
  *out = ' ';
  return {start, static_cast<std::size_t>(out - start)};
}

// The exact widening of a single's bits to a double's bits (no arithmetic, no flags).
std::uint64_t widened_single(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint64_t sign = static_cast<std::uint64_t>(bits >> 31) << 63;
  const std::uint32_t exponent = (bits >> 23) & 0xFF;
  const std::uint64_t fraction = bits & 0x7FFFFF;
  if (exponent == 0xFF) return sign | (0x7FFULL << 52) | (fraction << 29);
  if (exponent == 0) {
    if (fraction == 0) return sign;
    // A subnormal single is a normal double: its leading bit becomes the hidden bit.
    const int top = 63 - std::countl_zero(fraction);
    return sign | (static_cast<std::uint64_t>(top - 149 + 1023) << 52) |
           ((fraction ^ (1ULL << top)) << (52 - top));
  }
  return sign | (static_cast<std::uint64_t>(exponent - 127 + 1023) << 52) | (fraction << 29);
}

// |v| scaled into [0.1 x T, T) (up to the rounding of the products), and its point position,
// the caller's flags kept.
fp::Extended scaled_magnitude(double magnitude, int& point) {
  KeepCallerFlags keep_flags;
  fp::Flags& raised = keep_flags.raised;
  const fp::Extended x = fp::flags_apart::from_double(magnitude, raised);
  // First estimate of the point position: 1 + log10 |v| by a fixed-point log10(2) and a
  // straight line in the leading significand byte; never too high, at most one too low.
  const std::int64_t e = x.sign_exponent & 0x7FFF;
  const auto b = static_cast<std::int64_t>(x.significand >> 56);
  point =
      static_cast<int>((19728 * e + 77 * (e >> 8) + 154 * b - 4931 * 65536 - 4852) >> 16);  // floor
  const fp::Extended y = scale_by_power_of_ten(x, -point, raised);
  if (!not_below(y, scale_threshold)) return y;
  ++point;
  return fp::flags_apart::multiply(y, one_tenth, raised);
}

// The decimal digits of a double into the work area (decimal_digits).
[[gnu::always_inline]] inline WorkDigits digits_of(NumberTextArea& area, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int sign = (bits & sign_bit) != 0 ? '-' : ' ';
  const std::uint64_t magnitude = bits & ~sign_bit;
  if (magnitude == 0) return work_digits(area, ' ', "0", 1);
  if ((magnitude >> 52) == 0x7FF) return work_digits(area, sign, non_finite_digits(bits), 1);

  int point = 0;
  const fp::Extended y = scaled_magnitude(std::bit_cast<double>(magnitude), point);

  // y in [1/16, T) as a 72-bit fraction plus the bias. Sixteen steps of ten times the
  // fraction, each taking the integer part as the next digit, give exactly the digits of
  // floor(fraction x 10^16 / 2^72); they are taken here as two runs of eight, each the
  // integer part of 10^8 times the fraction left.
  const int shift = (y.sign_exponent & 0x7FFF) - extended_bias + 9;
  MTX_ASSERT(shift >= 5 && shift <= 8);
  Fraction f{y.significand >> (64 - shift), (y.significand << shift) + rounding_bias};
  if (f.low < rounding_bias) ++f.high;  // the carry of the bias
  const std::uint32_t first = next_eight_digits(f);
  const std::uint32_t second = next_eight_digits(f);
  put_eight_digits(area.work.data(), first);
  put_eight_digits(area.work.data() + 8, second);
  return {without_trailing_zeros(area, second == 0 ? 8 : produced_digits), point, sign};
}

// The sign and the decimal digits of a whole number, without leading zeros, at the end of
// the text area and before its last place, which holds the blank.
std::string_view whole_number_text(NumberTextArea& area, bool negative, std::uint32_t magnitude) {
  std::size_t at = area.text.size() - 1;
  area.text[at] = ' ';
  const std::size_t end = at;
  while (magnitude >= 100) {
    const std::uint32_t pair = magnitude % 100;
    magnitude /= 100;
    at -= 2;
    area.text[at] = digit_pairs[2 * pair];
    area.text[at + 1] = digit_pairs[2 * pair + 1];
  }
  if (magnitude >= 10) {
    at -= 2;
    area.text[at] = digit_pairs[2 * magnitude];
    area.text[at + 1] = digit_pairs[2 * magnitude + 1];
  } else {
    area.text[--at] = static_cast<char>('0' + magnitude);
  }
  area.text[--at] = negative ? '-' : ' ';
  return {area.text.data() + at, end - at};
}

// The magnitude of a single that is a whole number from 1 to 9999999, or 0 for any other
// single. Such a single (the row counter's) is written as an integer, the short way for a
// coefficient's prompt (bench/NOTES.md).
std::uint32_t small_whole_single(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;  // 1 <= |v| < 2^24
  if (exponent < 0 || exponent > 23) return 0;
  const std::uint32_t significand = (bits & 0x7FFFFF) | 0x800000;
  const int fraction_bits = 23 - exponent;
  if ((significand & ((1u << fraction_bits) - 1)) != 0) return 0;
  const std::uint32_t magnitude = significand >> fraction_bits;
  return magnitude < 10000000 ? magnitude : 0;
}

}  // namespace

DecimalDigits decimal_digits(NumberTextArea& area, double value) {
  const WorkDigits d = digits_of(area, value);
  return {
      static_cast<char>(d.sign), {area.work.data(), static_cast<std::size_t>(d.count)}, d.point};
}

std::string_view integer_text(NumberTextArea& area, std::int16_t value) {
  const std::int32_t wide = value;
  return whole_number_text(area, wide < 0, static_cast<std::uint32_t>(wide < 0 ? -wide : wide));
}

// A whole single of at most 7 digits, such as the row counter, is written as the integer it
// is, which is its text: its 16 decimal digits are exact (the scaling's rounding stays far
// below the bias, and the bias below the 16th digit), so they are its own digits and zeros;
// at most 7 of them pass the limit unchanged, and with P = n to 7 places the body is the
// digits and P - n zeros, with no point. Every other single takes the conversion.
std::string_view single_text(NumberTextArea& area, float value) {
  if (const std::uint32_t whole = small_whole_single(value); whole != 0)
    return whole_number_text(area, (std::bit_cast<std::uint32_t>(value) >> 31) != 0, whole);
  return detail::single_text_by_digits(area, value);
}

namespace detail {
std::string_view single_text_by_digits(NumberTextArea& area, float value) {
  const WorkDigits d = digits_of(area, std::bit_cast<double>(widened_single(value)));
  return body_layout(area, limit_digits(area, d, single_digit_limit), single_digit_limit, 'E');
}
}  // namespace detail

std::string_view double_text(NumberTextArea& area, double value) {
  const WorkDigits d = digits_of(area, value);
  return body_layout(area, limit_digits(area, d, double_digit_limit), double_digit_limit, 'D');
}

}  // namespace console
