#include "solver/matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "errors/run_error.h"
#include "fp/extended.h"
#include "runtime/runtime_host.h"

namespace {

using runtime_test::raised_by;
using solver::Matrix;

// A matrix for n unknowns filled row by row from the augmented coefficients, as entered.
void fill(Matrix& a, std::int16_t n, const std::vector<double>& entered) {
  solver::create_matrix(a, n);
  std::size_t k = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n + 1; ++j) solver::store(a, i, j, entered.at(k++));
}

// The whole array, rows 0..n and columns 0..n+1, as bit patterns.
std::vector<std::uint64_t> snapshot(const Matrix& a) {
  std::vector<std::uint64_t> bits;
  for (int i = 0; i <= a.n; ++i)
    for (int j = 0; j <= a.n + 1; ++j)
      bits.push_back(std::bit_cast<std::uint64_t>(solver::element(a, i, j)));
  return bits;
}

class MatrixTest : public ::testing::TestWithParam<fp::Engine> {
 protected:
  void SetUp() override { fp::select_engine(GetParam()); }
  void TearDown() override { fp::select_engine(fp::Engine::coprocessor); }

  std::uint16_t call_site = 0x0270;  // the run's, as the elimination leaves it
};

TEST_P(MatrixTest, SolvesTheWorkedSystems) {
  struct Case {
    std::int16_t n;
    std::vector<double> entered;
    std::vector<double> unknowns;
  } cases[] = {
      {1, {2, 4}, {2}},
      {1, {4, 2}, {0.5}},
      {2, {2, 1, 5, 1, 3, 10}, {1, 3}},
      // 1e-300 as a pivot is divided by without a test.
      {1, {1e-300, 1e-300}, {1}},
      // Results below the double range become zero without an error.
      {1, {1e300, 1e-300}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Matrix a;
    fill(a, c.n, c.entered);
    ASSERT_EQ(solver::diagonal_check(a), 0);
    solver::eliminate(a, call_site);
    for (int i = 1; i <= c.n; ++i) EXPECT_EQ(solver::unknown(a, i), c.unknowns[i - 1]) << i;
  }
}

// The product A(p, j) x factor stays in extended precision until the difference is stored:
// (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60 exactly, so A(2, 2) becomes -2^-60 and not 0, and the
// second pivot is not zero (a product rounded to double would make it 0 / 0, "Overflow").
// Then X2 = 1 / -2^-60 and X1 = 0 - X2 x (1 + 2^-30), both exact.
TEST_P(MatrixTest, UpdateDoesNotRoundTheProductToDouble) {
  const double e = std::ldexp(1.0, -30);
  Matrix a;
  fill(a, 2, {1, 1 + e, 0, 1 + e, 1 + 2 * e, 1});
  solver::eliminate(a, call_site);
  EXPECT_EQ(solver::unknown(a, 2), -std::ldexp(1.0, 60));
  EXPECT_EQ(solver::unknown(a, 1), std::ldexp(1.0, 60) + std::ldexp(1.0, 30));
}

TEST_P(MatrixTest, NothingToDoForNoUnknowns) {
  Matrix a;
  solver::create_matrix(a, 0);
  EXPECT_EQ(solver::diagonal_check(a), 0);
  solver::eliminate(a, call_site);
  EXPECT_EQ(snapshot(a), std::vector<std::uint64_t>(2, 0));
}

TEST_P(MatrixTest, NewMatrixIsPlusZeroInEveryElement) {
  Matrix a;
  solver::create_matrix(a, 89);
  EXPECT_EQ(snapshot(a), std::vector<std::uint64_t>(90 * 91, 0));
  EXPECT_EQ(a.column_count, 90);
}

TEST_P(MatrixTest, CreationRefusesNegativeAndTooLargeN) {
  for (const std::int16_t n : {-1, 90, 32767}) {
    Matrix a;
    EXPECT_EQ(raised_by([&] { solver::create_matrix(a, n); }).code, 0x1009) << n;
  }
}

TEST_P(MatrixTest, DiagonalCheckFindsTheFirstExactZero) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::int16_t n;
    std::vector<double> entered;
    int expected;
  } cases[] = {
      {2, {0, 1, 1, 1, 0, 2}, 1},
      {2, {-0.0, 1, 1, 1, 3, 2}, 1},
      {3, {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 0, 1}, 2},
      {2, {1, 0, 0, 0, 0, 0}, 2},
      {2, {tiny, 0, 0, 0, -tiny, 0}, 0},
      {1, {1e-300, 0}, 0},
  };
  for (const Case& c : cases) {
    Matrix a;
    fill(a, c.n, c.entered);
    EXPECT_EQ(solver::diagonal_check(a), c.expected) << (&c - cases);
  }
}

// A singular system: step 1 leaves A(2, 2) = 0 and step 2 starts with 0 / 0, an invalid
// operation: "Overflow" at the division's wait, with the matrix as it was at the fault.
TEST_P(MatrixTest, ZeroPivotDuringEliminationIsOverflowAndLeavesTheMatrixAsAtTheFault) {
  Matrix a;
  fill(a, 2, {1, 1, 3, 1, 1, 5});
  const errors::RunError error = raised_by([&] { solver::eliminate(a, call_site); });
  EXPECT_EQ(error.code, errors::code::overflow);
  EXPECT_EQ(call_site, solver::divide_wait_site);
  EXPECT_EQ(solver::element(a, 1, 1), 1.0);
  EXPECT_EQ(solver::element(a, 1, 2), 1.0);
  EXPECT_EQ(solver::element(a, 1, 3), 3.0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(solver::element(a, 2, 1)), 0u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(solver::element(a, 2, 2)), 0u);
  EXPECT_EQ(solver::element(a, 2, 3), 2.0);
}

// Results beyond the double range: "Overflow" before the result is stored, at the wait of
// the operation that made it.
TEST_P(MatrixTest, ResultBeyondTheDoubleRangeIsOverflowBeforeItIsStored) {
  {
    Matrix a;
    fill(a, 1, {1e-300, 1e300});
    const errors::RunError error = raised_by([&] { solver::eliminate(a, call_site); });
    EXPECT_EQ(error.code, errors::code::overflow);
    EXPECT_EQ(call_site, solver::divide_wait_site);
    EXPECT_EQ(solver::element(a, 1, 1), 1.0);    // stored before the fault
    EXPECT_EQ(solver::element(a, 1, 2), 1e300);  // left as it was
  }
  {
    Matrix a;
    fill(a, 2, {1, 1e300, 0, -1e10, 1, 0});
    const errors::RunError error = raised_by([&] { solver::eliminate(a, call_site); });
    EXPECT_EQ(error.code, errors::code::overflow);
    EXPECT_EQ(call_site, solver::update_wait_site);
    EXPECT_EQ(solver::element(a, 2, 1), 0.0);  // -1e10 - 1 x -1e10, stored
    EXPECT_EQ(solver::element(a, 2, 2), 1.0);  // 1 + 1e300 x 1e10 left as it was
  }
}

// A fault far along a long row: the row's earlier elements are stored, the faulting one and
// those after it are left as they were, and no other row has been touched. N = 40 (41
// columns); step 1 reduces row 2 by 1e10 x row 1, which overflows at column 37 only.
TEST_P(MatrixTest, FaultLateInALongRowLeavesTheRestOfTheRowAsItWas) {
  constexpr std::int16_t n = 40;
  std::vector<double> entered;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n + 1; ++j)
      entered.push_back(i == j ? 1.0 : i == 1 && j == 37 ? 1e300 : i == 2 && j == 1 ? -1e10 : 0.5);
  Matrix a;
  fill(a, n, entered);
  std::vector<std::uint64_t> expected = snapshot(a);
  const auto at = [&](int i, int j) { return static_cast<std::size_t>(i * (n + 2) + j); };
  for (int j = 1; j <= n + 1; ++j) {  // row 1 divided by its pivot 1: unchanged; row 2:
    const double updated = j == 1 ? 0.0 : j == 2 ? 5000000001.0 : 5000000000.5;
    if (j < 37) expected[at(2, j)] = std::bit_cast<std::uint64_t>(updated);
  }
  const errors::RunError error = raised_by([&] { solver::eliminate(a, call_site); });
  EXPECT_EQ(error.code, errors::code::overflow);
  EXPECT_EQ(call_site, solver::update_wait_site);
  EXPECT_EQ(snapshot(a), expected);
}

// Flags left by earlier work (here a division by zero outside the elimination) never turn
// into a report at the elimination's waits.
TEST_P(MatrixTest, EarlierFlagsDoNotLeadToAFalseReport) {
  fp::to_double(fp::divide(fp::from_double(1.0), fp::from_double(0.0)));
  Matrix a;
  fill(a, 2, {2, 1, 5, 1, 3, 10});
  solver::eliminate(a, call_site);
  EXPECT_EQ(solver::unknown(a, 2), 3.0);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, MatrixTest,
                         ::testing::Values(fp::Engine::coprocessor, fp::Engine::software),
                         [](const ::testing::TestParamInfo<fp::Engine>& engine) {
                           return engine.param == fp::Engine::coprocessor ? "Coprocessor"
                                                                          : "Software";
                         });

}  // namespace
