// SPDX-License-Identifier: GPL-3.0-or-later
// The point store of a chart series: order, labels, extremes and decimation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "SeriesData.h"

using hidvarnok::chart::CSeriesData;
using hidvarnok::chart::Extremes;
using hidvarnok::chart::XY;

namespace {

CSeriesData Wave(std::size_t n) {
  CSeriesData d;
  for (std::size_t i = 1; i <= n; ++i) {
    d.Add(static_cast<double>(i), 20.0 + 5.0 * std::sin(i * 0.01) + (i % 7) * 0.1, "t");
  }
  return d;
}

}  // namespace

TEST(SeriesData, KeepsPointsAndLabelsInOrder) {
  CSeriesData d;
  EXPECT_EQ(d.Add(1.0, 10.0, "first"), 0u);
  EXPECT_EQ(d.Add(2.0, 11.0, ""), 1u);
  EXPECT_EQ(d.Add(3.0, 12.0, "third"), 2u);
  ASSERT_EQ(d.Size(), 3u);
  EXPECT_EQ(d.Label(0), "first");
  EXPECT_EQ(d.Label(1), "");
  EXPECT_EQ(d.Label(2), "third");
  EXPECT_DOUBLE_EQ(d.Y(2), 12.0);
}

TEST(SeriesData, KeepsXAscendingWhenAPointComesOutOfOrder) {
  CSeriesData d;
  d.Add(1.0, 1.0, "a");
  d.Add(3.0, 3.0, "c");
  EXPECT_EQ(d.Add(2.0, 2.0, "b"), 1u);
  EXPECT_EQ(d.Add(0.0, 9.0, "z"), 0u);
  EXPECT_EQ(d.Add(0.0, 8.0, "y"), 1u);  // after the equal x already there
  const char* labels[] = {"z", "y", "a", "b", "c"};
  for (std::size_t i = 0; i < d.Size(); ++i) {
    EXPECT_EQ(d.Label(i), labels[i]) << i;
    if (i > 0) {
      EXPECT_LE(d.X(i - 1), d.X(i));
    }
  }
  Extremes e;
  ASSERT_TRUE(d.ExtremesIn(0, d.Size(), e));
  EXPECT_EQ(e.maxIndex, 0u);
  EXPECT_EQ(e.minIndex, 2u);
}

TEST(SeriesData, ClearEmptiesTheSeries) {
  CSeriesData d = Wave(1000);
  d.Clear();
  EXPECT_TRUE(d.Empty());
  Extremes e;
  EXPECT_FALSE(d.ExtremesIn(0, 10, e));
  EXPECT_EQ(d.Add(1.0, 5.0, "x"), 0u);
  ASSERT_TRUE(d.ExtremesIn(0, 1, e));
  EXPECT_DOUBLE_EQ(e.min, 5.0);
}

TEST(SeriesData, ExtremesOfEveryRangeMatchAPlainScan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  CSeriesData d;
  for (int i = 0; i < 1000; ++i) d.Add(i, value(rng), "");
  std::uniform_int_distribution<std::size_t> index(0, d.Size());
  for (int k = 0; k < 2000; ++k) {
    std::size_t a = index(rng), b = index(rng);
    if (a > b) std::swap(a, b);
    Extremes e;
    ASSERT_EQ(d.ExtremesIn(a, b, e), a < b);
    if (a == b) continue;
    double lo = d.Y(a), hi = d.Y(a);
    for (std::size_t i = a; i < b; ++i) lo = std::min(lo, d.Y(i)), hi = std::max(hi, d.Y(i));
    EXPECT_EQ(e.min, lo);
    EXPECT_EQ(e.max, hi);
    EXPECT_EQ(d.Y(e.minIndex), lo);
    EXPECT_EQ(d.Y(e.maxIndex), hi);
  }
}

TEST(SeriesData, ExtremesInXTakeThePointsOfTheXRange) {
  CSeriesData d = Wave(500);
  Extremes e;
  ASSERT_TRUE(d.ExtremesInX(100.0, 200.0, e));
  EXPECT_GE(d.X(e.minIndex), 100.0);
  EXPECT_LE(d.X(e.maxIndex), 200.0);
  EXPECT_FALSE(d.ExtremesInX(600.0, 700.0, e));
}

TEST(SeriesData, SmallRangesAreCopiedWhole) {
  CSeriesData d = Wave(200);
  std::vector<XY> out;
  d.Decimate(1.0, 200.0, 100, out);
  ASSERT_EQ(out.size(), 200u);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].x, d.X(i));
}

TEST(SeriesData, DecimationKeepsTheExtremesOfEachColumn) {
  // Spikes that a sampling decimation would lose.
  CSeriesData d;
  const std::size_t n = 327670;
  for (std::size_t i = 1; i <= n; ++i) {
    double y = 20.0 + (i % 13) * 0.01;
    if (i % 1009 == 0) y = 90.0;
    if (i % 2003 == 0) y = -40.0;
    d.Add(static_cast<double>(i), y, "");
  }
  const int columns = 1000;
  const double x0 = 1.0, x1 = static_cast<double>(n);
  std::vector<XY> out;
  d.Decimate(x0, x1, columns, out);
  EXPECT_LE(out.size(), static_cast<std::size_t>(2 * columns + 2));
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1].x, out[i].x);

  // Every column's lowest and highest point is among the drawn points.
  const double width = (x1 - x0) / columns;
  std::set<double> drawn;
  for (const XY& p : out) drawn.insert(p.x);
  std::size_t begin = 0;
  for (int c = 0; c < columns; ++c) {
    std::size_t end = c + 1 == columns ? d.Size() : d.LowerBound(x0 + (c + 1) * width);
    if (end == begin) continue;
    Extremes e;
    ASSERT_TRUE(d.ExtremesIn(begin, end, e));
    EXPECT_TRUE(drawn.count(d.X(e.minIndex))) << "column " << c;
    EXPECT_TRUE(drawn.count(d.X(e.maxIndex))) << "column " << c;
    begin = end;
  }
  // Nothing is drawn that is not a stored point.
  for (const XY& p : out) EXPECT_EQ(p.y, d.Y(d.LowerBound(p.x)));
}

TEST(SeriesData, DecimationAddsTheNeighboursOutsideTheRange) {
  CSeriesData d = Wave(100000);
  std::vector<XY> out;
  d.Decimate(5000.5, 6000.5, 100, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().x, 5000.0);
  EXPECT_EQ(out.back().x, 6001.0);
}

TEST(SeriesData, DecimationOfAnEmptyRangeKeepsTheLineAcrossIt) {
  CSeriesData d;
  d.Add(1.0, 1.0, "");
  d.Add(10.0, 2.0, "");
  std::vector<XY> out;
  d.Decimate(4.0, 6.0, 100, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 1.0);
  EXPECT_EQ(out[1].x, 10.0);
}

TEST(SeriesData, FindsTheFirstPointOfATime) {
  CSeriesData d;
  d.Add(0.0, 1.0, "");  // no time
  for (int i = 1; i <= 10; ++i) d.Add(i, i, "", 100.0 + 10 * i);
  EXPECT_TRUE(std::isnan(d.Time(0)));
  EXPECT_EQ(d.Time(1), 110.0);
  EXPECT_EQ(d.FirstAtOrAfterTime(0.0), 1u);
  EXPECT_EQ(d.FirstAtOrAfterTime(150.0), 5u);
  EXPECT_EQ(d.FirstAtOrAfterTime(151.0), 6u);
  EXPECT_EQ(d.FirstAtOrAfterTime(201.0), d.Size());
  // An out-of-order insertion keeps each point's time with it.
  d.Add(4.5, 0.0, "", 145.0);
  EXPECT_EQ(d.Time(5), 145.0);
  EXPECT_EQ(d.FirstAtOrAfterTime(145.0), 5u);
}

// Points keep their x, time and label exactly also where the compact form
// cannot hold them (a fraction, a long gap, no time, a label of its own), and
// an insertion before the end moves them unchanged.
TEST(SeriesData, KeepsEveryXTimeAndLabelThroughCompactStorageAndInsertion) {
  struct Case {
    double x, time;
    bool timed;
    const char* label;
  };
  const Case cases[] = {
      {1, 1767225600, true, ""},           {2, 1767225601, true, ""},
      {2.5, 1767225601.5, false, "half"},  {3, CSeriesData::kNoTime, false, ""},
      {70000, 1767225600 + 90000, true, ""}, {70001, 1767225600 + 90001, false, "own"},
  };
  CSeriesData d;
  for (int i = 0; i < 200; ++i) d.AddTimed(100000 + i, i * 0.0625, 1767300000 + i);  // blocks after them
  for (const Case& c : cases) {
    if (c.timed) {
      d.AddTimed(c.x, 20.0, c.time);
    } else {
      d.Add(c.x, 20.0, c.label, c.time);
    }
  }
  ASSERT_EQ(d.Size(), 206u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(d.X(i), c.x) << i;
    if (std::isnan(c.time)) {
      EXPECT_TRUE(std::isnan(d.Time(i))) << i;
    } else {
      EXPECT_EQ(d.Time(i), c.time) << i;
    }
    EXPECT_EQ(d.LabelIsTime(i), c.timed) << i;
    EXPECT_EQ(d.Label(i), c.label) << i;
  }
  for (std::size_t i = 6; i < d.Size(); ++i) {
    ASSERT_EQ(d.X(i), 100000.0 + static_cast<double>(i - 6)) << i;
    ASSERT_EQ(d.Time(i), 1767300000.0 + static_cast<double>(i - 6)) << i;
    ASSERT_EQ(d.Y(i), static_cast<double>(i - 6) * 0.0625) << i;
  }
  Extremes e;
  ASSERT_TRUE(d.ExtremesIn(0, d.Size(), e));
  EXPECT_EQ(e.minIndex, 6u);
  EXPECT_EQ(e.maxIndex, 0u);
}
