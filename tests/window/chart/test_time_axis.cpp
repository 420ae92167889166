// SPDX-License-Identifier: GPL-3.0-or-later
// The ticks of the chart's bottom axis: on whole point numbers, never more
// than there is room for, each labelled with the time of the point under it
// and the date where the day changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "TimeAxis.h"

using hidvarnok::chart::CSeriesData;
using hidvarnok::chart::TimeTick;
using hidvarnok::chart::TimeTicks;

namespace {

// 2026-12-14 23:59:00 UTC.
constexpr double kLate = 1797292740;

class TimeAxis : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// "x time date" of each tick, for comparing whole lists.
std::vector<std::string> Texts(const std::vector<TimeTick>& ticks) {
  std::vector<std::string> texts;
  for (const TimeTick& t : ticks) texts.push_back(std::to_string(static_cast<int>(t.x)) + " " + t.time + " " + t.date);
  return texts;
}

}  // namespace

TEST_F(TimeAxis, TicksNameTheTimeOfThePointUnderThemAndTheDateWhereTheDayChanges) {
  // Ten readings 10 s apart, a pause of a day, ten more: x runs on without a gap.
  CSeriesData d;
  for (int i = 1; i <= 10; ++i) d.Add(i, 20.0, "", kLate + 10 * i);
  for (int i = 11; i <= 20; ++i) d.Add(i, 20.0, "", kLate + 86400 + 10 * i);
  EXPECT_EQ(Texts(TimeTicks(d, 0, 20, 4)),
            (std::vector<std::string>{"5 23:59:50 2026-12-14", "10 00:00:40 2026-12-15", "15 00:01:30 2026-12-16",
                                      "20 00:02:20 "}));
}

TEST_F(TimeAxis, ThereAreNeverMoreTicksThanRoomAndNoneBetweenPoints) {
  CSeriesData d;
  for (int i = 1; i <= 327670; ++i) d.Add(i, 20.0, "", kLate + i);
  struct Case {
    double x0, x1;
    int maxTicks;
    std::vector<double> xs;
  } cases[] = {
      {0, 327670, 6, {100000, 200000, 300000}},
      {0, 327670, 40, {}},  // checked for count and spacing only
      {1000.5, 1003.5, 10, {1001, 1002, 1003}},
      {1000.2, 1000.8, 10, {}},  // zoomed in between two points: no tick is true
      {7, 7, 3, {7}},
  };
  for (const Case& c : cases) {
    const std::vector<TimeTick> ticks = TimeTicks(d, c.x0, c.x1, c.maxTicks);
    EXPECT_LE(static_cast<int>(ticks.size()), c.maxTicks) << c.x0 << ".." << c.x1;
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].x - ticks[i - 1].x, 1.0);
    if (c.maxTicks == 40) {
      EXPECT_GE(ticks.size(), 10u);
      continue;
    }
    std::vector<double> xs;
    for (const TimeTick& t : ticks) xs.push_back(t.x);
    EXPECT_EQ(xs, c.xs) << c.x0 << ".." << c.x1;
  }
}

TEST_F(TimeAxis, PointsWithoutATimeGetNoTick) {
  CSeriesData d;
  d.Add(0, 40.0, "");  // the guide's points have no time
  d.Add(1, 20.0, "", kLate);
  d.Add(2, 20.0, "", kLate + 1);
  EXPECT_EQ(Texts(TimeTicks(d, -1, 3, 10)),
            (std::vector<std::string>{"1 23:59:00 2026-12-14", "2 23:59:01 "}));
}
