#include "assertion/assertion.h"

#include <gtest/gtest.h>

namespace {

// The test builds check the invariants: a false condition ends the process with the place and
// the condition, a true one is evaluated once and goes on.
TEST(AssertionDeathTest, FalseConditionAbortsWithItsPlaceAndText) {
  const int rows = 25;
  EXPECT_DEATH(MTX_ASSERT(rows <= 24), "assertion_test.cpp:.+: invariant failed: rows <= 24");
  EXPECT_DEATH(MTX_UNREACHABLE(), "invariant failed: unreachable");
}

TEST(AssertionTest, TrueConditionIsEvaluatedOnce) {
  int evaluations = 0;
  MTX_ASSERT(++evaluations == 1);
  EXPECT_EQ(evaluations, 1);
}

}  // namespace
