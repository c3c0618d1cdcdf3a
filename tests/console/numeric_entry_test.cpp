/*
 * Checks how typed text turns into a number, by running console::scan_value over tables of lines
 * and over 20000 generated decimal numbers. Raised errors are caught and turned into plain codes,
 * so that one table can hold both values and failures. Three of the tests repeat their work on
 * each floating-point engine that can be selected, and expect the same results from each. For the
 * generated numbers, the expected double is computed separately from the digits, point and
 * exponent they were built from, and the results must agree to the last bit.
 */
#include "console/numeric_entry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "console/power_table.h"
#include "errors/run_error.h"
#include "exact_arithmetic.h"
#include "fp/extended.h"

namespace {

using console::TargetType;
using exact::Binary;
namespace code = errors::code;

// A false return tells the caller to skip this engine, so a machine without a coprocessor still
// passes. The engine chosen stays selected afterwards, since nothing here restores the earlier
// one.
bool select(fp::Engine engine) {
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) return false;
  fp::select_engine(engine);
  return true;
}

// Only the pointer type changes and no length goes along, so the line must keep its closing zero
// byte. The scan reports that byte as terminator 0.
const std::uint8_t* bytes(const char* line) { return reinterpret_cast<const std::uint8_t*>(line); }

// The scan of a whole line from position 0: the result, or the code of the error raised.
struct Outcome {
  // Empty exactly when an error was raised, so test it before reading a value.
  std::optional<console::ScanResult> result;
  std::uint16_t error = 0;
};
Outcome scan(const char* line, TargetType target) {
  try {
    return {console::scan_value(bytes(line), 0, target), 0};
  } catch (const errors::RunError& e) {
    // Only RunError becomes a code; an exception of another type passes through and fails the
    // test.
    return {std::nullopt, e.code};
  }
}

// Equals the default of Outcome::error, so one comparison of codes covers both success and
// failure.
constexpr std::uint16_t no_error = 0;

// The value counts only when error is no_error. The rows fix rounding of halves to even: 2.5 gives
// 2 and 3.5 gives 4. The range is checked after rounding, so -32768.5 fits as -32768, while
// 32767.5 would become 32768 and overflows.
struct IntegerCase {
  const char* line;
  std::int16_t value;
  std::uint16_t error;
};
// clang-format off
const IntegerCase integer_cases[] = {
    {"", 0, no_error},         {"   ", 0, no_error},      {"-", 0, no_error},
    {"+", 0, no_error},        {".", 0, no_error},        {"..", 0, no_error},
    {"3", 3, no_error},        {"00012", 12, no_error},   {"-32768", -32768, no_error},
    {"32767.4", 32767, no_error},                         {"32767.5", 0, code::overflow},
    {"-32768.5", -32768, no_error},                       {"-32769", 0, code::overflow},
    {"2.5", 2, no_error},      {"3.5", 4, no_error},      {"-2.5", -2, no_error},
    {"0.5", 0, no_error},      {"40000", 0, code::overflow},
    {"1E10", 0, code::overflow},                          {"1E3", 1000, no_error},
    {"1D3", 1000, no_error},   {"12 34", 1234, no_error}, {"- 3", -3, no_error},
    {"1\r2", 12, no_error},    {"&H10", 16, no_error},    {"&h1f", 31, no_error},
    {"&O17", 15, no_error},    {"&17", 15, no_error},     {"&HFFFF", -1, no_error},
    {"&H8000", -32768, no_error},                         {"&H7FFF", 32767, no_error},
    {"&H10000", 0, code::overflow},                       {"&HFFFF&", 0, code::overflow},
    {"&HFFFFFFFF", -1, no_error},                         {"&H-1", -1, no_error},
    {"&H", 0, no_error},       {"5%", 5, no_error},       {"2.5%", 0, code::type_mismatch},
    {"40000%", 0, code::type_mismatch},                   {"40000&", 0, code::overflow},
    {"5&", 5, no_error},       {"2.5&", 0, code::type_mismatch},
    {"7#", 7, no_error},       {"5 %", 5, no_error},      {"-&H10", 0, code::type_mismatch},
    {"%", 0, code::type_mismatch},                        {"1E400", 0, code::overflow},
    {"1E99999999999", 0, code::overflow},                 {"1E-99999999999", 0, no_error},
    {"\r&H10", 0, code::type_mismatch},
};
// clang-format on

TEST(NumericEntryTest, IntegerTargetsOnEachEngine) {
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    for (const IntegerCase& c : integer_cases) {
      SCOPED_TRACE(::testing::Message() << "line \"" << c.line << "\"");
      const Outcome o = scan(c.line, TargetType::integer);
      EXPECT_EQ(o.error, c.error);
      // The code was compared just above; this guard keeps a row that wrongly raised an error from
      // reading an empty result.
      if (o.result && c.error == no_error) {
        EXPECT_EQ(o.result->integer, c.value);
      }
    }
  }
}

// The value is compared bit by bit, so the sign of a zero matters: "-0" must give plain 0.0, but
// "-1E-400", which underflows, must give -0.0.
struct RealCase {
  const char* line;
  double value;
  std::uint16_t error;
};
// Hex rows show how width and suffix decide the sign: &HFFFF is -1 as 16 bits, &HFFFF& is 65535,
// and &H10000 needs no suffix to be 65536. With a decimal & the limits are those of 32 signed
// bits, so -2147483648& passes and 2147483648& is a type mismatch.
const RealCase real_cases[] = {
    {"", 0.0, no_error},
    {" \t\n", 0.0, no_error},
    {"-", 0.0, no_error},
    {"..", 0.0, no_error},
    {"E5", 0.0, no_error},
    {"-0", 0.0, no_error},
    {"0E999", 0.0, no_error},
    {"0.1", 0.1, no_error},
    {"2.5E-1", 0.25, no_error},
    {"2.5e - 1", 0.25, no_error},
    {"1E", 1.0, no_error},
    {"-1.5D+2", -150.0, no_error},
    {".005", 0.005, no_error},
    {"1E400", 0.0, code::overflow},
    {"1E-400", 0.0, no_error},
    {"-1E-400", -0.0, no_error},
    {"1.797693134862315708D308", std::numeric_limits<double>::max(), no_error},
    {"1.797693134862315808D308", 0.0, code::overflow},
    {"4.9406564584124654D-324", std::numeric_limits<double>::denorm_min(), no_error},
    {"12345678901234567890", 12345678901234567800.0, no_error},
    // The order of the scaling products (10^k0 first, 10^(64 x k2) last) decides the last bit.
    {"598940838569544371E244", 0x1.858b869b2f1afp+869, no_error},
    {"777712641344102012E-283", 0x1.40fc445cf558ep-881, no_error},
    {"481768319725437180E250", 0x1.2ad2579886fb7p+889, no_error},
    {"0.00012345678901234567899", 0.000123456789012345678, no_error},
    {"1E99999999999", 0.0, code::overflow},
    {"&HFFFF", -1.0, no_error},
    {"&H10000", 65536.0, no_error},
    {"&HFFFF&", 65535.0, no_error},
    {"&HFFFFFFFF", -1.0, no_error},
    {"&H+FFFF", 65535.0, no_error},
    {"&O37777777777", -1.0, no_error},
    {"40000&", 40000.0, no_error},
    {"2147483647&", 2147483647.0, no_error},
    {"-2147483648&", -2147483648.0, no_error},
    {"2147483648&", 0.0, code::type_mismatch},
    {"4294967296&", 0.0, code::type_mismatch},
    {"18446744073709551621&", 0.0, code::type_mismatch},  // would wrap a 64-bit gathering to 5
    {"7#", 7.0, no_error},
    {"0.1!", 0.1, no_error},
    {"&HFFFFFFFF&", 0.0, code::type_mismatch},
};

TEST(NumericEntryTest, DoubleTargetsOnEachEngine) {
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    for (const RealCase& c : real_cases) {
      SCOPED_TRACE(::testing::Message() << "line \"" << c.line << "\"");
      const Outcome o = scan(c.line, TargetType::real);
      EXPECT_EQ(o.error, c.error);
      if (o.result && c.error == no_error) {
        // Comparing bits rather than doubles tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(o.result->real),
                  std::bit_cast<std::uint64_t>(c.value))
            << std::hexfloat << o.result->real;
      }
    }
  }
}

// Positions count from the start of the line, not from start, and include the closing zero byte:
// in "12   " that byte is at index 5, so position is 6. The position one scan returns can be the
// start of the next, as the two "1,2" rows show: the first ends at 2, the second begins there.
// Letters come back in upper case.
struct TerminatorCase {
  const char* line;
  std::size_t start;
  double value;
  std::uint8_t terminator;
  std::size_t position;  // just after the terminator
};
// clang-format off
const TerminatorCase terminator_cases[] = {
    {"1.5.3", 0, 1.5, '.', 4},
    {"..", 0, 0.0, 0, 3},  // no digit yet: the second point is taken
    {"12abc", 0, 12.0, 'A', 3},
    {"1,2", 0, 1.0, ',', 2},
    {"1,2", 2, 2.0, 0, 4},
    {"12   ", 0, 12.0, 0, 6},
    {"&H 10", 0, 0.0, '1', 4},
    {"&H10 %", 0, 16.0, '%', 6},
    {"&H1G", 0, 1.0, 'G', 4},
    {"  7 # ,", 0, 7.0, ',', 7},
    {"1e5x", 0, 1e5, 'X', 4},
    {"&HFFFFFFFF1", 0, -1.0, '1', 11},
};
// clang-format on

TEST(NumericEntryTest, TerminatorIsTheFirstNonBlankAfterTheNumber) {
  for (const TerminatorCase& c : terminator_cases) {
    SCOPED_TRACE(::testing::Message() << "line \"" << c.line << "\" from " << c.start);
    // Called directly rather than through scan(), as no row expects an error; one raised here
    // would fail the test. No engine is selected, so the current one is used.
    const console::ScanResult r = console::scan_value(bytes(c.line), c.start, TargetType::real);
    EXPECT_EQ(r.real, c.value);
    EXPECT_EQ(r.terminator, c.terminator);
    EXPECT_EQ(r.position, c.position);
  }
}

TEST(NumericEntryTest, ScansLeaveTheCallersFlags) {
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    fp::clear_flags();
    console::scan_value(bytes("0.1"), 0, TargetType::real);
    // 1E-320 is below the normal range of a double, so its conversion loses bits; that must leave
    // no flag behind either.
    console::scan_value(bytes("1E-320"), 0, TargetType::real);
    console::scan_value(bytes("2.5"), 0, TargetType::integer);
    EXPECT_EQ(fp::flags(), 0u);
    // Overflow has to reach the caller as a raised error alone, with the flags still zero
    // afterwards.
    EXPECT_EQ(scan("32767.5", TargetType::integer).error, code::overflow);
    EXPECT_EQ(scan("1E400", TargetType::real).error, code::overflow);
    EXPECT_EQ(fp::flags(), 0u);
    // A flag the caller has pending stays pending; the scan adds no fault of its own.
    fp::divide(fp::from_int16(1), fp::from_int16(0));
    EXPECT_EQ(scan("99999", TargetType::integer).error, code::overflow);
    EXPECT_EQ(fp::flags() & (fp::invalid | fp::overflow), 0u);
    EXPECT_NE(fp::flags() & fp::division_by_zero, 0u);
    // Drops the division flag set on purpose, so it does not outlast this engine's turn.
    fp::clear_flags();
  }
}

// --- Decimal numbers against an exact model of the scaling chain ---------------------------

// A random decimal number and the value the chain gives for it, worked out from the parts
// it was made of: the digits, where the point stands, the exponent.
struct Generated {
  std::string text;
  std::optional<double> value;  // none: too large
};
// The number is written as people type it: with or without a point (a point first leaves out
// the zero before it) and an exponent, and now and then a blank inside it.
Generated generate(std::mt19937_64& random) {
  // The draws share one generator, so adding, removing or reordering one changes the numbers that
  // follow, for the same seed.
  const bool negative = random() % 2;
  // Up to 24 digits, so that some numbers have more than the 18 significant digits the model
  // keeps.
  const int digit_count = 1 + static_cast<int>(random() % 24);
  const int leading_zeros = static_cast<int>(random() % 6);
  std::string digits(static_cast<std::size_t>(leading_zeros), '0');
  for (int i = 0; i < digit_count; ++i) digits += static_cast<char>('0' + random() % 10);
  const bool has_point = random() % 4 != 0;
  const int point_at =  // digits before it
      has_point ? static_cast<int>(random() % (digits.size() + 1))
                : static_cast<int>(digits.size());
  const bool has_exponent = random() % 3 != 0;
  // Ranges from -380 to 380, far enough to pass both ends of the double range.
  const int exponent = has_exponent ? static_cast<int>(random() % 761) - 380 : 0;

  Generated g;
  if (negative) g.text += '-';
  g.text += digits.substr(0, static_cast<std::size_t>(point_at));
  if (has_point) g.text += '.';
  g.text += digits.substr(static_cast<std::size_t>(point_at));
  // Done before the exponent is appended, so the blank may fall before the sign or just before the
  // E, but never inside the exponent.
  if (random() % 8 == 0) {
    const std::size_t at = random() % (g.text.size() + 1);
    g.text.insert(at, 1, random() % 2 ? ' ' : '\r');
  }
  if (has_exponent) {
    g.text += random() % 2 ? 'E' : 'd';
    g.text += std::to_string(exponent);
  }

  // All digits zero: the result is plain 0.0 even after a minus sign. Returning here also keeps m
  // nonzero below, where a zero would ask for a shift by 64.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    g.value = 0.0;
    return g;
  }
  // Takes 18 digits from the first nonzero one, padding with zeros on the right and dropping the
  // rest without rounding. The result lies from 10^17 to below 10^18, so it fits 64 bits.
  std::uint64_t m = 0;
  for (std::size_t i = first; i < first + 18; ++i)
    m = m * 10 + (i < digits.size() ? static_cast<std::uint64_t>(digits[i] - '0') : 0);
  // Makes the number m x 10^e. For 12.5E3 the digits are 125 and places is 2, so m is 125 followed
  // by 15 zeros, e is 2 + 3 - 18 = -13, and the product is 12500.
  const long long places = point_at - static_cast<long long>(first);
  // The limits do not alter the outcome: at 314 even the smallest m is too large for a double, and
  // at -346 even the largest rounds to zero.
  const long long e = std::clamp(places + exponent - 18, -346LL, 314LL);
  // Shifts the top bit of m into bit 63 and lowers the exponent to match, leaving the value
  // unchanged.
  const int lead = std::countl_zero(m);
  const Binary scaled = exact::model_scale({m << lead, -lead}, static_cast<int>(e));
  // The largest double: 53 one bits at the top of the significand. A scaled value equal to it or
  // above already counts as too large, before rounding to double. Comparing exponents first relies
  // on both significands having their top bit set.
  const Binary largest{0xFFFFFFFFFFFFF800ULL, 1023 - 63};
  if (scaled.exponent > largest.exponent ||
      (scaled.exponent == largest.exponent && scaled.significand >= largest.significand))
    return g;
  double v = exact::rounded_double(scaled);
  // Sets the sign bit after rounding, so a negative number that rounded to zero becomes -0.0.
  if (negative) v = std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) | 1ULL << 63);
  g.value = v;
  return g;
}

TEST(NumericEntryTest, DecimalNumbersFollowTheExactScalingChain) {
  // The fixed seed gives the same numbers on each run, and building them before the loop gives
  // each engine the same list.
  std::mt19937_64 random(77);
  std::vector<Generated> numbers;
  for (int i = 0; i < 20000; ++i) numbers.push_back(generate(random));
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    int too_large = 0;
    for (const Generated& g : numbers) {
      SCOPED_TRACE(g.text);
      const Outcome o = scan(g.text.c_str(), TargetType::real);
      if (!g.value) {
        EXPECT_EQ(o.error, code::overflow);
        ++too_large;
        continue;
      }
      // Stops the whole test, as the lines below read the result.
      ASSERT_TRUE(o.result.has_value()) << "error " << o.error;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(o.result->real),
                std::bit_cast<std::uint64_t>(*g.value))
          << std::hexfloat << o.result->real << " expected " << *g.value;
      // Zero means the scan took the whole text, inserted blank and exponent included.
      EXPECT_EQ(o.result->terminator, 0);
    }
    // These two bounds check the generator itself: some numbers must overflow, but fewer than
    // half, so that enough values are really compared.
    EXPECT_GT(too_large, 0);
    EXPECT_LT(too_large, static_cast<int>(numbers.size()) / 2);
  }
}

}  // namespace
