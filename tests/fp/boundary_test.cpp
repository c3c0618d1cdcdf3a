// Boundary cases of every operation, as bit patterns, run on each engine that the host has.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/extended.h"

namespace {

using fp::Extended;

constexpr Extended ext(std::uint16_t se, std::uint64_t sig) { return Extended{sig, se}; }

std::vector<fp::Engine> engines() {
  std::vector<fp::Engine> list{fp::Engine::software};
  if (fp::coprocessor_available()) list.push_back(fp::Engine::coprocessor);
  return list;
}

std::string engine_name(fp::Engine e) {
  return e == fp::Engine::software ? "software" : "coprocessor";
}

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
  fp::Flags flags;
};

constexpr std::uint64_t one = 0x8000000000000000ull;
constexpr Extended indefinite = ext(0xFFFF, 0xC000000000000000ull);

const ArithmeticCase arithmetic_cases[] = {
    {"one plus one", Op::add, ext(0x3FFF, one), ext(0x3FFF, one), ext(0x4000, one), 0},
    {"x minus x is plus zero", Op::subtract, ext(0x3FFF, one), ext(0x3FFF, one), ext(0, 0), 0},
    {"one over zero", Op::divide, ext(0x3FFF, one), ext(0, 0), ext(0x7FFF, one),
     fp::division_by_zero},
    {"zero over zero", Op::divide, ext(0, 0), ext(0, 0), indefinite, fp::invalid},
    {"one third", Op::divide, ext(0x3FFF, one), ext(0x4000, 0xC000000000000000ull),
     ext(0x3FFD, 0xAAAAAAAAAAAAAAABull), fp::inexact},
};

Extended run(Op op, Extended a, Extended b) {
  switch (op) {
    case Op::add: return fp::add(a, b);
    case Op::subtract: return fp::subtract(a, b);
    case Op::multiply: return fp::multiply(a, b);
    case Op::divide: return fp::divide(a, b);
  }
  return {};
}

TEST(ExtendedArithmetic, BoundaryCasesGiveTheKnownBitsAndFlags) {
  for (fp::Engine engine : engines()) {
    fp::select_engine(engine);
    for (const ArithmeticCase& c : arithmetic_cases) {
      fp::clear_flags();
      const Extended r = run(c.op, c.a, c.b);
      EXPECT_EQ(hex(r), hex(c.result)) << engine_name(engine) << ": " << c.name;
      EXPECT_EQ(fp::flags(), c.flags) << engine_name(engine) << ": " << c.name;
    }
  }
}

}  // namespace
