// Boundary cases of every operation as bit patterns, run on each engine the host has: the
// software engine must give these bits and flags everywhere, the coprocessor confirms them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fp/extended.h"

namespace {

using fp::Extended;

// Takes the sign and exponent word first, the order in which hex prints a value, while Extended
// itself is initialised with the significand first.
constexpr Extended ext(std::uint16_t se, std::uint64_t sig) { return Extended{sig, se}; }

// The extended format stores the leading 1 of the significand explicitly in bit 63, so this bit
// alone is the significand 1.0.
constexpr std::uint64_t top = 0x8000000000000000ull;
// The exponent bias is 3FFFh, so this exponent field stands for 2^0.
constexpr Extended one = ext(0x3FFF, top);
constexpr Extended plus_zero = ext(0, 0);
constexpr Extended minus_zero = ext(0x8000, 0);
constexpr Extended infinity = ext(0x7FFF, top);
// The negative quiet NaN that an invalid operation delivers when no operand is a NaN to pass on.
constexpr Extended indefinite = ext(0xFFFF, 0xC000000000000000ull);
constexpr Extended quiet_a = ext(0x7FFF, 0xC000000000000001ull);
constexpr Extended quiet_b = ext(0x7FFF, 0xC000000000000002ull);
// Bit 62 clear with a nonzero rest makes the NaN signalling. Setting that bit gives exactly
// quiet_b, which is how the cases recognise the quieted operand.
constexpr Extended signalling_b = ext(0x7FFF, 0x8000000000000002ull);
constexpr Extended min_normal = ext(0x0001, top);
constexpr Extended max_finite = ext(0x7FFE, ~0ull);
// A nonzero exponent with bit 63 clear. The cases expect such an operand to be refused as invalid,
// even beside a quiet NaN.
constexpr Extended unnormal = ext(0x3FFF, 0x4000000000000000ull);

std::vector<fp::Engine> engines() {
  std::vector<fp::Engine> list{fp::Engine::software};
  // Without this check the coprocessor entry would fall back to the software engine, and the cases
  // would run twice with the second run reported under the wrong name.
  if (fp::coprocessor_available()) list.push_back(fp::Engine::coprocessor);
  return list;
}

std::string engine_name(fp::Engine e) {
  return e == fp::Engine::software ? "software" : "coprocessor";
}

// Results are compared as this text, so that NaN payloads and the sign of zero count and a failure
// prints the bit pattern.
std::string hex(Extended v) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", v.sign_exponent,
                static_cast<unsigned long long>(v.significand));
  return text;
}

enum class Op { add, subtract, multiply, divide };

struct ArithmeticCase {
  const char* name;
  Op op;
  Extended a, b, result;
  // The whole set of flags expected, compared for equality: a surplus flag fails a case just as a
  // missing one does.
  fp::Flags flags;
};

// The ulp of one is 2^-63, so exponent 3FBFh, 2^-64, is half of it: added to one it ties back to
// the even significand, added to top | 1 it ties up to top | 2. Below one the spacing halves, so
// just over 2^-65 already rounds down. For tininess, (1 + 2^-63)(1 - 2^-63) is 1 - 2^-126, which
// rounds to 1 at 64 bits, so min_normal times it is no underflow; 1 - 2^-64 fits in 64 bits, stays
// below min_normal and does underflow.
const ArithmeticCase arithmetic_cases[] = {
    {"one plus one", Op::add, one, one, ext(0x4000, top), 0},
    {"x minus x is plus zero", Op::subtract, one, one, plus_zero, 0},
    {"minus zero plus minus zero", Op::add, minus_zero, minus_zero, minus_zero, 0},
    {"minus zero minus plus zero", Op::subtract, minus_zero, plus_zero, minus_zero, 0},
    {"one plus half an ulp ties to even", Op::add, one, ext(0x3FBF, top), one, fp::inexact},
    {"odd plus half an ulp ties up", Op::add, ext(0x3FFF, top | 1), ext(0x3FBF, top),
     ext(0x3FFF, top | 2), fp::inexact},
    {"cancellation leaves the low bit", Op::subtract, ext(0x3FFF, top | 1), one, ext(0x3FC0, top),
     0},
    {"one minus a far smaller value rounds back to one", Op::subtract, one, ext(0x0001, top), one,
     fp::inexact},
    {"one minus just over a quarter ulp rounds down", Op::subtract, one, ext(0x3FBE, top | 1),
     ext(0x3FFE, ~0ull), fp::inexact},
    {"denormal plus denormal reaches the normal range", Op::add, ext(0, 0x4000000000000000ull),
     ext(0, 0x4000000000000000ull), min_normal, 0},
    {"pseudo-denormal is read as exponent 1", Op::add, ext(0, top), plus_zero, min_normal, 0},
    {"infinity minus infinity", Op::subtract, infinity, infinity, indefinite, fp::invalid},
    {"largest plus largest overflows", Op::add, max_finite, max_finite, infinity,
     fp::overflow | fp::inexact},
    {"exact denormal product raises nothing", Op::multiply, ext(0x3FFE, top), min_normal,
     ext(0, 0x4000000000000000ull), 0},
    {"inexact denormal product underflows", Op::multiply, ext(0x3FFE, ~0ull), min_normal,
     min_normal, fp::underflow | fp::inexact},
    {"tininess is judged after rounding", Op::multiply, ext(0x0001, top | 1), ext(0x3FFE, ~1ull),
     min_normal, fp::inexact},
    {"product far below the denormals", Op::multiply, ext(0x0001, top), ext(0x0001, top), plus_zero,
     fp::underflow | fp::inexact},
    {"zero times infinity", Op::multiply, plus_zero, infinity, indefinite, fp::invalid},
    {"minus zero times one", Op::multiply, minus_zero, one, minus_zero, 0},
    {"one over zero", Op::divide, one, plus_zero, infinity, fp::division_by_zero},
    {"one over minus zero", Op::divide, one, minus_zero, ext(0xFFFF, top), fp::division_by_zero},
    {"zero over zero is invalid alone", Op::divide, plus_zero, plus_zero, indefinite, fp::invalid},
    {"infinity over infinity", Op::divide, infinity, infinity, indefinite, fp::invalid},
    {"one third", Op::divide, one, ext(0x4000, 0xC000000000000000ull),
     ext(0x3FFD, 0xAAAAAAAAAAAAAAABull), fp::inexact},
    {"quotient overflows", Op::divide, max_finite, ext(0x3FFE, top), infinity,
     fp::overflow | fp::inexact},
    {"larger quiet NaN significand wins", Op::add, quiet_a, quiet_b, quiet_b, 0},
    {"quiet NaN wins over a signalling one", Op::add, signalling_b, quiet_a, quiet_a, fp::invalid},
    {"signalling NaN becomes quiet", Op::multiply, signalling_b, one, quiet_b, fp::invalid},
    {"equal NaN significands: the positive one", Op::subtract, ext(0xFFFF, quiet_a.significand),
     quiet_a, quiet_a, 0},
    {"NaN keeps its sign through a subtraction", Op::subtract, one,
     ext(0xFFFF, quiet_a.significand), ext(0xFFFF, quiet_a.significand), 0},
    {"NaN over zero", Op::divide, quiet_a, plus_zero, quiet_a, 0},
    {"unnormal operand is invalid", Op::add, unnormal, quiet_a, indefinite, fp::invalid},
    {"pseudo-infinity operand is invalid", Op::multiply, ext(0x7FFF, 0), one, indefinite,
     fp::invalid},
};

Extended run(Op op, Extended a, Extended b) {
  switch (op) {
    case Op::add: return fp::add(a, b);
    case Op::subtract: return fp::subtract(a, b);
    case Op::multiply: return fp::multiply(a, b);
    case Op::divide: return fp::divide(a, b);
  }
  // Reached only with a value that is no enumerator; it keeps control from running off the end of
  // a function that returns a value.
  return {};
}

TEST(ExtendedArithmetic, BoundaryCasesGiveTheKnownBitsAndFlags) {
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    for (const ArithmeticCase& c : arithmetic_cases) {
      // The flags accumulate over operations, so each case has to start from none or it would
      // inherit those of the case before.
      fp::clear_flags();
      const Extended r = run(c.op, c.a, c.b);
      EXPECT_EQ(hex(r), hex(c.result)) << engine_name(engine) << ": " << c.name;
      EXPECT_EQ(fp::flags(), c.flags) << engine_name(engine) << ": " << c.name;
    }
  }
}

// One extended value with its two independent roundings. The expected results are bit patterns,
// since a NaN compares unequal to itself and the two zeros compare equal.
struct StoreCase {
  const char* name;
  Extended value;
  std::uint64_t as_double;
  fp::Flags double_flags;
  std::uint32_t as_single;
  fp::Flags single_flags;
};

// A double keeps 53 of the 64 significand bits, so 400h is half of its last place, 800h: alone it
// ties to even, and 401h rounds up. A single drops 40 bits and loses both. Exponent 3C00h is
// 2^-1023: with ~0 << 8 the value is 2^-1022 * (1 - 2^-56), which rounds to 2^-1022 at 53 bits and
// is not tiny; with ~0 << 11 it is 2^-1022 * (1 - 2^-53), which fits in 53 bits, so it is tiny and
// underflows although the stored result is the same.
const StoreCase store_cases[] = {
    {"one", one, 0x3FF0000000000000ull, 0, 0x3F800000u, 0},
    {"minus zero", minus_zero, 0x8000000000000000ull, 0, 0x80000000u, 0},
    {"a tie rounds to even", ext(0x3FFF, top | 0x400), 0x3FF0000000000000ull, fp::inexact,
     0x3F800000u, fp::inexact},
    {"past a tie rounds up", ext(0x3FFF, top | 0x401), 0x3FF0000000000001ull, fp::inexact,
     0x3F800000u, fp::inexact},
    {"rounds up to the smallest double, not tiny after rounding", ext(0x3C00, ~0ull << 8),
     0x0010000000000000ull, fp::inexact, 0, fp::underflow | fp::inexact},
    {"tiny after rounding, rounded into the normals", ext(0x3C00, ~0ull << 11),
     0x0010000000000000ull, fp::underflow | fp::inexact, 0, fp::underflow | fp::inexact},
    {"exact double denormal", ext(0x3BCD, top), 0x0000000000000001ull, 0, 0,
     fp::underflow | fp::inexact},
    {"half the smallest denormal rounds to zero", ext(0x3BCC, top), 0, fp::underflow | fp::inexact,
     0, fp::underflow | fp::inexact},
    {"single's smallest normal, rounded up", ext(0x3F80, 0xFFFFFF8000000000ull),
     0x380FFFFFF0000000ull, 0, 0x00800000u, fp::inexact},
    {"beyond the double range", ext(0x43FE, ~0ull << 10), 0x7FF0000000000000ull,
     fp::overflow | fp::inexact, 0x7F800000u, fp::overflow | fp::inexact},
    {"just inside the single range", ext(0x407E, 0xFFFFFF0000000000ull), 0x47EFFFFFE0000000ull, 0,
     0x7F7FFFFFu, 0},
    {"infinity", ext(0xFFFF, top), 0xFFF0000000000000ull, 0, 0xFF800000u, 0},
    {"quiet NaN keeps the top of its payload", ext(0x7FFF, ~0ull), 0x7FFFFFFFFFFFFFFFull, 0,
     0x7FFFFFFFu, 0},
    {"signalling NaN is stored quiet", signalling_b, 0x7FF8000000000000ull, fp::invalid,
     0x7FC00000u, fp::invalid},
    {"unnormal stores the indefinite", unnormal, 0xFFF8000000000000ull, fp::invalid, 0xFFC00000u,
     fp::invalid},
};

TEST(ExtendedStore, RoundsOnceToDoubleAndSingle) {
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    for (const StoreCase& c : store_cases) {
      fp::clear_flags();
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fp::to_double(c.value)), c.as_double)
          << engine_name(engine) << ": " << c.name;
      EXPECT_EQ(fp::flags(), c.double_flags) << engine_name(engine) << ": " << c.name;
      // Cleared again, so that the flags of the store to double do not show up in those of the
      // store to single.
      fp::clear_flags();
      EXPECT_EQ(std::bit_cast<std::uint32_t>(fp::to_single(c.value)), c.as_single)
          << engine_name(engine) << ": " << c.name;
      EXPECT_EQ(fp::flags(), c.single_flags) << engine_name(engine) << ": " << c.name;
    }
  }
}

struct IntegerCase {
  const char* name;
  Extended value;
  std::int16_t result;
  fp::Flags flags;
};

const IntegerCase integer_cases[] = {
    {"one half ties to zero", ext(0x3FFE, top), 0, fp::inexact},
    {"one and a half ties to two", ext(0x3FFF, 0xC000000000000000ull), 2, fp::inexact},
    {"minus 32768", ext(0xC00E, top), -32768, 0},
    {"minus 32768.5 ties to even, inside", ext(0xC00E, 0x8000800000000000ull), -32768, fp::inexact},
    {"32767.5 rounds out of range", ext(0x400D, 0xFFFF000000000000ull), -32768, fp::invalid},
    {"minus 32769", ext(0xC00E, 0x8001000000000000ull), -32768, fp::invalid},
    {"a denormal", ext(0, 1), 0, fp::inexact},
    {"minus zero", minus_zero, 0, 0},
    {"infinity", infinity, -32768, fp::invalid},
    {"quiet NaN", quiet_a, -32768, fp::invalid},
};

TEST(ExtendedStore, RoundsToInt16AsFist) {
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    for (const IntegerCase& c : integer_cases) {
      fp::clear_flags();
      EXPECT_EQ(fp::to_int16(c.value), c.result) << engine_name(engine) << ": " << c.name;
      EXPECT_EQ(fp::flags(), c.flags) << engine_name(engine) << ": " << c.name;
    }
  }
}

TEST(ExtendedWidening, IsExactAndQuietsSignallingNaNs) {
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    const std::string name = engine_name(engine);
    fp::clear_flags();
    // The smallest double denormal is a normal number here, because the extended exponent reaches
    // much further down: 3FFFh - 1074 is 3BCDh.
    EXPECT_EQ(hex(fp::from_double(0x1p-1074)), hex(ext(0x3BCD, top))) << name;
    EXPECT_EQ(hex(fp::from_double(-0.0)), hex(minus_zero)) << name;
    EXPECT_EQ(hex(fp::from_single(0x1p-149f)), hex(ext(0x3F6A, top))) << name;
    EXPECT_EQ(hex(fp::from_int16(-32768)), hex(ext(0xC00E, top))) << name;
    EXPECT_EQ(hex(fp::from_int64(INT64_MIN)), hex(ext(0xC03E, top))) << name;
    EXPECT_EQ(hex(fp::from_int64(0)), hex(plus_zero)) << name;
    // Covers all the conversions since the flags were cleared: widening loses no bits, so none of
    // them may raise anything.
    EXPECT_EQ(fp::flags(), 0u) << name;
    // The 52 fraction bits of a double move up by 11 places into the 63 of the extended format, so
    // payload 1 becomes 800h. Bit 63 is the explicit leading 1, and bit 62 is set by the quieting.
    // The argument is built from its bits because it is a signalling NaN.
    EXPECT_EQ(hex(fp::from_double(std::bit_cast<double>(0x7FF0000000000001ull))),
              hex(ext(0x7FFF, 0xC000000000000800ull)))
        << name;
    EXPECT_EQ(fp::flags(), fp::invalid) << name;
  }
}

TEST(ExtendedCompare, OrdersAsFcom) {
  struct Row {
    Extended a, b;
    fp::Ordering result;
    fp::Flags flags;
  };
  // Equality goes by value and not by bits: the two zeros are equal, and so are exponent fields 0
  // and 1 when bit 63 is set. Between negative numbers the larger significand is the smaller
  // value. Even a quiet NaN raises invalid here, unlike in the arithmetic cases.
  const Row rows[] = {
      {plus_zero, minus_zero, fp::Ordering::equal, 0},
      {ext(0, top), min_normal, fp::Ordering::equal, 0},  // pseudo-denormal
      {ext(0x8000, 1), plus_zero, fp::Ordering::less, 0},
      {ext(0xBFFF, top), ext(0xBFFF, top | 1), fp::Ordering::greater, 0},
      {infinity, max_finite, fp::Ordering::greater, 0},
      {one, quiet_a, fp::Ordering::unordered, fp::invalid},
      {unnormal, one, fp::Ordering::unordered, fp::invalid},
  };
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    for (const Row& row : rows) {
      fp::clear_flags();
      EXPECT_EQ(fp::compare(row.a, row.b), row.result)
          << engine_name(engine) << ": " << hex(row.a) << " vs " << hex(row.b);
      EXPECT_EQ(fp::flags(), row.flags) << engine_name(engine) << ": " << hex(row.a);
    }
  }
}

TEST(ExtendedFlags, AreStickyUntilCleared) {
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    fp::clear_flags();
    fp::divide(one, plus_zero);
    // An exact sum raises nothing, and it must not wipe out the division by zero recorded before
    // it.
    fp::add(one, one);
    // One third is inexact, which has to be added to the flag already standing rather than replace
    // it.
    fp::divide(one, ext(0x4000, 0xC000000000000000ull));
    EXPECT_EQ(fp::flags(), fp::division_by_zero | fp::inexact) << engine_name(engine);
    fp::clear_flags();
    EXPECT_EQ(fp::flags(), 0u) << engine_name(engine);
  }
}

TEST(ExtendedEngine, FallsBackToSoftwareWithoutCoprocessor) {
  // Asked for whether or not the host has a coprocessor; the request must then leave a usable
  // engine selected.
  fp::select_engine(fp::Engine::coprocessor);
  EXPECT_EQ(fp::selected_engine(),
            fp::coprocessor_available() ? fp::Engine::coprocessor : fp::Engine::software);
  // The choice outlasts the test, so the software engine is what later code in this process finds
  // selected.
  fp::select_engine(fp::Engine::software);
  EXPECT_EQ(fp::selected_engine(), fp::Engine::software);
}

}  // namespace
