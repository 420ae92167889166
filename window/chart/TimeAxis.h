// SPDX-License-Identifier: GPL-3.0-or-later
// The ticks of the chart's bottom axis. x stays the point number, so a pause
// in the readings leaves no gap on the curve; each tick is labelled with the
// local time of the point under it instead of its number.
#pragma once

#include <string>
#include <vector>

#include "SeriesData.h"

namespace hidvarnok::chart {

struct TimeTick {
  double x;
  std::string time;  // "HH:MM:SS"
  std::string date;  // "YYYY-MM-DD" on the first tick and where the day changes; empty elsewhere
};

// Ticks for the x range [x0, x1]: on whole point numbers 1, 2 or 5 times a
// power of ten apart, the smallest such spacing that gives at most maxTicks
// of them, so labels never crowd at any zoom. A tick stands only where a
// point of `points` with a time lies.
std::vector<TimeTick> TimeTicks(const CSeriesData& points, double x0, double x1, int maxTicks);

}  // namespace hidvarnok::chart
