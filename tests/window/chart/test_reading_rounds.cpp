// SPDX-License-Identifier: GPL-3.0-or-later
// The rounds of several reading series, and the colours that tell them apart.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ReadingRounds.h"
#include "SeriesPalette.h"

using hidvarnok::chart::CReadingRounds;

// Checks how readings of several series get a shared x, and that the series colours can be told
// apart. The rounds are run through a table of reading orders, each on a fresh counter that is
// cleared at the end; the colours are turned into CIELAB, where distance follows perceived
// difference, and compared pair by pair.
TEST(ReadingRounds, ReadingsOfOneRoundShareAnXAndAReturningSeriesJoinsThePresent) {
  const struct {
    const char* what;
    std::vector<int> series;  // in the order their readings come
    std::vector<int> x;
  } cases[] = {
      {"one series numbers its readings", {0, 0, 0}, {1, 2, 3}},
      {"three series in rounds", {0, 1, 2, 1, 0, 2}, {1, 1, 1, 2, 2, 2}},
      {"a series away for two rounds", {0, 1, 0, 0, 1}, {1, 1, 2, 3, 3}},
      {"a series first seen late", {0, 0, 0, 5, 0}, {1, 2, 3, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CReadingRounds rounds;
    std::vector<int> x;
    // A series joins the latest round unless it already has a reading there, which opens a new
    // one. For 0, 1, 0, 0, 1 series 0 opens rounds 2 and 3, and series 1 then joins 3, skipping 2.
    for (const int s : c.series) x.push_back(rounds.Next(s));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(rounds.Latest(), c.x.back());
    rounds.Clear();
    // 0 means no round yet; the first reading after clearing gets 1.
    EXPECT_EQ(rounds.Latest(), 0);
    EXPECT_EQ(rounds.Next(c.series.back()), 1);
  }
}

namespace {

// CIELAB of an sRGB colour (D65).
std::vector<double> Lab(const QColor& colour) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double r = linear(colour.redF()), g = linear(colour.greenF()), b = linear(colour.blueF());
  // Each sum is divided by the white point, so white gives 1 in all three and comes out as
  // lightness 100 without colour.
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

}  // namespace

TEST(SeriesPalette, ThirtyTwoColoursStayApartAndShowOnWhite) {
  using hidvarnok::chart::SeriesColour;
  EXPECT_EQ(SeriesColour(0), QColor(255, 0, 0));  // the single reading series' red
  double closest = 1e9;
  for (int i = 0; i < hidvarnok::chart::kPaletteSize; ++i) {
    const std::vector<double> a = Lab(SeriesColour(i));
    // White has lightness 100, so the upper bound of 72 keeps every colour at least 28 away from
    // the background.
    EXPECT_GE(a[0], 25.0) << i;
    EXPECT_LE(a[0], 72.0) << i;
    // Only earlier colours are visited, so each pair is measured once and no colour against
    // itself.
    for (int j = 0; j < i; ++j) {
      const std::vector<double> b = Lab(SeriesColour(j));
      closest = std::min(closest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
  }
  EXPECT_GE(closest, 28.0);
  // An index past the end starts the palette again.
  EXPECT_EQ(SeriesColour(hidvarnok::chart::kPaletteSize), SeriesColour(0));
}
