#include "console/numeric_entry.h"

#include <array>
#include <bit>

#include "console/power_table.h"
#include "fp/extended.h"
#include "runtime/errors.h"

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
  for (int c = 0; c < 6; ++c)
    table['A' + c] = table['a' + c] = static_cast<std::uint8_t>(10 + c);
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
bool is_decimal_blank(std::uint8_t c) { return classes[c] == blank || classes[c] == carriage_return; }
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
  bool radix = false;            // the real result is whole_value itself
  std::uint64_t mantissa = 0;    // the first significant digits, at most 18
  int digit_count = 0;           // how many of them
  std::int64_t exponent = 0;     // decimal exponent before padding: point places + exponent
};

// A decimal number from `at`: blanks (CR too) anywhere inside it are passed over. Returns the
// position of the first character that does not fit, with no blank before it.
std::size_t scan_decimal(const std::uint8_t* line, std::size_t at, Number& n) {
  auto skip_blanks = [&] {
    while (is_decimal_blank(line[at])) ++at;
  };
  skip_blanks();
  if (classes[line[at]] == sign) n.negative = line[at++] == '-';

  bool digit_seen = false;
  bool point_seen = false;
  std::uint64_t gathered = 0;  // 40 bits suffice: 2^32 - 1 times 10 plus 9
  bool gathered_fits = true;
  std::int64_t point_places = 0;
  for (;; ++at) {
    const std::uint8_t c = line[at];
    const Class k = classes[c];
    if (k == digit) {
      const auto d = static_cast<std::uint64_t>(c - '0');
      digit_seen = true;
      if (!point_seen && gathered_fits) {
        gathered = gathered * 10 + d;
        gathered_fits = gathered <= 0xFFFFFFFFULL;
      }
      if (n.digit_count == 0 && d == 0) {
        if (point_seen) --point_places;  // a zero between the point and the first digit
        continue;
      }
      if (n.digit_count < significant_digits) {
        n.mantissa = n.mantissa * 10 + d;
        ++n.digit_count;
      }
      if (!point_seen) ++point_places;
    } else if (k == point) {
      // A second point ends the number, unless no digit came yet.
      if (point_seen && digit_seen) break;
      point_seen = true;
    } else if (k != blank && k != carriage_return) {
      break;
    }
  }

  bool exponent_seen = false;
  std::int64_t exponent = 0;
  if (classes[line[at]] == exponent_letter) {
    exponent_seen = true;
    ++at;
    skip_blanks();
    bool exponent_negative = false;
    if (classes[line[at]] == sign) exponent_negative = line[at++] == '-';
    int value = 0;
    for (;; ++at) {
      const Class k = classes[line[at]];
      if (k == digit) {
        value = value > exponent_cap / 10 ? exponent_cap : value * 10 + (line[at] - '0');
        if (value > exponent_cap) value = exponent_cap;
      } else if (k != blank && k != carriage_return) {
        break;
      }
    }
    exponent = exponent_negative ? -value : value;
  }
  n.exponent = point_places + exponent;

  if (digit_seen && !point_seen && !exponent_seen && gathered_fits) {
    const auto magnitude = static_cast<std::int64_t>(gathered);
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
  bool signed_ = false;
};

std::size_t scan_radix(const std::uint8_t* line, std::size_t at, Number& n, RadixDigits& r) {
  unsigned base = 8;
  const std::uint8_t letter = upper(line[at]);
  if (letter == 'H' || letter == 'O') {
    base = letter == 'H' ? 16 : 8;
    ++at;
  }
  if (classes[line[at]] == sign) {
    r.signed_ = true;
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
  if (!r.signed_ && !ampersand_suffix && u < 65536) value = static_cast<std::int16_t>(u);
  n.whole_value = value;
  n.whole = !(!r.signed_ && u >= 0x80000000u) && !(n.negative && u > 0x80000000u);
  n.is_short = n.whole && value >= INT16_MIN && value <= INT16_MAX;
}

// The real result, or false when it is too large for a double.
bool real_result(const Number& n, double& real) {
  if (n.radix) {
    real = fp::to_double(fp::from_int64(n.whole_value));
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
      scale_by_power_of_ten(fp::from_int64(static_cast<std::int64_t>(m)), static_cast<int>(e));
  if (fp::compare(magnitude, largest_double) != fp::Ordering::less) return false;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(fp::to_double(magnitude));
  if (n.negative) bits |= 1ULL << 63;
  real = std::bit_cast<double>(bits);
  return true;
}

double real_or_overflow(const Number& n) {
  double real = 0;
  if (!real_result(n, real)) runtime::raise_error(runtime::code::overflow);
  return real;
}

// The real result rounded to the nearest integer, ties to even; Overflow outside the range.
std::int16_t rounded_integer(double real) {
  const fp::Extended x = fp::from_double(real);
  if (fp::compare(x, above_integer_range) != fp::Ordering::less ||
      fp::compare(x, below_integer_range) == fp::Ordering::less)
    runtime::raise_error(runtime::code::overflow);
  return fp::to_int16(x);
}

}  // namespace

ScanResult scan_value(const std::uint8_t* line, std::size_t position, TargetType target) {
  const KeepCallerFlags keep_flags;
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
      if (!n.is_short) runtime::raise_error(runtime::code::type_mismatch);
      ++at;
      break;
    case '&':
      if (!n.whole) runtime::raise_error(runtime::code::type_mismatch);
      n.is_short = false;
      ++at;
      break;
    case '#':
    case '!':
      n.whole = n.is_short = false;
      ++at;
      break;
    default:
      break;
  }

  ScanResult result;
  if (target == TargetType::integer) {
    result.integer = n.is_short ? static_cast<std::int16_t>(n.whole_value)
                                : rounded_integer(real_or_overflow(n));
  } else {
    result.real = real_or_overflow(n);
  }

  while (is_blank(line[at])) ++at;
  result.terminator = upper(line[at]);
  result.position = at + 1;
  return result;
}

}  // namespace console
