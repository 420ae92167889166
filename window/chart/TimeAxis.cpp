// SPDX-License-Identifier: GPL-3.0-or-later
// The ticks of the chart's bottom axis: see TimeAxis.h.
#include "TimeAxis.h"

#include <cmath>
#include <ctime>

namespace hidvarnok::chart {
namespace {

std::string Format(const std::tm& tm, const char* format) {
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

// Point numbers between two ticks: 1, 2, 5, 10, 20, 50, ...
double TickStep(double span, int maxTicks) {
  const double least = span / std::max(1, maxTicks);
  double power = 1.0;
  while (true) {
    for (double factor : {1.0, 2.0, 5.0}) {
      if (factor * power >= least) return factor * power;
    }
    power *= 10.0;
  }
}

}  // namespace

std::vector<TimeTick> TimeTicks(const CSeriesData& points, double x0, double x1, int maxTicks) {
  std::vector<TimeTick> ticks;
  if (!(x1 >= x0) || !std::isfinite(x0) || !std::isfinite(x1)) return ticks;
  const double step = TickStep(x1 - x0, maxTicks);
  std::string lastDate;
  for (double x = std::ceil(x0 / step) * step; x <= x1; x += step) {
    const std::size_t i = points.LowerBound(x);
    if (i == points.Size() || points.X(i) != x || std::isnan(points.Time(i))) continue;
    const std::time_t when = static_cast<std::time_t>(points.Time(i));
    std::tm tm{};
    localtime_r(&when, &tm);
    TimeTick tick{x, Format(tm, "%H:%M:%S"), Format(tm, "%Y-%m-%d")};
    if (tick.date == lastDate) {
      tick.date.clear();
    } else {
      lastDate = tick.date;
    }
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

}  // namespace hidvarnok::chart
