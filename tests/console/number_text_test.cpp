/*
 * Checks the decimal texts of 16-bit integers, singles and doubles, and the table of powers of ten
 * that serves their scaling. Fixed examples cover the formats, while bulk runs compare results
 * with references computed in big integers. For doubles there are two references: a model that
 * repeats the rounded scaling steps and must agree digit for digit, and an exact inequality that
 * may fail only next to a rounding boundary. Tests that loop over engines select one first and
 * then convert, since the selection is global state, as are the exception flags. Texts are read
 * from a shared area before the next conversion uses it.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "console/power_table.h"
#include "exact_arithmetic.h"
#include "fp/extended.h"

namespace {

using exact::Binary;
using exact::Natural;

// Skips the engines the host does not have; returns false for those.
bool select(fp::Engine engine) {
  // The selection outlasts the call, so a test that returns without selecting leaves the last
  // engine in force for whatever runs next.
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) return false;
  fp::select_engine(engine);
  return true;
}

// The table holds the positive exponents first, then the same steps negated. Each entry is
// compared with the true power in whole numbers, so no floating-point error of the test itself can
// hide a wrong last bit.
TEST(PowerTableTest, EntriesAreTheNearestExtendedValuesToTheExactPowers) {
  std::vector<int> expected_exponents;
  for (int sign : {1, -1}) {
    for (int k = 1; k <= 7; ++k) expected_exponents.push_back(sign * k);
    for (int k = 8; k <= 56; k += 8) expected_exponents.push_back(sign * k);
    for (int k = 64; k <= 320; k += 64) expected_exponents.push_back(sign * k);
  }
  // Fatal on mismatch, because the loop below indexes both sequences with the same i.
  ASSERT_EQ(console::power_table.size(), expected_exponents.size());
  for (std::size_t i = 0; i < console::power_table.size(); ++i) {
    const console::PowerOfTen& row = console::power_table[i];
    SCOPED_TRACE("10^" + std::to_string(row.exponent));
    EXPECT_EQ(row.exponent, expected_exponents[i]);
    // The half-unit bound below is meaningful only with the top bit set; a shifted-down
    // significand would have a larger unit and pass with a looser tolerance.
    ASSERT_NE(row.value.significand >> 63, 0u) << "not normalised";
    EXPECT_EQ(row.value.sign_exponent >> 15, 0);
    // value = s x 2^q; nearest means |value - 10^k| < 2^q / 2 (no power of ten is a tie).
    const Binary b = exact::binary(row.value);
    const int k = row.exponent;
    // Both sides are multiplied by 2^shift2 x 10^shift10 so that every exponent becomes
    // non-negative. The smallest power of two is the half unit, 2^(q-1), hence 1 - q. For k = -1
    // the nearest value is 0xCCCCCCCCCCCCCCCD x 2^-67: shift2 is 68 and shift10 is 1, the scaled
    // value is 2^68 + 4, the power 2^68 and the half unit 10, so the difference of 4 passes.
    const int shift2 = std::max(0, 1 - b.exponent);
    const int shift10 = std::max(0, -k);
    const Natural value = exact::scaled(Natural(b.significand), b.exponent, 0, shift2, shift10);
    const Natural power = exact::scaled(Natural(1), 0, k, shift2, shift10);
    const Natural half_unit = exact::scaled(Natural(1), b.exponent - 1, 0, shift2, shift10);
    EXPECT_LT(exact::abs_difference(value, power), half_unit);
    // 10^k = 5^k x 2^k is exact when 5^k fits in 64 bits. 5^24 does, but 5^32 needs 75 bits, and a
    // negative power has no finite binary expansion.
    const bool exact_power = k > 0 && (k <= 8 || k == 16 || k == 24);
    EXPECT_EQ(value == power, exact_power);
  }
  // Seven, seven and five positive entries fill indices 0 to 18, so 10^-1 is at 19. A change to
  // the steps of the table moves this index.
  EXPECT_EQ(console::one_tenth, console::power_table[19].value);
  EXPECT_EQ(console::power_table[19].exponent, -1);
}

// The alternative held by the variant picks the conversion, so the suffix on a literal matters:
// 1.0f and 1.0 are different cases.
struct TextCase {
  std::variant<std::int16_t, float, double> value;
  const char* text;
};

// Lets the table state NaNs exactly, since sign and payload choose the text: 0xFFF8000000000000
// gives -1.#IND, while a negative NaN with other payload bits gives -1.#NAN.
double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The first character is the sign position, blank or minus. Singles show up to 7 digits and an E
// exponent, doubles up to 16 and a D. In these rows a small value stays in fixed form while its
// digits end within that many decimals: 0.0000001f is written out, but 0.00000015f would need
// eight decimals and becomes 1.5E-07.
const TextCase worked_examples[] = {
    {std::int16_t{0}, " 0"},
    {std::int16_t{1}, " 1"},
    {std::int16_t{-2}, "-2"},
    {std::int16_t{32767}, " 32767"},
    {std::int16_t{-32768}, "-32768"},
    {1.0f, " 1"},
    {10.0f, " 10"},
    {0.5f, " .5"},
    {-0.25f, "-.25"},
    {1.0f / 3.0f, " .3333333"},
    {2.0f / 3.0f, " .6666667"},
    {3.1415927f, " 3.141593"},
    {-1234.5f, "-1234.5"},
    {1000000.0f, " 1000000"},
    {1000000.5f, " 1000001"},
    {10000000.0f, " 1E+07"},
    {16777215.0f, " 1.677722E+07"},
    {123456789.0f, " 1.234568E+08"},
    {99999997952.0f, " 1E+11"},
    {0.1f, " .1"},
    {0.00001f, " .00001"},
    {0.0000001f, " .0000001"},
    {0.00000015f, " 1.5E-07"},
    {0.00000001f, " 1E-08"},
    {0x1p-149f, " 1.401298E-45"},
    {-0.0f, " 0"},
    {1.0, " 1"},
    {4.0 / 3.0, " 1.333333333333333"},
    {0.1, " .1"},
    {0.1 + 0.2, " .3"},
    {-2.5, "-2.5"},
    {1.0 / 7.0, " .1428571428571428"},
    {123.456, " 123.456"},
    {1e15, " 1000000000000000"},
    {1e16, " 1D+16"},
    {1e17, " 1D+17"},
    {12345678901234567.0, " 1.234567890123457D+16"},
    {0.001, " .001"},
    {1e-16, " .0000000000000001"},
    {1e-17, " 1D-17"},
    {1.5e-16, " 1.5D-16"},
    {1e-20, " 9.999999999999999D-21"},
    {1e100, " 1D+100"},
    {std::numeric_limits<double>::max(), " 1.797693134862316D+308"},
    {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
    {0x1p-24, " 5.960464477539062D-08"},
    {0x1.fffffffffffffp-1, " .9999999999999999"},
    {-0.0, " 0"},
    // Right at a rounding boundary of the 16th digit: the order of the scaling products
    // (10^k0 first, 10^(64 x k2) last) decides the last digit.
    {0x1.1b928e263fe21p+632, " 1.974155590458372D+190"},
    {0x1.0a8054be8bdbep-788, " 6.394738242475644D-238"},
    {-0x1.36b0107ffe657p-259, "-1.310132711077151D-78"},
    // Values that are not finite, by their bits.
    {std::numeric_limits<double>::infinity(), " 1.#INF"},
    {-std::numeric_limits<double>::infinity(), "-1.#INF"},
    {from_bits(0x7FF8000000000000), " 1.#NAN"},
    {from_bits(0xFFF8000000000000), "-1.#IND"},
    {from_bits(0xFFFC000000000000), "-1.#NAN"},
    {from_bits(0xFFF0000000000001), "-1.#NAN"},
    {from_bits(0x7FF0000000000001), " 1.#NAN"},
    {-std::numeric_limits<float>::infinity(), "-1.#INF"},
    {std::bit_cast<float>(0xFFC00000u), "-1.#IND"},
    {std::bit_cast<float>(0x7FA00000u), " 1.#NAN"},
};

// Returns an owning string because the area is local and is gone when the function returns.
std::string text_of(const TextCase& c) {
  console::NumberTextArea area;
  return std::visit(
      [&](auto v) -> std::string {
        // v is taken by value, so decltype(v) is the plain type. With a reference parameter
        // neither comparison would match and every case would go to double_text.
        if constexpr (std::is_same_v<decltype(v), std::int16_t>)
          return std::string(console::integer_text(area, v));
        else if constexpr (std::is_same_v<decltype(v), float>)
          return std::string(console::single_text(area, v));
        else
          return std::string(console::double_text(area, v));
      },
      c.value);
}

TEST(NumberTextTest, WorkedExamplesOnEachEngine) {
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    for (const TextCase& c : worked_examples) EXPECT_EQ(text_of(c), c.text);
  }
}

TEST(NumberTextTest, ConversionsLeaveTheCallersFlags) {
  console::NumberTextArea area;
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    fp::clear_flags();
    // Neither 1/3 nor 0.1f has a finite number of binary digits, so shortening them to text takes
    // inexact steps whose flags must not reach the caller.
    console::double_text(area, 1.0 / 3.0);
    console::single_text(area, 0.1f);
    EXPECT_EQ(fp::flags(), 0u);
    // A flag the caller has pending stays pending.
    fp::divide(fp::from_int16(1), fp::from_int16(0));
    ASSERT_NE(fp::flags() & fp::division_by_zero, 0u);
    console::double_text(area, 1.0 / 3.0);
    EXPECT_NE(fp::flags() & fp::division_by_zero, 0u);
    // Keeps the deliberately raised flag from outliving this pass.
    fp::clear_flags();
  }
}

TEST(NumberTextTest, IntegerTextIsTheSignPositionAndTheDecimalDigits) {
  console::NumberTextArea area;
  // An int counter can pass 32767 and end the loop, and it can hold the negation of -32768.
  for (int v = -32768; v <= 32767; ++v) {
    std::string expected(1, v < 0 ? '-' : ' ');
    expected += std::to_string(v < 0 ? -v : v);
    ASSERT_EQ(console::integer_text(area, static_cast<std::int16_t>(v)), expected);
  }
}

// Whole singles up to 7 digits take single_text's short way: the same texts as the
// conversion of their digits, and the singles around them (fractions, larger whole numbers,
// zero, tiny values) still take the conversion.
TEST(NumberTextTest, WholeSinglesMatchTheConversionOfTheirDigits) {
  console::NumberTextArea area;
  std::vector<float> values;
  for (int k = 0; k <= 100000; ++k) values.push_back(static_cast<float>(k));
  for (int k = 100000; k <= 10000100; k += 997) values.push_back(static_cast<float>(k));
  for (float v : {9999999.0f, 10000000.0f, 8388607.0f, 8388608.0f, 8388609.0f, 16777215.0f,
                  16777216.0f, 0x1p-149f, 0.5f, 1.5f, 2.0e9f})
    values.push_back(v);
  // The size is fixed before the loop because the loop appends to the same vector; indices stay
  // valid when it reallocates, where iterators would not.
  const std::size_t whole = values.size();
  for (std::size_t i = 0; i < whole; ++i) {
    // Below 2^23 the neighbours of a whole single have a fraction, as 8388607 has 8388606.5. From
    // 2^23 upwards they are whole too, so both kinds of input are met.
    values.push_back(std::nextafter(values[i], 0.0f));
    values.push_back(std::nextafter(values[i], 1e30f));
  }
  // Negation also adds -0.0, which equals zero in comparisons but carries a sign bit.
  for (std::size_t i = 0, n = values.size(); i < n; ++i) values.push_back(-values[i]);
  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    for (const float v : values) {
      // Copied into a string because the next call works in the same area.
      const std::string reference(console::detail::single_text_by_digits(area, v));
      const std::string_view text = console::single_text(area, v);
      ASSERT_EQ(text, reference) << std::hexfloat << v;
      ASSERT_EQ(text.data()[text.size()], ' ');
    }
  }
}

// A print item takes the text with the blank that follows it in the text area.
TEST(NumberTextTest, TextIsFollowedByABlank) {
  console::NumberTextArea area;
  for (const TextCase& c : worked_examples) {
    // Kept as a view, since a copy would lose the character after the text. No engine is selected
    // here, so the one in force is used.
    std::string_view text = std::visit(
        [&](auto v) {
          if constexpr (std::is_same_v<decltype(v), std::int16_t>)
            return console::integer_text(area, v);
          else if constexpr (std::is_same_v<decltype(v), float>)
            return console::single_text(area, v);
          else
            return console::double_text(area, v);
        },
        c.value);
    EXPECT_EQ(text.data()[text.size()], ' ') << c.text;
  }
}

// --- Double text against exact arithmetic -------------------------------------------------

// The widening of a finite nonzero double, by its bits.
Binary widened(double v) {
  // Gives v = significand x 2^exponent with bit 63 of the significand set. The sign is dropped,
  // and v must not be zero, as there would be no leading bit to shift up. 1.0 becomes 2^63 x
  // 2^-63.
  const auto bits = std::bit_cast<std::uint64_t>(v) & ~(1ULL << 63);
  const int field = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((1ULL << 52) - 1);
  // Subnormals have no implicit bit and share the exponent of the smallest normals. The smallest,
  // m = 1, is shifted by 63 and ends with exponent -1137.
  int q = -1074;
  if (field != 0) {
    m |= 1ULL << 52;
    q = field - 1075;
  }
  const int lead = std::countl_zero(m);
  return {m << lead, q - lead};
}

// The digits and point of the conversion, modelled with the test's own rounding: the 16
// digits as an integer, trailing zeros kept.
struct ModelDigits {
  // The value is 0.digits x 10^point, so 1.0 is digits 1000000000000000 with point 1.
  std::uint64_t digits;
  int point;
};
ModelDigits model_digits(double v) {
  Binary x = widened(v);
  const std::int64_t e = x.exponent + 63 + 16383;
  const auto b = static_cast<std::int64_t>(x.significand >> 56);
  // Estimates the decimal point from the biased exponent and the top significand byte, with
  // log10(2) as about 19728.3 / 65536. It may come out one too low but not too high, because the
  // step below only raises it. For 1.0, e is 16383 and b is 128, giving 65519 / 65536, so the
  // estimate is 0 and the correction makes it 1.
  int point = static_cast<int>(std::floor(
      (19728.0 * e + 77.0 * std::floor(e / 256.0) + 154.0 * b - 4931.0 * 65536 - 4852) / 65536.0));
  Binary y = exact::model_scale(x, -point);
  // This is 1 - 922 x 2^-64, the smallest fraction that the bias would carry to 1 and so to a
  // seventeenth digit.
  const Binary threshold{0xFFFFFFFFFFFFFC66ULL, -64};
  if (y.exponent > threshold.exponent ||
      (y.exponent == threshold.exponent && y.significand >= threshold.significand)) {
    ++point;
    y = exact::rounded_product(y, exact::binary(console::one_tenth));
  }
  // 72-bit fraction plus the bias; the 16 digits are floor(F x 10^16 / 2^72).
  const int shift = y.exponent + 72;
  // The bias is 922 x 2^-64, about 0.4998 of a unit in the sixteenth digit, so an exact half is
  // rounded down. The shift is not negative because y is at least about a tenth, which puts its
  // exponent at -67 or above.
  const Natural fraction = (Natural(y.significand) << shift) + Natural(922 << 8);
  const Natural digits = fraction * Natural(10000000000000000ULL) >> 72;
  return {digits.low64(), point};
}

// Restores the trailing zeros that the conversion drops, so that "15" becomes 1500000000000000 and
// compares with the model as an integer.
std::uint64_t padded_digits(std::string_view digits) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < 16; ++i) k = k * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  return k;
}

// Checks k <= (v / 10^P + 922 x 2^-64) x 10^16 < k + 1 exactly. When it fails, near_bound
// tells whether the exact value lies within 2^-9 of a unit of k or k + 1.
bool exact_bias_rule_holds(double v, std::uint64_t k, int point, bool& near_bound) {
  const Binary x = widened(v);
  const std::uint64_t m = x.significand;
  const int q = x.exponent;
  // Makes the powers 2^q, 2^-64 and 2^-9 whole after scaling; shift10 does the same for 10^(16 -
  // point).
  const int shift2 = std::max(64, -q) + 9;
  const int shift10 = std::max(0, point - 16);
  const Natural a = exact::scaled(Natural(m), q, 16 - point, shift2, shift10) +
                    exact::scaled(Natural(922), -64, 16, shift2, shift10);
  const Natural low = exact::scaled(Natural(k), 0, 0, shift2, shift10);
  const Natural high = exact::scaled(Natural(k + 1), 0, 0, shift2, shift10);
  if (low <= a && a < high) return true;
  // Within 2^-9 of a unit of the boundary: the rounding of the scaling products decides.
  const Natural band = exact::scaled(Natural(1), -9, 0, shift2, shift10);
  near_bound = exact::abs_difference(a, low) < band || exact::abs_difference(a, high) < band;
  return false;
}

TEST(NumberTextTest, DoubleDigitsAreTheExactValueRoundedByTheBias) {
  console::NumberTextArea area;
  std::mt19937_64 random(20240611);
  std::vector<double> values;
  for (int i = 0; i < 4000; ++i) {
    const std::uint64_t bits = random();
    // Drops infinities, NaNs and both zeros, which have no digits to compare.
    if (((bits >> 52) & 0x7FF) == 0x7FF || (bits << 1) == 0) continue;
    values.push_back(from_bits(bits));
  }
  // A random exponent field is zero only once in 2048 draws, so subnormals are added on purpose.
  for (int i = 0; i < 200; ++i) values.push_back(from_bits(random() & ((1ULL << 52) - 1)));
  // Around the powers of ten, where the estimate and the correction decide.
  for (int k = -323; k <= 308; k += 3) {
    const double p = std::pow(10.0, k);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0));
    values.push_back(std::nextafter(p, std::numeric_limits<double>::infinity()));
  }
  // Values whose exact digits sit at the rounding boundary.
  for (double v : {0x1.1b928e263fe21p+632, 0x1.0a8054be8bdbep-788, 0x1.36b0107ffe657p-259,
                   0x1.0456bbd53141bp+592})
    values.push_back(v);
  // Exact halves beyond the 16th digit and their neighbours.
  for (double v : {0x1p-24, 0x1p-44, 9007199254740993.0 * 2, 0x1p60}) {
    values.push_back(v);
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, std::numeric_limits<double>::infinity()));
  }

  for (fp::Engine engine : exact::engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(exact::engine_name(engine));
    int near_bound_cases = 0;
    for (double v : values) {
      const console::DecimalDigits d = console::decimal_digits(area, v);
      SCOPED_TRACE(::testing::Message()
                   << std::hexfloat << v << " gave " << d.digits << " P " << d.point);
      ASSERT_GE(d.digits.size(), 1u);
      ASSERT_LE(d.digits.size(), 16u);
      ASSERT_NE(d.digits.front(), '0');
      ASSERT_NE(d.digits.back(), '0');
      const std::uint64_t k = padded_digits(d.digits);
      // The digits carry no sign, so negative inputs are compared through their magnitude. The
      // model does not depend on the engine, which holds all engines to the same digits.
      const ModelDigits model = model_digits(std::fabs(v));
      EXPECT_EQ(k, model.digits);
      EXPECT_EQ(d.point, model.point);
      ASSERT_GE(k, 1000000000000000u);
      bool near_bound = false;
      if (!exact_bias_rule_holds(std::fabs(v), k, d.point, near_bound)) {
        EXPECT_TRUE(near_bound) << "digits off by more than the rounding of the scaling";
        ++near_bound_cases;
      }
      // The longest form is a sign, 16 digits, a point and a four-character exponent after the D,
      // which makes 23. This call comes last because it reuses the area d was produced in.
      EXPECT_LE(console::double_text(area, v).size(), 23u);
    }
    // The rounded products move the result only right at a rounding boundary.
    EXPECT_LT(near_bound_cases, static_cast<int>(values.size()) / 100);
    std::printf("[%s] %zu values, %d decided by the rounding of the scaling products\n",
                exact::engine_name(engine), values.size(), near_bound_cases);
  }
}

}  // namespace
