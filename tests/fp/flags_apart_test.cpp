// The operations with their flags kept apart against the operations they stand for, on each
// engine: the same bits, the same flags (handed back instead of raised), the sticky flags and
// the coprocessor left alone. The operands are drawn around the edges of the steps for normal
// values: normal products that round up to the next power of two, exact halves, results at
// the ends of the extended and double ranges, and the operands those steps leave (zeros,
// denormals, infinities, NaNs, unsupported encodings).
#include "fp/flags_apart.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "fp/extended.h"
#include "random_draw.h"

namespace {

using fp::Extended;

constexpr fp::Engine engines[] = {fp::Engine::coprocessor, fp::Engine::software};

bool select(fp::Engine engine) {
  if (engine == fp::Engine::coprocessor && !fp::coprocessor_available()) return false;
  fp::select_engine(engine);
  return true;
}

class Operands : public fp_test::RandomDraw {
 public:
  using RandomDraw::RandomDraw;

  std::uint64_t significand() {
    switch (below(6)) {
      case 0: return ~0ULL << below(64);                  // ones, then zeros
      case 1: return (1ULL << 63) | (1ULL << below(63));  // a lone low bit
      case 2: return (1ULL << 63) + below(4);             // just above a power of two
      case 3: return (bits() & ~0x7FFULL) | 0x400;        // a double tie
      default: return bits() | 1ULL << 63;
    }
  }

  // Any encoding, normal most of the time.
  Extended any() {
    std::uint16_t e = static_cast<std::uint16_t>(1 + below(0x7FFE));
    std::uint64_t s = significand();
    switch (below(12)) {
      case 0:
        e = 0;
        s = below(4) == 0 ? 0 : s >> (1 + below(63));
        break;  // zero, denormal
      case 1:
        e = 0x7FFF;
        s = below(2) == 0 ? 1ULL << 63 : s;
        break;                            // infinity, NaN
      case 2: s &= ~(1ULL << 63); break;  // unsupported
      case 3: e = static_cast<std::uint16_t>(1 + below(4)); break;
      case 4: e = static_cast<std::uint16_t>(0x7FFE - below(4)); break;
      case 5:
        e = static_cast<std::uint16_t>(16383 - 1022 - 64 + below(72));
        break;  // doubles' bottom
      case 6: e = static_cast<std::uint16_t>(16383 + 1023 - 1 + below(3)); break;  // and top
      default: break;
    }
    if (s == 0 && e != 0) s = 1ULL << 63;
    return Extended{s, static_cast<std::uint16_t>(e | (below(2) == 0 ? 0x8000 : 0))};
  }

  // A factor for x: now and then one whose product lands at an end of the exponent range.
  Extended factor(Extended x) {
    Extended f = any();
    const int x_exponent = x.sign_exponent & 0x7FFF;
    if (below(3) == 0 && x_exponent != 0 && x_exponent != 0x7FFF) {
      const int target =
          below(2) == 0 ? static_cast<int>(below(4)) - 1 : 0x7FFE + static_cast<int>(below(4)) - 1;
      const int e = target - x_exponent + 16383;
      if (e > 0 && e < 0x7FFF)
        f.sign_exponent = static_cast<std::uint16_t>((f.sign_exponent & 0x8000) | e);
    }
    return f;
  }

  double any_double() {
    std::uint64_t v = bits();
    switch (below(4)) {
      case 0: v &= ~(0x7FFULL << 52); break;  // subnormal or zero
      case 1: v |= 0x7FFULL << 52; break;     // infinity or NaN
      case 2: v &= 0x8000000000000000ULL | 0x7FFULL << 52; break;
      default: break;
    }
    return std::bit_cast<double>(v);
  }

  std::int64_t any_int64() {
    const auto v = static_cast<std::int64_t>(bits());
    return below(2) == 0 ? v : v >> below(64);
  }
};

// A flag pattern standing for what a caller has pending: the operations must leave it.
constexpr fp::Flags pending = fp::division_by_zero;

void make_pending() {
  fp::clear_flags();
  fp::divide(fp::from_int16(1), fp::from_int16(0));
  ASSERT_EQ(fp::flags(), pending);
}

// Flags raised from clear flags by f.
template <typename F>
fp::Flags raised_by(F f) {
  fp::clear_flags();
  f();
  return fp::flags();
}

TEST(FlagsApartTest, SameBitsAndFlagsAsTheOperations) {
  for (fp::Engine engine : engines) {
    if (!select(engine)) continue;
    SCOPED_TRACE(engine == fp::Engine::coprocessor ? "coprocessor" : "software");
    Operands draw(0x5EED);
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
      const Extended x = draw.any();
      Extended factors[3];
      const std::size_t count = draw.below(4);
      Extended expected = x;
      for (std::size_t k = 0; k < count; ++k) factors[k] = draw.factor(k == 0 ? x : factors[k - 1]);
      const fp::Flags expected_flags = raised_by([&] {
        for (std::size_t k = 0; k < count; ++k) expected = fp::multiply(expected, factors[k]);
      });
      make_pending();
      fp::Flags kept_flags = 0;
      const Extended chain = fp::flags_apart::multiply_chain(x, factors, count, kept_flags);
      const bool sticky_kept = fp::flags() == pending;
      if (!(chain == expected) || kept_flags != expected_flags || !sticky_kept) {
        ++failures;
        ADD_FAILURE() << "chain of " << count << " from " << std::hex << x.sign_exponent << ':'
                      << x.significand << ": got " << chain.sign_exponent << ':'
                      << chain.significand << " flags " << kept_flags << ", expected "
                      << expected.sign_exponent << ':' << expected.significand << " flags "
                      << expected_flags << (sticky_kept ? "" : ", sticky flags changed");
      }

      const Extended v = draw.below(2) == 0 ? x : draw.factor(x);
      double stored = 0;
      const fp::Flags store_flags = raised_by([&] { stored = fp::to_double(v); });
      make_pending();
      fp::Flags kept_store_flags = 0;
      const double kept_stored = fp::flags_apart::to_double(v, kept_store_flags);
      if (std::bit_cast<std::uint64_t>(kept_stored) != std::bit_cast<std::uint64_t>(stored) ||
          kept_store_flags != store_flags || fp::flags() != pending) {
        ++failures;
        ADD_FAILURE() << "to_double of " << std::hex << v.sign_exponent << ':' << v.significand
                      << ": got " << std::bit_cast<std::uint64_t>(kept_stored) << " flags "
                      << kept_store_flags << ", expected " << std::bit_cast<std::uint64_t>(stored)
                      << " flags " << store_flags;
      }

      const double d = draw.any_double();
      Extended widened;
      const fp::Flags widen_flags = raised_by([&] { widened = fp::from_double(d); });
      make_pending();
      fp::Flags kept_widen_flags = 0;
      const Extended kept_widened = fp::flags_apart::from_double(d, kept_widen_flags);
      const std::int64_t n = draw.any_int64();
      fp::Flags int_flags = 0;
      const Extended kept_int = fp::flags_apart::from_int64(n, int_flags);
      if (!(kept_widened == widened) || kept_widen_flags != widen_flags ||
          !(kept_int == fp::from_int64(n)) || int_flags != 0) {
        ++failures;
        ADD_FAILURE() << "widening of " << std::hexfloat << d << " or " << std::dec << n;
      }
    }
    EXPECT_EQ(failures, 0);
  }
  fp::clear_flags();
}

// The operations run no instruction of the unit, so an inexact product from clear flags
// leaves nothing behind for a later coprocessor operation to pick up; raise_flags adds what
// they handed back.
TEST(FlagsApartTest, LeaveTheCoprocessorAloneAndRaiseWhatTheyHandBack) {
  for (fp::Engine engine : engines) {
    if (!select(engine)) continue;
    fp::clear_flags();
    const Extended third = fp::divide(fp::from_int16(1), fp::from_int16(3));
    fp::clear_flags();
    fp::Flags raised = 0;
    fp::flags_apart::multiply(third, third, raised);
    fp::flags_apart::to_double(third, raised);
    EXPECT_EQ(raised, fp::inexact);
    EXPECT_EQ(fp::flags(), 0u);
    fp::add(fp::from_int16(1), fp::from_int16(1));  // exact: the unit's flags show through
    EXPECT_EQ(fp::flags(), 0u);
    fp::raise_flags(raised);
    EXPECT_EQ(fp::flags(), fp::inexact);
    fp::clear_flags();
  }
}

}  // namespace
