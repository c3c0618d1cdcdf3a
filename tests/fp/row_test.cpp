// Property test: on each engine, the row operations give the bits, the flags and the stop
// index of the element-wise composition they stand for, run element by element with the
// wait after each one. Rows are drawn to hit the hard cases: ties and lone bits at the
// rounding points, subnormal operands and results, cancellation, overflow on the store,
// 0 / 0, x / 0, infinities and NaNs, rows longer than a block, strides other than 1, and
// exception flags left raised from before the row.
//
// MTXSOLVE_FP_ROWS sets the number of rows per operation and engine (default 20000);
// MTXSOLVE_FP_SEED the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fp/extended.h"
#include "random_draw.h"

namespace {

constexpr fp::Flags stop_flags = fp::invalid | fp::division_by_zero | fp::overflow;

class Draw : public fp_test::RandomDraw {
 public:
  using RandomDraw::RandomDraw;

  // 52 fraction bits with the patterns rounding finds hard: runs of ones or zeros, a lone
  // bit, and bits that put a product or quotient near a tie.
  std::uint64_t fraction() {
    constexpr std::uint64_t mask = (1ull << 52) - 1;
    switch (below(6)) {
      case 0: return (~0ull << below(53)) & mask;
      case 1: return mask >> below(53);
      case 2: return 1ull << below(52);
      case 3: return chance(2) ? 0 : mask;
      case 4: return (bits() & mask & ~0xFFFull) | (chance(2) ? 0x800 : 0x7FF);
      default: return bits() & mask;
    }
  }

  // A double; `special` allows infinities and NaNs (quiet and signalling).
  double value(bool special) {
    std::uint64_t field = 0;
    switch (below(special ? 9 : 8)) {
      case 0: field = 0; break;                  // subnormal
      case 1: field = 1 + below(60); break;      // bottom
      case 2: field = 0x7FE - below(60); break;  // top
      case 3:
      case 4: field = 1023 - 30 + below(60); break;     // around 1
      case 5: field = 1023 + 500 - below(1000); break;  // middle
      case 6: field = below(0x7FF); break;
      case 7: return std::bit_cast<double>(chance(2) ? 0 : 1ull << 63);  // zero
      default: field = 0x7FF; break;                                     // infinity, NaN
    }
    std::uint64_t f = fraction();
    if (field == 0x7FF && chance(3)) f = 0;
    if (field == 0 && f == 0) f = 1;
    return std::bit_cast<double>((chance(2) ? 1ull << 63 : 0) | field << 52 | f);
  }

  // A double around 1, with a hard fraction.
  double moderate() {
    const std::uint64_t field = 1023 - 30 + below(60);
    return std::bit_cast<double>((chance(2) ? 1ull << 63 : 0) | field << 52 | fraction());
  }

  // A double near `target` (a few units in the last place away, of either sign), so that a
  // difference with it cancels.
  double near(double target) {
    std::uint64_t b = std::bit_cast<std::uint64_t>(target);
    if ((b & 0x7FF0'0000'0000'0000u) == 0x7FF0'0000'0000'0000u) return value(false);
    b += static_cast<std::uint64_t>(static_cast<std::int64_t>(below(5)) - 2);
    if (chance(4)) b ^= 1ull << 63;
    return std::bit_cast<double>(b);
  }

  std::size_t count() {
    switch (below(4)) {
      case 0: return below(4);
      case 1: return 30 + below(8);  // around a block's end
      case 2: return 60 + below(40);
      default: return 1 + below(16);
    }
  }
};

std::vector<fp::Engine> engines() {
  std::vector<fp::Engine> list{fp::Engine::software};
  if (fp::coprocessor_available()) list.push_back(fp::Engine::coprocessor);
  return list;
}

const char* engine_name(fp::Engine e) {
  return e == fp::Engine::software ? "software" : "coprocessor";
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The bits of a double in memory, read as a word: a double copied by value may pass through
// the x87 registers (on i686), which would quiet a signalling NaN.
std::uint64_t word(const double& v) {
  std::uint64_t w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}
void put_word(double& v, std::uint64_t w) { std::memcpy(&v, &w, sizeof w); }

// One drawn row: the storage (stride apart, with untouched elements between), the operand
// of the whole row, and the flags left raised before the row is run.
struct Row {
  std::vector<double> x, y;
  std::ptrdiff_t stride = 1;
  std::size_t count = 0;
  double operand = 0;
  bool before = false;    // invalid, division by zero and overflow raised before the row
  std::size_t first = 0;  // index of element 0 in x and y (the last one for a negative stride)
};

// The position of element k in x and y.
std::size_t at(const Row& r, std::size_t k) {
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.first) +
                                  static_cast<std::ptrdiff_t>(k) * r.stride);
}

std::string describe(const Row& r, std::size_t k) {
  std::ostringstream out;
  out << std::hex << std::uppercase << "count " << std::dec << r.count << " stride " << r.stride
      << " element " << k << std::hex << ": x " << bits(r.x[at(r, k)]) << " y "
      << bits(r.y[at(r, k)]) << " operand " << bits(r.operand);
  return out.str();
}

enum class Op { divide, reduce };

double compose(Op op, double a, double b, double operand) {
  if (op == Op::divide)
    return fp::to_double(fp::divide(fp::from_double(a), fp::from_double(operand)));
  return fp::to_double(
      fp::subtract(fp::from_double(a), fp::multiply(fp::from_double(b), fp::from_double(operand))));
}

Row draw_row(Draw& d, Op op) {
  Row r;
  r.count = d.count();
  const std::ptrdiff_t strides[] = {1, 1, 3, -2};
  r.stride = strides[d.below(4)];
  const std::size_t span =
      r.count == 0 ? 1 : (r.count - 1) * static_cast<std::size_t>(std::abs(r.stride)) + 1;
  r.first = r.stride < 0 ? span - 1 : 0;
  r.x.resize(span);
  r.y.resize(span);
  const bool special = d.chance(4);  // rows with infinities and NaNs in them
  for (std::size_t i = 0; i < span; ++i) {
    r.x[i] = d.value(special && d.chance(8));
    r.y[i] = d.value(special && d.chance(8));
  }
  // A divisor or factor from anywhere ends most rows early; half are moderate.
  r.operand = d.chance(2) ? d.value(special && d.chance(4)) : d.moderate();
  if (op == Op::divide && d.chance(16)) r.operand = d.chance(2) ? 0.0 : -0.0;
  // Elements near their product (cancellation) or with zeros; a rare zero in x for 0 / 0.
  fp::select_engine(fp::Engine::software);
  for (std::size_t k = 0; k < r.count; ++k) {
    double& a = r.x[at(r, k)];
    const double b = r.y[at(r, k)];
    if (op == Op::reduce && d.chance(3)) {
      a = d.near(fp::to_double(fp::multiply(fp::from_double(b), fp::from_double(r.operand))));
    } else if (d.chance(16)) {
      a = d.chance(2) ? 0.0 : -0.0;
    }
  }
  r.before = d.chance(4);
  return r;
}

// What the composition gives, element by element with the wait after each: the stop index,
// the row afterwards and the flags raised.
struct Outcome {
  std::size_t stop = 0;
  std::vector<std::uint64_t> x;
  fp::Flags flags = 0;
};

void raise_before(bool before) {
  fp::clear_flags();
  if (before) {
    fp::to_double(fp::divide(fp::from_double(0.0), fp::from_double(0.0)));        // invalid
    fp::to_double(fp::divide(fp::from_double(1.0), fp::from_double(0.0)));        // by zero
    fp::to_double(fp::multiply(fp::from_double(1e308), fp::from_double(1e308)));  // overflow
  }
}

Outcome element_wise(Op op, Row r) {
  raise_before(r.before);
  fp::Flags total = fp::flags();
  Outcome o;
  o.stop = r.count;
  for (std::size_t k = 0; k < r.count; ++k) {
    fp::clear_flags();
    const double result = compose(op, r.x[at(r, k)], r.y[at(r, k)], r.operand);
    const fp::Flags raised = fp::flags();
    total |= raised;
    if ((raised & stop_flags) != 0) {
      o.stop = k;
      break;
    }
    r.x[at(r, k)] = result;
  }
  for (const double& v : r.x) o.x.push_back(word(v));
  o.flags = total;
  return o;
}

Outcome row_operation(Op op, Row r) {
  raise_before(r.before);
  Outcome o;
  double* x = r.x.data() + r.first;
  o.stop = op == Op::divide ? fp::divide_row(x, r.stride, r.count, r.operand)
                            : fp::reduce_row(x, r.y.data() + r.first, r.stride, r.count, r.operand);
  for (const double& v : r.x) o.x.push_back(word(v));
  o.flags = fp::flags();
  return o;
}

// A normal double of the given sign, exponent field and fraction.
double make_double(bool negative, std::int32_t field, std::uint64_t fraction) {
  return std::bit_cast<double>((negative ? 1ull << 63 : 0) |
                               static_cast<std::uint64_t>(field) << 52 |
                               (fraction & ((1ull << 52) - 1)));
}

std::int32_t field_of(double v) { return static_cast<std::int32_t>((bits(v) >> 52) & 0x7FF); }

// The bits that the store to double drops from the composition's extended difference.
std::uint64_t dropped_bits(double a, double b, double f) {
  const fp::Extended x =
      fp::subtract(fp::from_double(a), fp::multiply(fp::from_double(b), fp::from_double(f)));
  return x.significand & 0x7FF;
}

// A reduce row of normal elements whose results lie where the update's roundings are hard to
// call: the difference rounded to extended within a few units of a tie of the store to
// double, or of a double (an exact result, or nearly), across the distances between a and
// the product that the update treats apart (the product below a's last binade, of about a's
// size, far below, or far above); a at the bottom and the top of its binade, where a step
// crosses into the next one; a equal to the product or to its negation (+0 or twice a);
// a near the product, cancelling its leading bits; and a near the smallest and the largest
// normal double, where results become subnormal or overflow (which ends the row).
Row draw_hard_row(Draw& d, Op) {
  Row r;
  r.count = 30 + d.below(60);
  r.stride = d.chance(2) ? 1 : 3;
  const std::size_t span = (r.count - 1) * static_cast<std::size_t>(r.stride) + 1;
  r.x.assign(span, 1.0);
  r.y.assign(span, 1.0);
  // Factors with few bits make short products, whose roundings tie more often.
  const std::uint64_t factor_fractions[] = {0, 1ull << 51,   1ull << 50 | 1ull << 49,
                                            1, d.fraction(), d.bits()};
  r.operand = make_double(d.chance(2), 1023 - 8 + static_cast<std::int32_t>(d.below(16)),
                          factor_fractions[d.below(6)]);
  const std::int32_t f_field = field_of(r.operand);
  fp::select_engine(fp::Engine::software);
  for (std::size_t k = 0; k < r.count; ++k) {
    double& a = r.x[at(r, k)];
    double& b = r.y[at(r, k)];
    // The distance as the update counts it: a's field less the product's, plus one.
    const std::int32_t distances[] = {
        1 + static_cast<std::int32_t>(d.below(52)), -static_cast<std::int32_t>(d.below(62)),
        53 + static_cast<std::int32_t>(d.below(18)), static_cast<std::int32_t>(d.below(3)) - 1};
    const std::int32_t distance = distances[d.below(4)];
    const std::uint32_t kind = d.below(8);
    std::int32_t a_field = 1023 - 20 + static_cast<std::int32_t>(d.below(40));
    if (kind == 6 || (kind == 7 && d.chance(2)))
      a_field = d.chance(2) ? 1 + static_cast<std::int32_t>(d.below(3))
                            : 2046 - static_cast<std::int32_t>(d.below(3));
    const std::int32_t b_field = a_field - distance - f_field + 1022;
    if (b_field < 1 || b_field > 2046) continue;
    for (int tries = 0; tries < 200; ++tries) {
      b = make_double(d.chance(2), b_field, d.chance(2) ? d.fraction() : d.bits());
      std::uint64_t fraction = d.chance(2) ? d.fraction() : d.bits();
      if (kind == 4) fraction = d.chance(2) ? d.below(3) : ~0ull - d.below(3);  // binade edges
      a = make_double(d.chance(2), a_field, fraction);
      if (kind == 5) {  // a equal to the product, or to its negation, when it is a double
        a = fp::to_double(fp::multiply(fp::from_double(b), fp::from_double(r.operand)));
        if (d.chance(2)) a = -a;
        break;
      }
      if (kind == 7) {  // a up to 2^20 units from the product: cancellations of every depth
        const std::uint64_t product =
            bits(fp::to_double(fp::multiply(fp::from_double(b), fp::from_double(r.operand))));
        const std::uint64_t offset = d.below(1u << d.below(21));
        a = std::bit_cast<double>(d.chance(2) ? product + offset : product - offset);
        break;
      }
      if (kind >= 4) break;
      // Keep drawing until the dropped bits are near a tie (400h) or near zero.
      const std::uint64_t dropped = dropped_bits(a, b, r.operand);
      const std::uint64_t off = std::min({dropped ^ 0x400, dropped, 0x800 - dropped});
      if (off <= 12) break;
    }
  }
  r.before = d.chance(4);
  return r;
}

// Where doubles are copied by value through the x87 registers (i686 without SSE arithmetic),
// the element-wise composition cannot hand a signalling NaN to the engine: the copy quiets
// it. There the rows that hold one are left to SignallingNaNsKeepTheirBits, which moves words.
#if defined(__i386__) && !defined(__SSE2_MATH__)
constexpr bool copies_quiet_nans = true;
#else
constexpr bool copies_quiet_nans = false;
#endif

bool holds_signalling_nan(const Row& r) {
  auto signalling = [](std::uint64_t w) {
    return (w & 0x7FF0'0000'0000'0000u) == 0x7FF0'0000'0000'0000u &&
           (w & 0x000F'FFFF'FFFF'FFFFu) != 0 && (w & 0x0008'0000'0000'0000u) == 0;
  };
  if (signalling(word(r.operand))) return true;
  for (std::size_t k = 0; k < r.count; ++k)
    if (signalling(word(r.x[at(r, k)])) || signalling(word(r.y[at(r, k)]))) return true;
  return false;
}

void agree(Op op, Row (*draw)(Draw&, Op), bool both_endings) {
  const std::uint64_t rows = fp_test::env_number("MTXSOLVE_FP_ROWS", 20000);
  const std::uint64_t seed = fp_test::env_number("MTXSOLVE_FP_SEED", 0x1332);
  for (const fp::Engine engine : engines()) {
    Draw d(seed);
    std::uint64_t failures = 0, stopped = 0;
    for (std::uint64_t i = 0; i < rows; ++i) {
      const Row r = draw(d, op);
      if (copies_quiet_nans && holds_signalling_nan(r)) continue;
      fp::select_engine(engine);
      const Outcome expected = element_wise(op, r);
      const Outcome got = row_operation(op, r);
      if (expected.stop < r.count) ++stopped;
      if (got.stop == expected.stop && got.x == expected.x && got.flags == expected.flags) continue;
      if (++failures > 10) continue;
      std::size_t k = 0;
      while (k < expected.stop && got.x[at(r, k)] == expected.x[at(r, k)]) ++k;
      ADD_FAILURE() << engine_name(engine) << " row " << i << " (" << describe(r, k) << "): stop "
                    << got.stop << " flags " << got.flags << ", expected stop " << expected.stop
                    << " flags " << expected.flags;
    }
    EXPECT_EQ(failures, 0u) << engine_name(engine) << ": " << failures << " of " << rows
                            << " rows differ (seed " << seed << ")";
    // The draw reaches both endings.
    if (!both_endings) continue;
    EXPECT_GT(stopped, rows / 50) << engine_name(engine);
    EXPECT_LT(stopped, rows / 2) << engine_name(engine);
  }
  fp::select_engine(fp::Engine::coprocessor);
}

// Rows side by side as an elimination keeps them, one y for all: the first row drawn as
// above (hard or not), the others with its factor or their own and with its elements, ones
// near them, near their products or a few bits from them, or anything; columns like the
// pivot's own (1 in y, mostly the factors in x); and other values between the rows, which must
// stay as they are.
struct Block {
  std::vector<double> x, y, factors;
  std::size_t rows = 0, count = 0;
  std::ptrdiff_t stride = 0;
  bool before = false;
};

Block draw_block(Draw& d) {
  Block b;
  const Row first = d.chance(2) ? draw_hard_row(d, Op::reduce) : draw_row(d, Op::reduce);
  b.rows = 1 + d.below(9);
  b.count = first.count;
  b.stride = static_cast<std::ptrdiff_t>(b.rows + d.below(3));
  const auto stride = static_cast<std::size_t>(b.stride);
  b.x.resize(b.count * stride + b.rows);
  b.y.resize(b.count * stride + 1);
  for (double& v : b.x) v = d.value(d.chance(16));
  for (double& v : b.y) v = d.value(false);
  // Some columns as the pivot's own column is: 1 in y, the factors in x.
  std::vector<bool> pivot_column(b.count);
  for (std::size_t k = 0; k < b.count; ++k) pivot_column[k] = d.chance(16);
  fp::select_engine(fp::Engine::software);
  for (std::size_t i = 0; i < b.rows; ++i) {
    const bool same = i == 0 || d.chance(2);
    b.factors.push_back(same ? first.operand : d.chance(8) ? d.value(d.chance(4)) : d.moderate());
    for (std::size_t k = 0; k < b.count; ++k) {
      const double y = first.y[at(first, k)];
      b.y[k * stride] = y;
      double& a = b.x[i + k * stride];
      const double mine = first.x[at(first, k)];
      const double product =
          fp::to_double(fp::multiply(fp::from_double(y), fp::from_double(b.factors[i])));
      switch (i == 0 ? 0 : d.below(6)) {
        case 0: a = mine; break;
        case 1: a = d.near(mine); break;
        case 2: a = d.near(product); break;
        case 3: a = d.moderate(); break;
        case 4:  // the product with its low 44 to 51 bits drawn: cancellations of a few bits
          a = std::bit_cast<double>(bits(product) ^ (d.bits() & ((1ull << (44 + d.below(8))) - 1)));
          break;
        default: a = d.value(d.chance(8)); break;
      }
      if (pivot_column[k]) {
        b.y[k * stride] = 1.0;
        if (d.below(8) != 0) a = b.factors[i];
      }
    }
  }
  b.before = d.chance(4);
  return b;
}

TEST(RowOperations, ReduceRowsIsReduceRowOneRowAfterTheOther) {
  const std::uint64_t blocks = fp_test::env_number("MTXSOLVE_FP_ROWS", 20000) / 4;
  const std::uint64_t seed = fp_test::env_number("MTXSOLVE_FP_SEED", 0x1332);
  for (const fp::Engine engine : engines()) {
    Draw d(seed);
    std::uint64_t failures = 0, stopped = 0;
    for (std::uint64_t n = 0; n < blocks; ++n) {
      const Block b = draw_block(d);
      fp::select_engine(engine);
      std::vector<double> expected_x = b.x;
      raise_before(b.before);
      std::size_t expected = b.rows * b.count;
      for (std::size_t i = 0; i < b.rows; ++i) {
        const std::size_t done =
            fp::reduce_row(expected_x.data() + i, b.y.data(), b.stride, b.count, b.factors[i]);
        if (done < b.count) {
          expected = i * b.count + done;
          break;
        }
      }
      const fp::Flags expected_flags = fp::flags();
      std::vector<double> got_x = b.x;
      raise_before(b.before);
      const std::size_t got =
          fp::reduce_rows(got_x.data(), b.rows, b.y.data(), b.stride, b.count, b.factors.data());
      if (expected < b.rows * b.count) ++stopped;
      bool same = got == expected && fp::flags() == expected_flags;
      for (std::size_t i = 0; same && i < got_x.size(); ++i)
        same = word(got_x[i]) == word(expected_x[i]);
      if (same || ++failures > 10) continue;
      ADD_FAILURE() << engine_name(engine) << " block " << n << " (" << b.rows << " rows of "
                    << b.count << "): done " << got << " flags " << fp::flags() << ", expected "
                    << expected << " flags " << expected_flags;
    }
    EXPECT_EQ(failures, 0u) << engine_name(engine) << " (seed " << seed << ")";
    EXPECT_GT(stopped, blocks / 50) << engine_name(engine);
    EXPECT_LT(stopped, blocks / 2) << engine_name(engine);
  }
  fp::select_engine(fp::Engine::coprocessor);
}

// A row operation moves the elements it does not store as words: a signalling NaN that the
// row stops at, one after the stop and one between the strided elements keep their bits on
// either engine (the coprocessor engine puts back the old values of a block that stopped),
// and a signalling divisor or factor stops the row at element 0.
TEST(RowOperations, SignallingNaNsKeepTheirBits) {
  constexpr std::uint64_t signalling = 0x7FF0'0000'0000'0001u;
  constexpr std::uint64_t signalling_negative = 0xFFF4'0000'0000'0000u;
  for (const fp::Engine engine : engines()) {
    fp::select_engine(engine);
    for (const Op op : {Op::divide, Op::reduce}) {
      SCOPED_TRACE(std::string(engine_name(engine)) + (op == Op::divide ? " divide" : " reduce"));
      // Stride 2, three elements: x[0] 1.0, x[2] a NaN (the row stops there, invalid), x[4]
      // a NaN after the stop, and x[1], x[3] NaNs between the elements.
      double x[6], y[6];
      const std::uint64_t x_words[6] = {bits(1.0),  signalling_negative, signalling,
                                        signalling, signalling_negative, bits(2.0)};
      for (int i = 0; i < 6; ++i) {
        put_word(x[i], x_words[i]);
        put_word(y[i], bits(0.5));
      }
      const double operand = 4.0;
      fp::clear_flags();
      const std::size_t stop =
          op == Op::divide ? fp::divide_row(x, 2, 3, operand) : fp::reduce_row(x, y, 2, 3, operand);
      EXPECT_EQ(stop, 1u);
      EXPECT_EQ(fp::flags() & stop_flags, fp::invalid);
      EXPECT_EQ(word(x[0]), bits(op == Op::divide ? 0.25 : -1.0));
      for (int i = 1; i < 6; ++i) EXPECT_EQ(word(x[i]), x_words[i]) << i;

      double operand_nan;
      put_word(operand_nan, signalling);
      put_word(x[0], bits(1.0));
      fp::clear_flags();
      const std::size_t none = op == Op::divide ? fp::divide_row(x, 1, 1, operand_nan)
                                                : fp::reduce_row(x, y, 1, 1, operand_nan);
      EXPECT_EQ(none, 0u);
      EXPECT_EQ(fp::flags(), fp::invalid);
      EXPECT_EQ(word(x[0]), bits(1.0));
    }
  }
  fp::select_engine(fp::Engine::coprocessor);
}

TEST(RowOperations, DivideRowIsTheElementWiseComposition) { agree(Op::divide, draw_row, true); }
TEST(RowOperations, ReduceRowIsTheElementWiseComposition) { agree(Op::reduce, draw_row, true); }
TEST(RowOperations, ReduceRowNearItsRoundingPoints) { agree(Op::reduce, draw_hard_row, false); }

}  // namespace
