// SPDX-License-Identifier: GPL-3.0-or-later
// The value axis' round steps.
#include <gtest/gtest.h>

#include "ValueTicks.h"

using hidvarnok::chart::RoundTickStep;

namespace {

// Runs RoundTickStep over a table of spans and tick limits, checking the step, its decimals and
// that the span fits within the limit.
struct StepCase {
  double span;
  int maxTicks;
  double step;
  int decimals;
};

TEST(ValueTicks, StepsAreOneTwoTwoAndAHalfOrFiveTimesAPowerOfTen) {
  // For 130 in 6 the step must be at least 21.67, which goes up to 25.
  const StepCase cases[] = {
      {44.0, 5, 10.0, 0},  {44.0, 10, 5.0, 0},  {44.0, 20, 2.5, 1},  {2.06, 5, 0.5, 1},
      {2.06, 10, 0.25, 2}, {1.0, 10, 0.1, 1},   {0.3, 4, 0.1, 1},    {130.0, 6, 25.0, 0},
      {8.0, 4, 2.0, 0},    {0.01, 3, 0.005, 3}, {1000.0, 1, 1000, 0}, {0.0, 5, 1.0, 0},
  };
  for (const StepCase& c : cases) {
    const auto step = RoundTickStep(c.span, c.maxTicks);
    EXPECT_DOUBLE_EQ(step.step, c.step) << c.span << " in " << c.maxTicks;
    EXPECT_EQ(step.decimals, c.decimals) << c.span << " in " << c.maxTicks;
    if (c.span > 0) {
      // The slack absorbs rounding where the steps fill the limit exactly, as 1.0 / 0.1 does.
      EXPECT_LE(c.span / step.step, c.maxTicks * (1 + 1e-9));
    }
  }
}

}  // namespace
