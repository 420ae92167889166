// SPDX-License-Identifier: GPL-3.0-or-later
// The "Curve" page: its controls, the guide drawn once, the "Load" box, the
// point counter and its limit, the time labels of the points, and a series
// for each of several thermometers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QValueAxis>
#include <QLineSeries>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "TChart.h"
#include "TeeCommander.h"
#include "CurvePage.h"
#include "DialogUnits.h"

namespace {

// 2009-06-01 14:03:07 UTC.
constexpr std::time_t kWhen = 1243864987;

class CurvePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    page.SetClock([this] { return now; });
  }
  const hidvarnok::chart::CSeriesData& Reading() const { return page.Chart()->Points(0); }
  const hidvarnok::chart::CSeriesData& Guide() const { return page.Chart()->Points(1); }
  CCurvePage page;
  std::time_t now = kWhen;
};

}  // namespace

TEST_F(CurvePageTest, ControlsAreFoundByTheirIds) {
  EXPECT_EQ(page.findChild<CTeeCommander*>("1014"), page.Commander());
  EXPECT_EQ(page.findChild<CTChart*>("1015"), page.Chart());
  QCheckBox* load = page.findChild<QCheckBox*>("1016");
  ASSERT_EQ(load, page.LoadBox());
  EXPECT_EQ(load->text(), "Load");
  EXPECT_FALSE(load->isChecked());
  const CDialogUnits du(&page);
  EXPECT_EQ(page.Commander()->geometry(), du.Rect(1, 0, 260, 17));
  EXPECT_EQ(page.Chart()->geometry(), du.Rect(0, 17, 263, 183));
  EXPECT_EQ(page.LoadBox()->pos(), du.Rect(2, 206, 43, 8).topLeft());
}

TEST_F(CurvePageTest, TheCommanderActsOnThePagesChart) {
  EXPECT_EQ(page.Commander()->Chart(), page.Chart());
}

TEST_F(CurvePageTest, SeriesTitlesAndColours) {
  QLineSeries* reading = page.Chart()->DrawnSeries(0);
  QLineSeries* guide = page.Chart()->DrawnSeries(1);
  EXPECT_EQ(reading->name(), "temp");
  EXPECT_EQ(reading->pen().color(), QColor(Qt::red));
  EXPECT_EQ(guide->pen().color(), QColor(192, 192, 192));
  EXPECT_EQ(guide->pen().style(), Qt::DotLine);
  EXPECT_EQ(guide->name(), "`");
  page.AddReading(20.0);
  EXPECT_EQ(guide->name(), " ");
  EXPECT_EQ(reading->name(), "temp");
}

TEST_F(CurvePageTest, TheFirstReadingDrawsTheGuideEvenWithLoadUnticked) {
  page.AddReading(-5.0);
  ASSERT_EQ(Guide().Size(), 2u);
  EXPECT_EQ(Guide().X(0), 0.0);
  EXPECT_EQ(Guide().Y(0), 15.0);
  EXPECT_EQ(Guide().Label(0), "");
  EXPECT_EQ(Guide().X(1), 0.0);
  EXPECT_EQ(Guide().Y(1), -25.0);
  EXPECT_EQ(Guide().Label(1), "");
  EXPECT_TRUE(Reading().Empty());
  EXPECT_EQ(page.PointCounter(), 0);
}

TEST_F(CurvePageTest, TheGuideIsDrawnOnceFromTheFirstReading) {
  page.SetLoadBox(true);
  page.AddReading(20.0);
  page.AddReading(70.0);  // a later reading, say after a unit switch
  page.AddReading(-40.0);
  ASSERT_EQ(Guide().Size(), 2u);
  EXPECT_EQ(Guide().Y(0), 40.0);
  EXPECT_EQ(Guide().Y(1), 0.0);
  // Values are plotted as given, in whatever unit they come.
  ASSERT_EQ(Reading().Size(), 3u);
  EXPECT_EQ(Reading().Y(1), 70.0);
  EXPECT_EQ(Reading().Y(2), -40.0);
}

TEST_F(CurvePageTest, TickedReadingsArePlottedWithRunningNumbersAndTimeLabels) {
  page.SetLoadBox(true);
  page.AddReading(21.5);
  now += 1;
  page.AddReading(21.75);
  ASSERT_EQ(Reading().Size(), 2u);
  EXPECT_EQ(Reading().X(0), 1.0);
  EXPECT_EQ(Reading().Y(0), 21.5);
  EXPECT_EQ(page.Chart()->PointLabel(0, 0), "2009-06-01 14:03:07");
  EXPECT_EQ(Reading().X(1), 2.0);
  EXPECT_EQ(page.Chart()->PointLabel(0, 1), "2009-06-01 14:03:08");
  EXPECT_EQ(page.PointCounter(), 2);
  // The label is what the curve's tool tip shows.
  EXPECT_EQ(page.Chart()->PointToolTip(0, 2.0), "2009-06-01 14:03:08\n2: 21.75");
}

TEST_F(CurvePageTest, UntickedReadingsAreDroppedAndNumberingGoesOnWithoutAGap) {
  page.SetLoadBox(true);
  page.AddReading(20.0);
  page.AddReading(20.1);
  page.LoadBox()->setChecked(false);
  now += 10;
  page.AddReading(20.2);
  page.AddReading(20.3);
  EXPECT_EQ(Reading().Size(), 2u);
  EXPECT_EQ(page.PointCounter(), 2);
  page.LoadBox()->setChecked(true);
  now += 10;
  page.AddReading(20.4);
  ASSERT_EQ(Reading().Size(), 3u);
  EXPECT_EQ(Reading().X(2), 3.0);
  EXPECT_EQ(Reading().Y(2), static_cast<double>(20.4f));  // a reading is kept as a float
  EXPECT_EQ(page.Chart()->PointLabel(0, 2), "2009-06-01 14:03:27");
}

TEST_F(CurvePageTest, TheBottomAxisShowsTheTimeOfThePointsUnderItsTicks) {
  page.resize(page.sizeHint() * 2);
  page.show();
  page.SetLoadBox(true);
  // Half an hour of readings, a pause of a day, half an hour more.
  for (int i = 0; i < 60; ++i) {
    if (i == 30) now += 86400;
    page.AddReading(20.0 + i % 3);
    now += 60;
  }
  auto* axis = qobject_cast<QCategoryAxis*>(page.Chart()->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(axis, nullptr);
  for (double zoom : {1.0, 8.0, 2.0}) {
    page.Chart()->Zoom(zoom);
    page.Chart()->Flush();
    const QStringList labels = axis->categoriesLabels();
    ASSERT_GE(labels.size(), 2) << "zoom " << zoom;
    bool dayChangeShown = false;
    for (const QString& label : labels) {
      // x is the point number: the time under the tick is its point's.
      const double x = axis->endValue(label);
      ASSERT_GE(x, 1.0);
      const std::string stamp(page.Chart()->PointLabel(0, static_cast<std::size_t>(x) - 1));
      EXPECT_TRUE(label.startsWith(QString::fromStdString(stamp.substr(11)))) << label.toStdString() << " at " << x;
      dayChangeShown = dayChangeShown || label.endsWith(QStringLiteral("2009-06-02"));
    }
    if (zoom == 1.0) {
      EXPECT_TRUE(labels.first().endsWith(QStringLiteral("<br>2009-06-01"))) << labels.first().toStdString();
      EXPECT_TRUE(dayChangeShown) << labels.join(' ').toStdString();
      EXPECT_LE(axis->max(), 61.0);  // the pause left no gap
    }
  }
}

TEST_F(CurvePageTest, SetLoadBoxTicksButNeverUnticks) {
  bool ticked = true;
  page.IsLoadBoxTicked(ticked);
  EXPECT_FALSE(ticked);
  page.SetLoadBox(false);
  page.IsLoadBoxTicked(ticked);
  EXPECT_FALSE(ticked);
  page.SetLoadBox(true);
  page.IsLoadBoxTicked(ticked);
  EXPECT_TRUE(ticked);
  page.SetLoadBox(false);
  page.IsLoadBoxTicked(ticked);
  EXPECT_TRUE(ticked);
  // The user unticks it; the next configuration load ticks it again.
  page.LoadBox()->setChecked(false);
  page.IsLoadBoxTicked(ticked);
  EXPECT_FALSE(ticked);
  page.SetLoadBox(true);
  EXPECT_TRUE(page.LoadBox()->isChecked());
}

TEST_F(CurvePageTest, ThePointPastTheLimitEmptiesTheReadingSeries) {
  page.SetLoadBox(true);
  for (int i = 0; i < CCurvePage::kPointLimit; ++i) page.AddReading(20.0 + (i % 100) * 0.01);
  EXPECT_EQ(CCurvePage::kPointLimit, 327670);
  EXPECT_EQ(page.PointCounter(), 327670);
  ASSERT_EQ(Reading().Size(), 327670u);
  EXPECT_EQ(Reading().X(327669), 327670.0);

  page.AddReading(30.0);
  EXPECT_EQ(page.PointCounter(), 0);
  EXPECT_TRUE(Reading().Empty());
  // The guide keeps its two points at x 0.
  ASSERT_EQ(Guide().Size(), 2u);
  EXPECT_EQ(Guide().X(0), 0.0);

  page.AddReading(31.0);
  EXPECT_EQ(page.PointCounter(), 1);
  ASSERT_EQ(Reading().Size(), 1u);
  EXPECT_EQ(Reading().X(0), 1.0);
  EXPECT_EQ(Reading().Y(0), 31.0);
}

TEST_F(CurvePageTest, TheChartDrawsWhatThePageAdded) {
  page.SetLoadBox(true);
  page.AddReading(20.0);
  page.AddReading(22.0);
  QApplication::processEvents();
  EXPECT_FALSE(page.Chart()->RefreshPending());
  EXPECT_EQ(page.Chart()->DrawnSeries(0)->count(), 2);
  EXPECT_EQ(page.Chart()->DrawnSeries(1)->count(), 2);
}

// The choice of the time window shown: the last 10 minutes, hour, day, 7
// days, 30 days or year, or everything, on a full curve of one reading a
// second (3.8 days: the longer windows show all of it, as everything does). The view changes; the
// points do not, and the y axis follows the visible points.
TEST_F(CurvePageTest, TheTimeWindowSetsTheVisibleRangeOfAFullCurve) {
  QComboBox* box = page.findChild<QComboBox*>("1100");
  ASSERT_EQ(box, page.WindowBox());
  ASSERT_EQ(box->count(), 7);
  EXPECT_EQ(box->itemText(0), "Last 10 minutes");
  EXPECT_EQ(box->itemText(1), "Last hour");
  EXPECT_EQ(box->itemText(2), "Last day");
  EXPECT_EQ(box->itemText(3), "Last 7 days");
  EXPECT_EQ(box->itemText(4), "Last 30 days");
  EXPECT_EQ(box->itemText(5), "Last year");
  EXPECT_EQ(box->itemText(6), "Everything");
  EXPECT_EQ(box->currentIndex(), 6);

  page.SetLoadBox(true);
  const int n = CCurvePage::kPointLimit;
  // A slow daily swing with a spike of its own in each window.
  auto reading = [](int x) {
    if (x == 327500) return 45.0;
    if (x == 325000) return -15.0;
    if (x == 250000) return 60.0;
    return 20.0 + 5.0 * std::sin(x * 2 * 3.14159265358979 / 86400.0);
  };
  for (int x = 1; x <= n; ++x) {
    page.AddReading(reading(x));
    ++now;
  }
  ASSERT_EQ(Reading().Size(), static_cast<std::size_t>(n));

  QValueAxis* xAxis = qobject_cast<QValueAxis*>(page.Chart()->chart()->axes(Qt::Horizontal).value(0));
  QValueAxis* yAxis = qobject_cast<QValueAxis*>(page.Chart()->chart()->axes(Qt::Vertical).value(0));
  struct Case {
    int index;
    double x0;
  };
  // The last point was taken at now - 1; a window of s seconds starts at the
  // point taken at now - 1 - s, which is x = n - s.
  const Case cases[] = {{0, n - 600.0}, {1, n - 3600.0}, {2, n - 86400.0}, {3, 0.0}, {4, 0.0}, {5, 0.0}, {6, 0.0},
                        {0, n - 600.0}};
  for (const Case& c : cases) {
    box->setCurrentIndex(c.index);
    page.Chart()->Flush();
    EXPECT_EQ(xAxis->min(), c.x0) << c.index;
    EXPECT_EQ(xAxis->max(), n) << c.index;
    // The visible points, the guide too when it is in view.
    double lo = 1e9, hi = -1e9;
    for (int x = std::max(1, static_cast<int>(c.x0)); x <= n; ++x) {
      lo = std::min(lo, reading(x)), hi = std::max(hi, reading(x));
    }
    if (c.x0 <= 0.0) lo = std::min(lo, Guide().Y(1)), hi = std::max(hi, Guide().Y(0));
    EXPECT_LE(yAxis->min(), lo) << c.index;
    EXPECT_GE(yAxis->max(), hi) << c.index;
    EXPECT_LE(yAxis->max() - yAxis->min(), (hi - lo) * 1.11) << c.index;
    EXPECT_EQ(Reading().Size(), static_cast<std::size_t>(n));
  }
}

TEST_F(CurvePageTest, TheTimeWindowFollowsNewReadings) {
  page.SetLoadBox(true);
  for (int i = 0; i < 1000; ++i, ++now) page.AddReading(20.0);
  page.WindowBox()->setCurrentIndex(0);  // last 10 minutes
  EXPECT_EQ(page.Chart()->ViewRanges().x0, 400.0);
  page.AddReading(99.0);
  const CTChart::Ranges r = page.Chart()->ViewRanges();
  EXPECT_EQ(r.x0, 401.0);
  EXPECT_EQ(r.x1, 1001.0);
  EXPECT_GE(r.y1, 99.0);
}

// Several thermometers: a series each, their readings numbered in rounds;
// the round past the limit empties every reading series but the guide; an
// overview takes its place between the chart and the row below it.
TEST_F(CurvePageTest, SeveralThermometersDrawASeriesEachNumberedInRounds) {
  page.SetLoadBox(true);
  page.NameSeries(0, QStringLiteral("Freezer"));
  page.NameSeries(4, QStringLiteral("Cellar"));
  EXPECT_EQ(page.SeriesOf(0), 0);
  EXPECT_EQ(page.SeriesOf(4), 2);
  EXPECT_EQ(page.SeriesOf(1), -1);
  EXPECT_EQ(page.Chart()->DrawnSeries(2)->name(), "Cellar");
  EXPECT_NE(page.Chart()->DrawnSeries(2)->pen().color(), page.Chart()->DrawnSeries(0)->pen().color());
  for (int i = 0; i < CCurvePage::kPointLimit; ++i) {
    page.AddReading(4, 5.0, kWhen + i);
    page.AddReading(0, -18.0, kWhen + i);
  }
  const auto& cellar = page.Chart()->Points(2);
  ASSERT_EQ(cellar.Size(), static_cast<std::size_t>(CCurvePage::kPointLimit));
  EXPECT_EQ(cellar.X(9), 10.0);
  EXPECT_EQ(Reading().X(9), 10.0);
  EXPECT_EQ(page.Chart()->PointLabel(2, 9), "2009-06-01 14:03:16");
  EXPECT_EQ(page.PointCounter(), CCurvePage::kPointLimit);

  page.AddReading(0, -18.0, kWhen);
  EXPECT_EQ(page.PointCounter(), 0);
  EXPECT_TRUE(Reading().Empty());
  EXPECT_TRUE(cellar.Empty());
  EXPECT_EQ(Guide().Size(), 2u);

  auto* overview = new QWidget;  // the page's from here on
  page.resize(page.sizeHint() + QSize(100, 200));
  page.show();
  QApplication::processEvents();
  const QRect chartAlone = page.Chart()->geometry();
  page.SetOverview(overview);
  EXPECT_EQ(overview->parentWidget(), &page);
  EXPECT_EQ(overview->y(), page.Chart()->geometry().bottom() + 1);
  EXPECT_EQ(overview->geometry().bottom(), chartAlone.bottom());
  EXPECT_LE(overview->height(), chartAlone.height() * 2 / 5);

  // On a wide page the overview stands beside the curve, as high as it.
  page.resize(page.sizeHint() * 2);
  QApplication::processEvents();
  EXPECT_EQ(overview->x(), page.Chart()->geometry().right() + 1);
  EXPECT_EQ(overview->y(), page.Chart()->y());
  EXPECT_EQ(overview->height(), page.Chart()->height());
  EXPECT_GT(page.Chart()->height(), chartAlone.height());
}
