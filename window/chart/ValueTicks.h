// SPDX-License-Identifier: GPL-3.0-or-later
// The spacing of the chart's value axis ticks: round numbers a reader takes
// in at a glance.
#pragma once

namespace hidvarnok::chart {

struct RoundStep {
  double step;   // 1, 2, 2.5 or 5 times a power of ten
  int decimals;  // the places a label needs to show every tick exactly
};

// The smallest round step that puts at most maxTicks ticks in a span.
RoundStep RoundTickStep(double span, int maxTicks);

}  // namespace hidvarnok::chart
