// Property test: the software engine gives the same bits and the same flags as the
// coprocessor for seeded random operands drawn to hit the hard cases (ties, subnormals,
// exponent extremes, cancellation, infinities, NaNs, unsupported encodings, the rounding
// boundaries of double, single and the 16-bit integer).
//
// MTXSOLVE_FP_CASES sets the number of cases per kind of operation (default one million);
// MTXSOLVE_FP_SEED the seed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "fp/extended.h"
#include "fp/operations.h"
#include "random_draw.h"

namespace {

using fp::Extended;
using fp::detail::Operations;

class Draw : public fp_test::RandomDraw {
 public:
  using RandomDraw::RandomDraw;

  // A significand with the patterns that rounding finds hard: runs of ones or zeros at
  // either end, a lone bit, ties at the double, single and 64-bit rounding points.
  std::uint64_t significand() {
    std::uint64_t s = 0;
    switch (below(8)) {
      case 0: s = bits(); break;
      case 1: s = ~0ull << below(64); break;                             // ones, then zeros
      case 2: s = ~0ull >> below(64); break;                             // zeros, then ones
      case 3: s = (1ull << 63) | (1ull << below(63)); break;             // a lone low bit
      case 4: s = (bits() & ~0x7FFull) | tie_pattern(11); break;         // double rounding point
      case 5: s = (bits() & ~0xFFFFFFFFFFull) | tie_pattern(40); break;  // single
      case 6: s = bits() | (bits() & 1 ? 0xFFFFFFF000000000ull : 0); break;
      default: s = (1ull << 63) + below(4) - 2 * chance(2); break;
    }
    return s;
  }

  // Bits just below a rounding point of `width` dropped bits: exactly half, just above or
  // below half, all zero, all ones.
  std::uint64_t tie_pattern(int width) {
    const std::uint64_t half = 1ull << (width - 1);
    switch (below(5)) {
      case 0: return half;
      case 1: return half + 1;
      case 2: return half - 1;
      case 3: return 0;
      default: return (half << 1) - 1;
    }
  }

  std::uint16_t exponent() {
    switch (below(10)) {
      case 0: return 0;  // denormals
      case 1: return static_cast<std::uint16_t>(1 + below(3));
      case 2: return static_cast<std::uint16_t>(0x7FFF - below(3));  // NaN, infinity, top
      case 3: return static_cast<std::uint16_t>(0x3FFF - 32 + below(64));
      case 4: return static_cast<std::uint16_t>(15360 - 70 + below(80));  // double bottom
      case 5: return static_cast<std::uint16_t>(17406 - 3 + below(6));    // double top
      case 6: return static_cast<std::uint16_t>(16257 - 30 + below(36));  // single bottom
      case 7: return static_cast<std::uint16_t>(16510 - 3 + below(6));    // single top
      case 8: return static_cast<std::uint16_t>(0x3FFF + below(16));      // integers
      default: return static_cast<std::uint16_t>(below(0x8000));
    }
  }

  Extended extended() {
    std::uint16_t e = exponent();
    std::uint64_t s = significand();
    if (e == 0) {
      if (!chance(16)) s &= ~(1ull << 63);  // denormal (now and then a pseudo-denormal)
      if (chance(8)) s = 0;
    } else if (chance(64)) {
      s &= ~(1ull << 63);  // unnormal, pseudo-infinity or pseudo-NaN
    } else {
      s |= 1ull << 63;
    }
    if (e == 0x7FFF && chance(4)) s = 1ull << 63;  // infinity
    return Extended{s, static_cast<std::uint16_t>(e | (chance(2) ? 0x8000 : 0))};
  }

  // A second operand near the first, so that sums cancel and quotients land on boundaries.
  Extended near(Extended a) {
    if (chance(3)) return extended();
    Extended b = a;
    const int shift = static_cast<int>(below(140)) - 70;
    const int e = (a.sign_exponent & 0x7FFF) + (chance(2) ? shift : 0);
    b.sign_exponent = static_cast<std::uint16_t>((e < 0        ? 0
                                                  : e > 0x7FFF ? 0x7FFF
                                                               : e) |
                                                 (chance(2) ? 0x8000 : 0));
    switch (below(4)) {
      case 0: b.significand ^= 1ull << below(64); break;
      case 1: b.significand += below(5) - 2; break;
      case 2: b.significand = significand() | (a.significand & (1ull << 63)); break;
      default: break;
    }
    return b;
  }

  double any_double() {
    std::uint64_t v = bits();
    switch (below(4)) {
      case 0: v &= ~(0x7FFull << 52); break;  // subnormal or zero
      case 1: v |= 0x7FFull << 52; break;     // NaN or infinity
      case 2: v &= ~((1ull << 52) - 1) | (chance(2) ? 0 : (1ull << below(52))); break;
      default: break;
    }
    if (chance(16)) v &= 1ull << 63 | 0x7FFull << 52;
    return std::bit_cast<double>(v);
  }

  float any_single() {
    std::uint32_t v = static_cast<std::uint32_t>(bits());
    switch (below(4)) {
      case 0: v &= ~(0xFFu << 23); break;
      case 1: v |= 0xFFu << 23; break;
      case 2: v &= ~((1u << 23) - 1) | (chance(2) ? 0 : (1u << below(23))); break;
      default: break;
    }
    if (chance(16)) v &= 1u << 31 | 0xFFu << 23;
    return std::bit_cast<float>(v);
  }
};

std::string hex(Extended v) {
  std::ostringstream out;
  out << std::hex << std::uppercase << v.sign_exponent << ':' << v.significand;
  return out.str();
}

// Runs one operation on an engine with the flags cleared, and returns what it raised.
template <typename F>
auto run(F f, fp::Flags& raised) {
  fp::clear_flags();
  auto result = f();
  raised = fp::flags();
  return result;
}

template <typename T>
std::uint64_t bits_of(T v) {
  if constexpr (std::is_same_v<T, Extended>) {
    return v.significand ^ (std::uint64_t{v.sign_exponent} << 48) ^ (v.sign_exponent >> 4);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(v);
  } else {
    return static_cast<std::uint64_t>(v);
  }
}

template <typename T>
bool same(T a, T b) {
  if constexpr (std::is_same_v<T, Extended>) {
    return a == b;
  } else {
    return bits_of(a) == bits_of(b);
  }
}

template <typename T>
std::string show(T v) {
  if constexpr (std::is_same_v<T, Extended>) {
    return hex(v);
  } else {
    std::ostringstream out;
    out << std::hex << std::uppercase << bits_of(v);
    return out.str();
  }
}

// The coprocessor's table, or none where the host has no x87.
const Operations* coprocessor_table() {
#if MTXSOLVE_HAS_X87
  return &fp::detail::coprocessor_operations;
#else
  return nullptr;
#endif
}

class EngineAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (coprocessor_table() == nullptr) GTEST_SKIP() << "no coprocessor to compare with";
    fp::select_engine(fp::Engine::coprocessor);  // sets the unit's control word
  }

  // Runs `cases` draws of one kind of operation on both engines; `call` takes an engine's
  // table and the draw, and returns the result with its operands described.
  template <typename Make, typename Call>
  void agree(const char* kind, Make make, Call call) {
    const Operations& x87_table = *coprocessor_table();
    const std::uint64_t cases = fp_test::env_number("MTXSOLVE_FP_CASES", 1000000);
    const std::uint64_t seed = fp_test::env_number("MTXSOLVE_FP_SEED", 0x1332);
    Draw draw(seed);
    std::uint64_t failures = 0;
    for (std::uint64_t i = 0; i < cases; ++i) {
      const auto operands = make(draw);
      fp::Flags soft_flags = 0, x87_flags = 0;
      const auto soft =
          run([&] { return call(fp::detail::software_operations, operands); }, soft_flags);
      const auto x87 = run([&] { return call(x87_table, operands); }, x87_flags);
      if (!same(soft, x87) || soft_flags != x87_flags) {
        if (++failures <= 10) {
          ADD_FAILURE() << kind << " case " << i << " (" << describe(operands) << "): software "
                        << show(soft) << " flags " << soft_flags << ", coprocessor " << show(x87)
                        << " flags " << x87_flags;
        }
      }
    }
    EXPECT_EQ(failures, 0u) << kind << ": " << failures << " of " << cases << " cases differ (seed "
                            << seed << ")";
  }

  static std::string describe(const std::pair<Extended, Extended>& p) {
    return hex(p.first) + ", " + hex(p.second);
  }
  template <typename T>
  static std::string describe(T v) {
    return show(v);
  }
};

using Pair = std::pair<Extended, Extended>;
auto pair_of = [](Draw& d) {
  const Extended a = d.extended();
  return Pair{a, d.near(a)};
};

TEST_F(EngineAgreement, Add) {
  agree("add", pair_of, [](const Operations& e, Pair p) { return e.add(p.first, p.second); });
}
TEST_F(EngineAgreement, Subtract) {
  agree("subtract", pair_of,
        [](const Operations& e, Pair p) { return e.subtract(p.first, p.second); });
}
TEST_F(EngineAgreement, Multiply) {
  agree("multiply", pair_of,
        [](const Operations& e, Pair p) { return e.multiply(p.first, p.second); });
}
TEST_F(EngineAgreement, Divide) {
  agree("divide", pair_of, [](const Operations& e, Pair p) { return e.divide(p.first, p.second); });
}
TEST_F(EngineAgreement, Compare) {
  agree("compare", pair_of,
        [](const Operations& e, Pair p) { return static_cast<int>(e.compare(p.first, p.second)); });
}
TEST_F(EngineAgreement, ToDouble) {
  agree(
      "to_double", [](Draw& d) { return d.extended(); },
      [](const Operations& e, Extended v) { return e.to_double(v); });
}
TEST_F(EngineAgreement, ToSingle) {
  agree(
      "to_single", [](Draw& d) { return d.extended(); },
      [](const Operations& e, Extended v) { return e.to_single(v); });
}
TEST_F(EngineAgreement, ToInt16) {
  agree(
      "to_int16", [](Draw& d) { return d.extended(); },
      [](const Operations& e, Extended v) { return e.to_int16(v); });
}
TEST_F(EngineAgreement, FromDouble) {
  agree(
      "from_double", [](Draw& d) { return d.any_double(); },
      [](const Operations& e, double v) { return e.from_double(v); });
}
TEST_F(EngineAgreement, FromSingle) {
  agree(
      "from_single", [](Draw& d) { return d.any_single(); },
      [](const Operations& e, float v) { return e.from_single(v); });
}
TEST_F(EngineAgreement, FromInt16) {
  agree(
      "from_int16", [](Draw& d) { return static_cast<std::int16_t>(d.bits()); },
      [](const Operations& e, std::int16_t v) { return e.from_int16(v); });
}
TEST_F(EngineAgreement, FromInt64) {
  agree(
      "from_int64",
      [](Draw& d) {
        std::uint64_t v = d.bits() >> d.below(64);
        if (d.chance(8)) v |= 1ull << 63;
        return static_cast<std::int64_t>(d.chance(2) ? 0 - v : v);  // modulo 2^64
      },
      [](const Operations& e, std::int64_t v) { return e.from_int64(v); });
}

}  // namespace
