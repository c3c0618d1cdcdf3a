#include "console/numeric_entry.h"

#include <array>
#include <bit>

#include "console/keep_caller_flags.h"
#include "console/power_table.h"
#include "errors/run_error.h"
#include "fp/extended.h"
#include "fp/flags_apart.h"

namespace console {

namespace {

// Character classes of the scan, one row per byte.
enum Class : std::uint8_t { other, blank, carriage_return, digit, point, sign, exponent_letter };

constexpr std::array<Class, 256> classes = [] {
  std::array<Class, 256> table{};
  table[' '] = table['\t'] = table['\n'] = blank;
  table['\r'] = carriage_return;
  for (int c = '0'; c <= '9'; ++c) table[c] = digit;
  table['.'] = point;
  table['+'] = table['-'] = sign;
  table['E'] = table['e'] = table['D'] = table['d'] = exponent_letter;
  return table;
}();

// Digit values of the radix numbers: 0-15, 16 for a character that is no hexadecimal digit.
constexpr std::array<std::uint8_t, 256> radix_digits = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(16);
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 6; ++c) table['A' + c] = table['a' + c] = static_cast<std::uint8_t>(10 + c);
  return table;
}();

constexpr std::array<std::uint64_t, 18> powers_of_ten_u64 = [] {
  std::array<std::uint64_t, 18> table{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : table) {
    entry = power;
    power *= 10;
  }
  return table;
}();

constexpr int significant_digits = 18;
constexpr int exponent_cap = 32767;
constexpr std::int64_t lowest_decimal_exponent = -346;
constexpr std::int64_t highest_decimal_exponent = 314;
// (2 - 2^-52) x 2^1023, the largest finite double, as an extended value.
constexpr fp::Extended largest_double{0xFFFFFFFFFFFFF800ULL, 0x43FE};
// Bounds of the integers that round into -32768..32767: 32767.5 and -32768.5.
constexpr fp::Extended above_integer_range{0xFFFF000000000000ULL, 0x400D};
constexpr fp::Extended below_integer_range{0x8000800000000000ULL, 0xC00E};

bool is_blank(std::uint8_t c) { return classes[c] == blank; }
bool is_decimal_blank_class(Class k) { return k == blank || k == carriage_return; }
bool is_decimal_blank(std::uint8_t c) { return is_decimal_blank_class(classes[c]); }
std::uint8_t upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

// One scanned number: the whole-number result with its marks, and what the real result is
// made of (taken only when it is needed, so a short number goes to an integer target without
// floating-point arithmetic).
struct Number {
  std::int32_t whole_value = 0;
  bool whole = false;
  bool is_short = false;
  bool negative = false;
  bool radix = false;          // the real result is whole_value itself
  std::uint64_t mantissa = 0;  // the first significant digits, at most 18
  int digit_count = 0;         // how many of them
  std::int64_t exponent = 0;   // decimal exponent before padding: point places + exponent
};

// The value of a decimal digit, or 10 or more for any other character.
unsigned digit_value(std::uint8_t c) { return static_cast<unsigned>(c) - '0'; }

// A decimal number from `at`: blanks (CR too) anywhere inside it are passed over. Returns the
// position of the first character that does not fit, with no blank before it.
//
// The mantissa is read in two loops, before and after the point, each taking digits in a
// tight test and every other character by its class. Each digit goes into m while fewer than
// 18 significant digits are in it (leading zeros leave m at 0 and are not counted); shift
// counts the places of the point relative to the digits in m: a digit before the point that
// m has no room for moves the point one place right, a digit after the point that m takes (a
// leading zero included) one place left. The point places are then shift plus the count.
// The whole-number result is m itself: a whole number has no point, and one within 32 bits
// has at most 10 significant digits, all in m.
std::size_t scan_decimal(const std::uint8_t* line, std::size_t at, Number& n) {
  while (is_decimal_blank(line[at])) ++at;
  if (classes[line[at]] == sign) n.negative = line[at++] == '-';

  std::uint64_t m = 0;
  int count = 0;
  std::int64_t shift = 0;
  bool digit_seen = false;
  bool point_seen = false;
  // One mantissa digit: the first 18 significant digits form m. Before the point a digit
  // past them moves the point one place right; after it, a digit kept moves it left.
  const auto take_digit = [&](unsigned d, bool after_point) {
    digit_seen = true;
    if (count < significant_digits) {
      m = m * 10 + d;
      count += m != 0 ? 1 : 0;
      if (after_point) --shift;
    } else if (!after_point) {
      ++shift;
    }
  };
  for (;; ++at) {
    const unsigned d = digit_value(line[at]);
    if (d < 10) {
      take_digit(d, false);
      continue;
    }
    const Class k = classes[line[at]];
    if (k == point) {
      point_seen = true;
      ++at;
      break;
    }
    if (!is_decimal_blank_class(k)) break;
  }
  if (point_seen) {
    for (;; ++at) {
      const unsigned d = digit_value(line[at]);
      if (d < 10) {
        take_digit(d, true);
        continue;
      }
      const Class k = classes[line[at]];
      if (k == point) {
        // A second point ends the number, unless no digit came yet.
        if (digit_seen) break;
        continue;
      }
      if (!is_decimal_blank_class(k)) break;
    }
  }
  n.mantissa = m;
  n.digit_count = count;

  bool exponent_seen = false;
  std::int64_t exponent = 0;
  if (classes[line[at]] == exponent_letter) {
    exponent_seen = true;
    ++at;
    while (is_decimal_blank(line[at])) ++at;
    bool exponent_negative = false;
    if (classes[line[at]] == sign) exponent_negative = line[at++] == '-';
    int value = 0;
    for (;; ++at) {
      const unsigned d = digit_value(line[at]);
      if (d < 10) {
        value = value > exponent_cap / 10 ? exponent_cap : value * 10 + static_cast<int>(d);
        if (value > exponent_cap) value = exponent_cap;
      } else if (!is_decimal_blank(line[at])) {
        break;
      }
    }
    exponent = exponent_negative ? -value : value;
  }
  n.exponent = shift + count + exponent;

  if (digit_seen && !point_seen && !exponent_seen && m <= 0xFFFFFFFFULL) {
    const auto magnitude = static_cast<std::int64_t>(m);
    const std::int64_t value = n.negative ? -magnitude : magnitude;
    if (value >= INT32_MIN && value <= INT32_MAX) {
      n.whole = true;
      n.whole_value = static_cast<std::int32_t>(value);
      n.is_short = value >= INT16_MIN && value <= INT16_MAX;
    }
  }
  return at;
}

// A radix number after the "&": H hexadecimal, O octal, any other character octal without
// being taken. No blanks inside. The 16-bit reading waits for the suffix, so the unsigned
// digits and the sign are handed back through `n` and `digits`.
struct RadixDigits {
  std::uint32_t u = 0;
  bool has_sign = false;
};

std::size_t scan_radix(const std::uint8_t* line, std::size_t at, Number& n, RadixDigits& r) {
  unsigned base = 8;
  const std::uint8_t letter = upper(line[at]);
  if (letter == 'H' || letter == 'O') {
    base = letter == 'H' ? 16 : 8;
    ++at;
  }
  if (classes[line[at]] == sign) {
    r.has_sign = true;
    n.negative = line[at++] == '-';
  }
  std::uint64_t u = 0;
  for (;; ++at) {
    const unsigned d = radix_digits[line[at]];
    if (d >= base) break;
    const std::uint64_t next = u * base + d;
    if (next > 0xFFFFFFFFULL) break;  // the digit that overflows is left for the terminator
    u = next;
  }
  r.u = static_cast<std::uint32_t>(u);
  n.radix = true;
  return at;
}

void settle_radix(const RadixDigits& r, bool ampersand_suffix, Number& n) {
  const std::uint32_t u = r.u;
  const std::uint32_t bits = n.negative ? 0u - u : u;
  std::int32_t value = static_cast<std::int32_t>(bits);
  if (!r.has_sign && !ampersand_suffix && u < 65536) value = static_cast<std::int16_t>(u);
  n.whole_value = value;
  n.whole = !(!r.has_sign && u >= 0x80000000u) && !(n.negative && u > 0x80000000u);
  n.is_short = n.whole && value >= INT16_MIN && value <= INT16_MAX;
}

// The real result, or false when it is too large for a double. Inline in the scan, which so
// hands it the number in registers.
[[gnu::always_inline]] inline bool real_result(const Number& n, double& real, fp::Flags& raised) {
  if (n.radix) {
    real = fp::flags_apart::to_double(fp::flags_apart::from_int64(n.whole_value, raised), raised);
    return true;
  }
  if (n.digit_count == 0) {
    real = 0;
    return true;
  }
  // M: the significant digits padded with zeros to 18 digits.
  const std::uint64_t m =
      n.mantissa * powers_of_ten_u64[static_cast<std::size_t>(significant_digits - n.digit_count)];
  std::int64_t e = n.exponent - significant_digits;
  if (e < lowest_decimal_exponent) e = lowest_decimal_exponent;
  if (e > highest_decimal_exponent) e = highest_decimal_exponent;
  const fp::Extended magnitude =
      scale_by_power_of_ten(fp::flags_apart::from_int64(static_cast<std::int64_t>(m), raised),
                            static_cast<int>(e), raised);
  if (not_below(magnitude, largest_double)) return false;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(fp::flags_apart::to_double(magnitude, raised));
  if (n.negative) bits |= 1ULL << 63;
  real = std::bit_cast<double>(bits);
  return true;
}

double real_or_overflow(const Number& n, fp::Flags& raised) {
  double real = 0;
  if (!real_result(n, real, raised)) errors::raise_error(errors::code::overflow);
  return real;
}

// The real result rounded to the nearest integer, ties to even; Overflow outside the range.
std::int16_t rounded_integer(double real, KeepCallerFlags& keep_flags) {
  keep_flags.engine_operations();
  const fp::Extended x = fp::from_double(real);
  if (fp::compare(x, above_integer_range) != fp::Ordering::less ||
      fp::compare(x, below_integer_range) == fp::Ordering::less)
    errors::raise_error(errors::code::overflow);
  return fp::to_int16(x);
}

}  // namespace

ScanResult scan_value(const std::uint8_t* line, std::size_t position, TargetType target) {
  KeepCallerFlags keep_flags;
  std::size_t at = position;
  while (is_blank(line[at])) ++at;

  Number n;
  RadixDigits r;
  const bool radix = line[at] == '&';
  at = radix ? scan_radix(line, at + 1, n, r) : scan_decimal(line, at, n);

  const std::uint8_t suffix = line[at];
  const bool ampersand_suffix = suffix == '&';
  if (radix) settle_radix(r, ampersand_suffix, n);
  switch (suffix) {
    case '%':
      if (!n.is_short) errors::raise_error(errors::code::type_mismatch);
      ++at;
      break;
    case '&':
      if (!n.whole) errors::raise_error(errors::code::type_mismatch);
      n.is_short = false;
      ++at;
      break;
    case '#':
    case '!':
      n.whole = n.is_short = false;
      ++at;
      break;
    default: break;
  }

  ScanResult result;
  if (target == TargetType::integer) {
    result.integer = n.is_short
                         ? static_cast<std::int16_t>(n.whole_value)
                         : rounded_integer(real_or_overflow(n, keep_flags.raised), keep_flags);
  } else {
    result.real = real_or_overflow(n, keep_flags.raised);
  }

  while (is_blank(line[at])) ++at;
  result.terminator = upper(line[at]);
  result.position = at + 1;
  return result;
}

}  // namespace console
