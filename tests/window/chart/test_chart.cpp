// SPDX-License-Identifier: GPL-3.0-or-later
// The chart and its tool bar: initial state, series operations, batched
// refresh, decimated drawing, view commands and saving as PNG.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "TChart.h"
#include "TeeCommander.h"

namespace {

QValueAxis* Axis(CTChart& chart, Qt::Orientation o) {
  return qobject_cast<QValueAxis*>(chart.chart()->axes(o).value(0));
}

// A chart of the size the benchmarks use, shown on the offscreen screen.
std::unique_ptr<CTChart> ShownChart() {
  auto chart = std::make_unique<CTChart>();
  chart->resize(1000, 600);
  chart->show();
  QApplication::processEvents();
  return chart;
}

void Fill(CTChart& chart, int n) {
  CSeries s = chart.Series(0);
  for (int i = 1; i <= n; ++i) s.AddXY(i, 20.0 + 10.0 * std::sin(i * 0.001), "t", 5);
}

void Mouse(CTChart& chart, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, chart.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(chart.viewport(), &event);
}

void Drag(CTChart& chart, QPointF from, QPointF to, Qt::MouseButton button) {
  Mouse(chart, QEvent::MouseButtonPress, from, button, button);
  Mouse(chart, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
  Mouse(chart, QEvent::MouseMove, to, Qt::NoButton, button);
  Mouse(chart, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

QPointF ValueAt(CTChart& chart, QPointF at) {
  return chart.chart()->mapToValue(chart.chart()->mapFromScene(chart.mapToScene(at.toPoint())));
}

}  // namespace

TEST(Chart, StartsWithTheReadingAndTheGuideSeries) {
  CTChart chart;
  EXPECT_EQ(chart.chart()->title(), "HIDVarnok");
  ASSERT_EQ(chart.SeriesCount(), 2);
  QLineSeries* reading = chart.DrawnSeries(0);
  QLineSeries* guide = chart.DrawnSeries(1);
  EXPECT_EQ(reading->name(), "temp");
  EXPECT_EQ(reading->pen().color(), QColor(255, 0, 0));
  EXPECT_EQ(reading->pen().style(), Qt::SolidLine);
  EXPECT_EQ(guide->name(), "`");
  EXPECT_EQ(guide->pen().color(), QColor(192, 192, 192));
  EXPECT_EQ(guide->pen().style(), Qt::DotLine);
  EXPECT_FALSE(reading->pointsVisible());
  EXPECT_FALSE(reading->pointLabelsVisible());
  EXPECT_TRUE(chart.Points(0).Empty());
  EXPECT_TRUE(chart.Points(1).Empty());
}

// The legend names the reading alone, in its red: the guide only spans the
// value axis, and has no marker whatever its title (the curve page gives it " ").
TEST(Chart, TheLegendShowsTheReadingAlone) {
  const auto chart = ShownChart();
  const auto expectReadingAlone = [&chart] {
    QList<QLegendMarker*> shown;
    for (QLegendMarker* marker : chart->chart()->legend()->markers())
      if (marker->isVisible()) shown << marker;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->series(), chart->DrawnSeries(0));
    EXPECT_EQ(shown[0]->label(), "temp");
    EXPECT_EQ(shown[0]->brush().color(), QColor(255, 0, 0));
  };
  expectReadingAlone();
  chart->Series(1).AddXY(0.0, 23.5, {}, 5);
  chart->Series(1).AddXY(0.0, 20.5, {}, 5);
  chart->Series(1).SetTitle(QStringLiteral(" "));
  chart->Series(0).AddXY(1, 22, "t", 5);
  chart->Flush();
  QApplication::processEvents();
  expectReadingAlone();
}

// Several reading series: each in its colour, the emphasised one drawn again
// on top and wider, its times on the time axis, its legend entry in bold; a
// hidden one leaves the view's ranges; a legend that cannot name every
// series gives way.
TEST(Chart, SeveralReadingSeriesTheEmphasisedOneOnTop) {
  const auto chart = ShownChart();
  const int second = chart->AddReadingSeries(QStringLiteral("Cellar"), QColor(0, 0, 255));
  EXPECT_EQ(second, 2);
  EXPECT_EQ(chart->DrawnSeries(second)->pen().color(), QColor(0, 0, 255));
  for (int i = 1; i <= 3; ++i) {
    chart->Series(0).AddXY(i, 20.0, "t", 5, 1000.0 + i);
    chart->Series(second).AddXY(i, 30.0, "t", 5, 1000.0 + i);
  }
  chart->Emphasise(second);
  chart->Flush();
  // The emphasis: the last series drawn, not in the legend.
  QLineSeries* top = qobject_cast<QLineSeries*>(chart->chart()->series().last());
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top, chart->DrawnSeries(second));
  EXPECT_EQ(top->pen().color(), QColor(0, 0, 255));
  EXPECT_EQ(top->pen().width(), 3);
  EXPECT_EQ(top->points(), chart->DrawnSeries(second)->points());
  for (QLegendMarker* marker : chart->chart()->legend()->markers(top)) EXPECT_FALSE(marker->isVisible());
  EXPECT_TRUE(chart->chart()->legend()->markers(chart->DrawnSeries(second))[0]->font().bold());
  EXPECT_FALSE(chart->chart()->legend()->markers(chart->DrawnSeries(0))[0]->font().bold());
  // The time axis stays labelled from the series shown.
  chart->SetSeriesVisible(0, false);
  chart->Flush();
  EXPECT_TRUE(chart->DrawnSeries(0)->points().isEmpty());
  EXPECT_FALSE(qobject_cast<QCategoryAxis*>(chart->chart()->axes(Qt::Horizontal).value(0))->categoriesLabels().isEmpty());
  EXPECT_GT(chart->ViewRanges().y0, 20.0);
  chart->SetSeriesVisible(0, true);
  chart->Emphasise(-1);
  chart->Flush();
  EXPECT_TRUE(top->points().isEmpty());

  EXPECT_TRUE(chart->chart()->legend()->isVisible());
  for (int i = 0; i < 30; ++i) chart->AddReadingSeries(QStringLiteral("Thermometer %1").arg(i), QColor(0, 0, 0));
  chart->Flush();
  EXPECT_FALSE(chart->chart()->legend()->isVisible());
}

TEST(Chart, LinkStandsForTheChartWhileItLives) {
  auto chart = std::make_unique<CTChart>();
  const long link = chart->GetChartLink();
  EXPECT_EQ(CTChart::FromChartLink(link), chart.get());
  CTChart other;
  EXPECT_NE(other.GetChartLink(), link);
  chart.reset();
  EXPECT_EQ(CTChart::FromChartLink(link), nullptr);
}

TEST(Chart, SeriesOperations) {
  CTChart chart;
  EXPECT_EQ(chart.Series(0).AddXY(1.0, 20.5, "2009-06-01 14:03:07", 5), 0);
  EXPECT_EQ(chart.Series(0).AddXY(2.0, 21.5, "2009-06-01 14:03:08", 5), 1);
  EXPECT_EQ(chart.Points(0).Size(), 2u);
  EXPECT_EQ(chart.Points(0).Label(1), "2009-06-01 14:03:08");
  chart.Series(1).SetTitle(" ");
  EXPECT_EQ(chart.DrawnSeries(1)->name(), " ");
  chart.Series(0).Clear();
  EXPECT_TRUE(chart.Points(0).Empty());
  // Indexes other than 0 and 1 stand for no series.
  EXPECT_FALSE(chart.Series(2).IsValid());
  EXPECT_EQ(chart.Series(2).AddXY(1.0, 1.0, "", 5), -1);
  EXPECT_EQ(chart.Series(-1).AddXY(1.0, 1.0, "", 5), -1);
}

TEST(Chart, AddingPointsRefreshesTheDrawingOnceWhenTheEventLoopTurns) {
  auto shown = ShownChart();  // wide enough to draw 100 points as they are
  CTChart& chart = *shown;
  int refreshes = 0;
  QObject::connect(&chart, &CTChart::ViewChanged, [&] { ++refreshes; });
  for (int i = 1; i <= 100; ++i) chart.Series(0).AddXY(i, i, "", 5);
  EXPECT_TRUE(chart.RefreshPending());
  EXPECT_EQ(chart.DrawnSeries(0)->count(), 0);
  QApplication::processEvents();
  EXPECT_FALSE(chart.RefreshPending());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(chart.DrawnSeries(0)->count(), 100);
}

TEST(Chart, FlushRefreshesAtOnce) {
  CTChart chart;
  chart.Series(0).AddXY(1, 5, "", 5);
  chart.Series(0).AddXY(2, 7, "", 5);
  chart.Flush();
  EXPECT_FALSE(chart.RefreshPending());
  ASSERT_EQ(chart.DrawnSeries(0)->count(), 2);
  EXPECT_EQ(chart.DrawnSeries(0)->at(1), QPointF(2, 7));
  EXPECT_EQ(Axis(chart, Qt::Horizontal)->min(), 1.0);
  EXPECT_EQ(Axis(chart, Qt::Horizontal)->max(), 2.0);
}

TEST(Chart, DrawsADecimatedCopyThatKeepsTheExtremes) {
  auto chart = ShownChart();
  const int n = 327670;
  Fill(*chart, n);
  chart->Series(0).AddXY(n + 1, 95.0, "spike", 5);
  chart->Series(0).AddXY(n + 2, -45.0, "dip", 5);
  chart->Flush();
  QLineSeries* drawn = chart->DrawnSeries(0);
  const int columns = static_cast<int>(chart->chart()->plotArea().width());
  ASSERT_GT(columns, 500);
  EXPECT_LE(drawn->count(), 2 * columns + 2);
  EXPECT_GT(drawn->count(), columns);
  double lo = 1e9, hi = -1e9;
  for (const QPointF& p : drawn->points()) lo = std::min(lo, p.y()), hi = std::max(hi, p.y());
  EXPECT_EQ(hi, 95.0);
  EXPECT_EQ(lo, -45.0);
  // Every point is still kept.
  EXPECT_EQ(chart->Points(0).Size(), static_cast<std::size_t>(n + 2));
}

TEST(Chart, FitAllShowsEveryPoint) {
  CTChart chart;
  chart.Series(1).AddXY(0, 40, "", 5);
  chart.Series(1).AddXY(0, 0, "", 5);
  for (int i = 1; i <= 50; ++i) chart.Series(0).AddXY(i, 20 + i * 0.1, "", 5);
  chart.Flush();
  QValueAxis* x = Axis(chart, Qt::Horizontal);
  QValueAxis* y = Axis(chart, Qt::Vertical);
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 50.0);
  EXPECT_LE(y->min(), 0.0);
  EXPECT_GE(y->max(), 40.0);
  EXPECT_LE(y->max() - y->min(), 40.0 * 1.11);
  // New points are followed.
  chart.Series(0).AddXY(60, 50, "", 5);
  chart.Flush();
  EXPECT_EQ(x->max(), 60.0);
  EXPECT_GE(y->max(), 50.0);
}

TEST(Chart, ZoomAndPanChangeTheAxisRangesAndFitAllRestoresThem) {
  CTChart chart;
  for (int i = 0; i <= 100; ++i) chart.Series(0).AddXY(i, i % 2 ? 10.0 : -10.0, "", 5);
  chart.Flush();
  QValueAxis* x = Axis(chart, Qt::Horizontal);
  QValueAxis* y = Axis(chart, Qt::Vertical);
  const double y0 = y->min(), y1 = y->max();
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 100.0);

  chart.ZoomIn();
  chart.Flush();
  EXPECT_DOUBLE_EQ(x->min(), 25.0);
  EXPECT_DOUBLE_EQ(x->max(), 75.0);
  EXPECT_DOUBLE_EQ(y->max() - y->min(), (y1 - y0) / 2);

  chart.Pan(0.5, 0.0);
  chart.Flush();
  EXPECT_DOUBLE_EQ(x->min(), 50.0);
  EXPECT_DOUBLE_EQ(x->max(), 100.0);

  chart.Pan(0.0, -0.25);
  chart.Flush();
  EXPECT_DOUBLE_EQ(y->max() - y->min(), (y1 - y0) / 2);
  EXPECT_LT(y->min(), (y0 + y1) / 2 - (y1 - y0) / 4);

  chart.ZoomOut();
  chart.Flush();
  EXPECT_DOUBLE_EQ(x->max() - x->min(), 100.0);
  EXPECT_DOUBLE_EQ(x->min(), 25.0);

  // A fixed view does not follow new points.
  chart.Series(0).AddXY(500, 0, "", 5);
  chart.Flush();
  EXPECT_DOUBLE_EQ(x->max(), 125.0);

  chart.ZoomToRect(10, 20, -5, 5);
  chart.Flush();
  EXPECT_EQ(x->min(), 10.0);
  EXPECT_EQ(x->max(), 20.0);
  EXPECT_EQ(y->min(), -5.0);
  EXPECT_EQ(y->max(), 5.0);

  chart.FitAll();
  chart.Flush();
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 500.0);
  EXPECT_DOUBLE_EQ(y->min(), y0);
  EXPECT_DOUBLE_EQ(y->max(), y1);
}

TEST(Chart, YFollowsThePointsOfAVisibleXRange) {
  CTChart chart;
  for (int i = 1; i <= 1000; ++i) chart.Series(0).AddXY(i, i < 500 ? i * 0.01 : 100.0 - i * 0.01, "", 5);
  chart.SetVisibleXRange(100, 200);
  chart.Flush();
  QValueAxis* x = Axis(chart, Qt::Horizontal);
  QValueAxis* y = Axis(chart, Qt::Vertical);
  EXPECT_EQ(x->min(), 100.0);
  EXPECT_EQ(x->max(), 200.0);
  double lo = 0, hi = 0;
  ASSERT_TRUE(chart.VisibleYExtremes(100, 200, lo, hi));
  EXPECT_DOUBLE_EQ(lo, 1.0);
  EXPECT_DOUBLE_EQ(hi, 2.0);
  EXPECT_LE(y->min(), lo);
  EXPECT_GE(y->max(), hi);
  EXPECT_LE(y->max() - y->min(), (hi - lo) * 1.11);

}

TEST(Chart, ATimeWindowShowsThePointsOfItsLastSecondsAndFollowsNewOnes) {
  CTChart chart;
  // The guide has no times; the readings are two seconds apart.
  chart.Series(1).AddXY(0, 60, "", 5);
  chart.Series(1).AddXY(0, -20, "", 5);
  for (int i = 1; i <= 1000; ++i) chart.Series(0).AddXY(i, 20.0 + i * 0.01, "", 5, 5000.0 + 2 * i);
  chart.ShowTimeWindow(100);
  chart.Flush();
  QValueAxis* x = Axis(chart, Qt::Horizontal);
  QValueAxis* y = Axis(chart, Qt::Vertical);
  // Times 6900 .. 7000: points 950 .. 1000.
  EXPECT_EQ(x->min(), 950.0);
  EXPECT_EQ(x->max(), 1000.0);
  EXPECT_LE(y->min(), 29.5);
  EXPECT_GE(y->max(), 30.0);
  EXPECT_GT(y->min(), 29.0);  // the guide, out of view, does not stretch it

  chart.Series(0).AddXY(1001, 50.0, "", 5, 7010.0);
  chart.Flush();
  EXPECT_EQ(x->min(), 955.0);
  EXPECT_EQ(x->max(), 1001.0);
  EXPECT_GE(y->max(), 50.0);

  // A window longer than the data shows all of it, the guide too.
  chart.ShowTimeWindow(1e9);
  chart.Flush();
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_LE(y->min(), -20.0);
}

TEST(Chart, ToolTipShowsTheLabelOfTheNearestPoint) {
  CTChart chart;
  chart.Series(0).AddXY(1, 20.5, "2009-06-01 14:03:07", 5);
  chart.Series(0).AddXY(2, 21.25, "2009-06-01 14:03:08", 5);
  EXPECT_EQ(chart.PointToolTip(0, 1.2), "2009-06-01 14:03:07\n1: 20.50");
  EXPECT_EQ(chart.PointToolTip(0, 1.7), "2009-06-01 14:03:08\n2: 21.25");
  EXPECT_EQ(chart.PointToolTip(0, 99), "2009-06-01 14:03:08\n2: 21.25");
  EXPECT_EQ(chart.PointToolTip(1, 1), "");
}

TEST(Chart, HoveringTheCurveShowsThePointsTimeInAToolTip) {
  auto chart = ShownChart();
  for (int i = 1; i <= 20; ++i) {
    chart->Series(0).AddXY(i, 20.0 + i, QString("2009-06-01 14:03:%1").arg(i, 2, 10, QChar('0')).toStdString(), 5);
  }
  chart->Flush();
  QApplication::processEvents();
  const QPointF onCurve = chart->chart()->mapToPosition(QPointF(7, 27), chart->DrawnSeries(0));
  const QPointF at = chart->mapFromScene(chart->chart()->mapToScene(onCurve));
  Mouse(*chart, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "2009-06-01 14:03:07\n7: 27.00");
  QToolTip::hideText();
}

TEST(Chart, SavesAReadablePng) {
  auto chart = ShownChart();
  Fill(*chart, 1000);
  QTemporaryDir dir;
  const QString path = dir.filePath("chart.png");
  ASSERT_TRUE(chart->SaveImage(path));
  QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), chart->size() * chart->devicePixelRatio());
  // Something red is drawn: the reading series.
  bool red = false;
  for (int yy = 0; yy < image.height() && !red; ++yy)
    for (int xx = 0; xx < image.width() && !red; ++xx) red = image.pixelColor(xx, yy) == QColor(255, 0, 0);
  EXPECT_TRUE(red);
}


TEST(Chart, DraggingARectangleZoomsIntoItAndDraggingBackFitsAll) {
  auto chart = ShownChart();
  for (int i = 0; i <= 100; ++i) chart->Series(0).AddXY(i, i % 10, "", 5);
  chart->Flush();
  QApplication::processEvents();
  const QRectF area = chart->chart()->plotArea();
  const QPointF from = area.topLeft() + QPointF(100, 50);
  const QPointF to = from + QPointF(300, 200);
  const QPointF a = ValueAt(*chart, from), b = ValueAt(*chart, to);
  Drag(*chart, from, to, Qt::LeftButton);
  chart->Flush();
  QValueAxis* x = Axis(*chart, Qt::Horizontal);
  QValueAxis* y = Axis(*chart, Qt::Vertical);
  EXPECT_NEAR(x->min(), a.x(), 1e-9);
  EXPECT_NEAR(x->max(), b.x(), 1e-9);
  EXPECT_NEAR(y->min(), b.y(), 1e-9);
  EXPECT_NEAR(y->max(), a.y(), 1e-9);

  Drag(*chart, to, from, Qt::LeftButton);  // up and to the left
  chart->Flush();
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 100.0);
}

TEST(Chart, DraggingWithThePanToolOrTheRightButtonPans) {
  auto chart = ShownChart();
  for (int i = 0; i <= 100; ++i) chart->Series(0).AddXY(i, i % 10, "", 5);
  chart->Flush();
  QApplication::processEvents();
  const QRectF area = chart->chart()->plotArea();
  QValueAxis* x = Axis(*chart, Qt::Horizontal);
  QValueAxis* y = Axis(*chart, Qt::Vertical);
  const double height = y->max() - y->min();
  const QPointF from = area.center().toPoint();
  const int dx = 200, dy = 100;  // whole pixels, as the mouse moves

  chart->SetTool(CTChart::Tool::Pan);
  Drag(*chart, from, from - QPointF(dx, 0), Qt::LeftButton);
  chart->Flush();
  const double shift = 100.0 * dx / area.width();
  EXPECT_NEAR(x->min(), shift, 1e-9);
  EXPECT_NEAR(x->max(), 100.0 + shift, 1e-9);

  chart->SetTool(CTChart::Tool::Zoom);
  Drag(*chart, from, from + QPointF(0, dy), Qt::RightButton);
  chart->Flush();
  EXPECT_NEAR(x->min(), shift, 1e-9);
  EXPECT_NEAR(y->max() - y->min(), height, 1e-9);
  // Dragging down shows larger values; the fitted range was -0.45 .. 9.45.
  EXPECT_NEAR(y->min(), -0.45 + height * dy / area.height(), 1e-9);
}

TEST(Chart, TheWheelZoomsAboutTheCursor) {
  auto chart = ShownChart();
  for (int i = 0; i <= 100; ++i) chart->Series(0).AddXY(i, i % 10, "", 5);
  chart->Flush();
  QApplication::processEvents();
  const QPointF at = chart->chart()->plotArea().topLeft() + QPointF(200, 100);
  const QPointF value = ValueAt(*chart, at);
  QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(chart->viewport(), &wheel);
  chart->Flush();
  QValueAxis* x = Axis(*chart, Qt::Horizontal);
  EXPECT_NEAR(x->max() - x->min(), 100.0 / 1.25, 1e-9);
  // The value under the cursor stays where it was.
  EXPECT_NEAR((value.x() - x->min()) / (x->max() - x->min()), value.x() / 100.0, 1e-9);
}

TEST(Commander, ActsOnTheBoundChart) {
  CTChart chart;
  CTeeCommander commander;
  EXPECT_FALSE(commander.FitAllAction()->isEnabled());
  commander.SetChartLink(chart.GetChartLink());
  EXPECT_EQ(commander.Chart(), &chart);
  EXPECT_TRUE(commander.FitAllAction()->isEnabled());
  EXPECT_EQ(commander.findChild<QAction*>("zoomIn"), commander.ZoomInAction());

  for (int i = 0; i <= 100; ++i) chart.Series(0).AddXY(i, i, "", 5);
  chart.Flush();
  QValueAxis* x = Axis(chart, Qt::Horizontal);
  commander.ZoomInAction()->trigger();
  chart.Flush();
  EXPECT_DOUBLE_EQ(x->max() - x->min(), 50.0);
  commander.ZoomOutAction()->trigger();
  commander.ZoomOutAction()->trigger();
  chart.Flush();
  EXPECT_DOUBLE_EQ(x->max() - x->min(), 200.0);
  commander.FitAllAction()->trigger();
  chart.Flush();
  EXPECT_EQ(x->min(), 0.0);
  EXPECT_EQ(x->max(), 100.0);

  commander.PanToolAction()->trigger();
  EXPECT_EQ(chart.CurrentTool(), CTChart::Tool::Pan);
  commander.ZoomToolAction()->trigger();
  EXPECT_EQ(chart.CurrentTool(), CTChart::Tool::Zoom);
}

TEST(Commander, SavesTheChartAsPng) {
  CTChart chart;
  chart.resize(400, 300);
  CTeeCommander commander;
  commander.SetChartLink(chart.GetChartLink());
  QTemporaryDir dir;
  const QString path = dir.filePath("saved.png");
  ASSERT_TRUE(commander.SaveChartAs(path));
  EXPECT_FALSE(QImage(path).isNull());

  // A path that cannot be written: the user is told, and the result is false.
  bool told = false;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      told = box->windowTitle() == "HID_Varnok";
      box->accept();
    }
  });
  EXPECT_FALSE(commander.SaveChartAs(dir.filePath("no/such/folder/x.png")));
  EXPECT_TRUE(told);
}

TEST(Commander, AChartThatGoesAwayUnbindsIt) {
  CTeeCommander commander;
  {
    CTChart chart;
    commander.SetChartLink(chart.GetChartLink());
    EXPECT_TRUE(commander.ZoomInAction()->isEnabled());
  }
  EXPECT_EQ(commander.Chart(), nullptr);
  EXPECT_FALSE(commander.ZoomInAction()->isEnabled());
  commander.ZoomInAction()->trigger();  // no chart: nothing happens
  commander.SetChartLink(-5);
  EXPECT_EQ(commander.Chart(), nullptr);
}
