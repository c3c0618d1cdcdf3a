#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "console/power_table.h"
#include "fp/extended.h"

namespace console {

namespace {

constexpr int single_digit_limit = 7;
constexpr int double_digit_limit = 16;
constexpr int produced_digits = 16;

// The fixed areas that every conversion shares: the text it hands back and the work area of
// the digit string.
struct NumberTextAreas {
  std::array<char, 24> text;
  std::array<char, produced_digits> work;
};
NumberTextAreas areas;

// T = 1 - 922 x 2^-64: significand 2^64 - 922, biased exponent of 2^-1.
constexpr fp::Extended scale_threshold{0xFFFFFFFFFFFFFC66ULL, 0x3FFE};
// 922 units of 2^-64, placed on the 72-bit fraction.
constexpr std::uint64_t rounding_bias = 922ULL << 8;
constexpr int extended_bias = 16383;

constexpr std::uint64_t sign_bit = 1ULL << 63;
constexpr std::uint64_t half_mask = (1ULL << 36) - 1;

// The digit string of a value whose exponent field is all ones.
std::string_view non_finite_digits(std::uint64_t bits) {
  const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
  if ((fraction & ((1ULL << 48) - 1)) != 0) return "1#NAN";
  const std::uint64_t top = fraction >> 48;
  if (top == 0) return "1#INF";
  if ((bits & sign_bit) != 0 && top == 8) return "1#IND";
  return "1#NAN";
}

DecimalDigits work_digits(char sign, std::string_view digits, int point) {
  std::copy(digits.begin(), digits.end(), areas.work.begin());
  return {sign, {areas.work.data(), digits.size()}, point};
}

std::size_t without_trailing_zeros(std::size_t n) {
  while (n > 1 && areas.work[n - 1] == '0') --n;
  return n;
}

// Cuts the digit string in the work area to `limit` digits, rounding half up on the first
// dropped digit; a carry through all nines leaves "1" one place higher.
DecimalDigits limit_digits(DecimalDigits d, int limit) {
  const auto kept = static_cast<std::size_t>(limit);
  if (d.digits.size() <= kept) return d;
  std::size_t n = kept;
  if (areas.work[kept] >= '5') {
    std::size_t i = kept;
    while (i > 0 && areas.work[i - 1] == '9') areas.work[--i] = '0';
    if (i == 0) {
      areas.work[0] = '1';
      n = 1;
      ++d.point;
    } else {
      ++areas.work[i - 1];
    }
  }
  d.digits = {areas.work.data(), without_trailing_zeros(n)};
  return d;
}

char* put_zeros(char* out, int count) {
  for (int i = 0; i < count; ++i) *out++ = '0';
  return out;
}

char* put_digits(char* out, std::string_view digits) {
  return std::copy(digits.begin(), digits.end(), out);
}

// Sign position and body into the text area: fixed form when at most `limit` places are
// needed on either side of the point, otherwise exponent form with `letter`.
std::string_view body_layout(DecimalDigits d, int limit, char letter) {
  char* const start = areas.text.data();
  char* out = start;
  *out++ = d.sign;
  const int n = static_cast<int>(d.digits.size());
  const int p = d.point;
  if (p <= limit && n - p <= limit) {
    if (p <= 0) {
      *out++ = '.';
      out = put_zeros(out, -p);
      out = put_digits(out, d.digits);
    } else if (p < n) {
      out = put_digits(out, d.digits.substr(0, static_cast<std::size_t>(p)));
      *out++ = '.';
      out = put_digits(out, d.digits.substr(static_cast<std::size_t>(p)));
    } else {
      out = put_digits(out, d.digits);
      out = put_zeros(out, p - n);
    }
  } else {
    *out++ = d.digits[0];
    if (n > 1) {
      *out++ = '.';
      out = put_digits(out, d.digits.substr(1));
    }
    *out++ = letter;
    const int exponent = p - 1;
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
  }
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

}  // namespace

DecimalDigits decimal_digits(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const char sign = (bits & sign_bit) != 0 ? '-' : ' ';
  const std::uint64_t magnitude = bits & ~sign_bit;
  if (magnitude == 0) return work_digits(' ', "0", 1);
  if ((magnitude >> 52) == 0x7FF) return work_digits(sign, non_finite_digits(bits), 1);

  const KeepCallerFlags keep_flags;
  const fp::Extended x = fp::from_double(std::bit_cast<double>(magnitude));
  // First estimate of the point position: 1 + log10 |v| by a fixed-point log10(2) and a
  // straight line in the leading significand byte; never too high, at most one too low.
  const std::int64_t e = x.sign_exponent & 0x7FFF;
  const auto b = static_cast<std::int64_t>(x.significand >> 56);
  int point = static_cast<int>(
      (19728 * e + 77 * (e >> 8) + 154 * b - 4931 * 65536 - 4852) >> 16);  // floor
  fp::Extended y = scale_by_power_of_ten(x, -point);
  if (fp::compare(y, scale_threshold) != fp::Ordering::less) {
    ++point;
    y = fp::multiply(y, one_tenth);
  }

  // y in [1/16, T) as a 72-bit fraction plus the bias, held as two 36-bit halves so that
  // the digit above the fraction has room in the upper word.
  const int shift = (y.sign_exponent & 0x7FFF) - extended_bias + 9;
  if (shift < 5 || shift > 8) std::abort();
  std::uint64_t high = y.significand >> (36 - shift);
  std::uint64_t low = ((y.significand << shift) & half_mask) + rounding_bias;
  high += low >> 36;
  low &= half_mask;
  for (char& digit : areas.work) {
    // Ten times the fraction: four times it by two shifts, plus itself, then doubled; the
    // carry of the lower half goes into the upper one, whose overflow is the digit.
    low = ((low << 2) + low) << 1;
    high = (((high << 2) + high) << 1) + (low >> 36);
    low &= half_mask;
    digit = static_cast<char>('0' + (high >> 36));
    high &= half_mask;
  }
  return {sign, {areas.work.data(), without_trailing_zeros(produced_digits)}, point};
}

std::string_view integer_text(std::int16_t value) {
  const std::int32_t wide = value;
  auto magnitude = static_cast<std::uint32_t>(wide < 0 ? -wide : wide);
  std::size_t at = areas.text.size();
  do {
    areas.text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  areas.text[--at] = wide < 0 ? '-' : ' ';
  return {areas.text.data() + at, areas.text.size() - at};
}

std::string_view single_text(float value) {
  const DecimalDigits d = decimal_digits(std::bit_cast<double>(widened_single(value)));
  return body_layout(limit_digits(d, single_digit_limit), single_digit_limit, 'E');
}

std::string_view double_text(double value) {
  const DecimalDigits d = decimal_digits(value);
  return body_layout(limit_digits(d, double_digit_limit), double_digit_limit, 'D');
}

}  // namespace console
