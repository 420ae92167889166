// SPDX-License-Identifier: GPL-3.0-or-later
// AddReading on a full curve page, including the repaint it causes, side by
// side with a plain QLineSeries that holds the same points, in a 1000 x 600
// chart on the offscreen platform. An iteration is one reading and the turn of
// the event loop that refreshes and paints the chart (a paint is counted for
// each). The page following 32 thermometers does the same with a round: one
// reading of each of 32 full series, then the refresh and paint. Each
// iteration's time is taken on its own; the median of each benchmark and
// their ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "TChart.h"
#include "CurvePage.h"

namespace {

constexpr int kFull = CCurvePage::kPointLimit;  // 327,670
// Iterations per run: the series grows from kFull - kIterations to kFull points
// (one more reading would empty it). The plain series takes over a second an
// iteration, so it gets fewer.
constexpr int kIterations = 300;
constexpr int kPlainIterations = 30;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;

double Reading(int i) { return 20.0 + 8.0 * std::sin(i * 0.0005) + (i % 17) * 0.05; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double g_pageMedian = 0.0;
double g_plainMedian = 0.0;
double g_roundMedian = 0.0;
constexpr int kSeries = 32;

// Times `step` per iteration and reports median and 90th percentile in ms.
template <typename Step>
double TimeIterations(benchmark::State& state, Step step) {
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(state.max_iterations));
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    step(i++);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000.0);
  }
  const double median = Median(ms);
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = median;
  state.counters["p90_ms"] = ms.empty() ? 0.0 : ms[ms.size() * 9 / 10];
  return median;
}

// Shows the page at the benchmarks' size, fills it with the rounds before the
// timed ones (round(i) plots the readings of round i), then times each round
// with the refresh and paint after it.
template <typename Round>
double TimeRounds(benchmark::State& state, CCurvePage& page, Round round) {
  CTChart* chart = page.Chart();
  page.resize(kWidth + 20, kHeight + 100);
  chart->resize(kWidth, kHeight);
  page.show();
  page.SetLoadBox(true);
  const int start = kFull - kIterations;
  for (int i = 0; i < start; ++i) round(i);
  QApplication::processEvents();

  PaintCounter paints;
  chart->viewport()->installEventFilter(&paints);
  double refreshMs = 0.0;
  const double median = TimeIterations(state, [&](int i) {
    round(start + i);
    // The refresh would run from the event loop anyway; flushing here first
    // only lets it be timed on its own.
    const auto t0 = std::chrono::steady_clock::now();
    chart->Flush();
    refreshMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    QApplication::processEvents();
  });
  double points = 0, drawn = 0;
  for (int series = 0; series < chart->SeriesCount(); ++series) {
    if (series == 1) continue;  // the guide
    points += static_cast<double>(chart->Points(series).Size());
    drawn += chart->DrawnSeries(series)->count();
  }
  state.counters["points"] = points;
  state.counters["drawn"] = drawn;
  state.counters["paints"] = paints.paints;
  state.counters["refresh_ms"] = refreshMs / kIterations;
  return median;
}

void BM_CurvePageAddReading(benchmark::State& state) {
  CCurvePage page;
  g_pageMedian = TimeRounds(state, page, [&](int i) { page.AddReading(Reading(i)); });
}
BENCHMARK(BM_CurvePageAddReading)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CurvePageRoundOf32(benchmark::State& state) {
  CCurvePage page;
  for (int key = 0; key < kSeries; ++key) page.NameSeries(key, QStringLiteral("sim-1.%1").arg(key + 1));
  page.Emphasise(0);
  const std::time_t origin = 1767225600;  // one reading a second from 2026-01-01
  g_roundMedian = TimeRounds(state, page, [&](int i) {
    for (int key = 0; key < kSeries; ++key) page.AddReading(key, Reading(i) + key, origin + i);
  });
}
BENCHMARK(BM_CurvePageRoundOf32)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainLineSeriesAppend(benchmark::State& state) {
  auto* chart = new QChart;
  QChartView view(chart);
  auto* series = new QLineSeries;
  series->setPen(QPen(Qt::red, 1));
  auto* x = new QValueAxis;
  auto* y = new QValueAxis;
  chart->addSeries(series);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
  view.resize(kWidth, kHeight);
  view.show();
  const int start = kFull - kPlainIterations;
  QList<QPointF> points;
  points.reserve(kFull);
  double lo = 1e9, hi = -1e9;
  for (int i = 0; i < start; ++i) {
    const double t = Reading(i);
    points.append(QPointF(i + 1, t));
    lo = std::min(lo, t), hi = std::max(hi, t);
  }
  series->replace(points);
  x->setRange(1, start);
  y->setRange(lo, hi);
  QApplication::processEvents();

  PaintCounter paints;
  view.viewport()->installEventFilter(&paints);
  g_plainMedian = TimeIterations(state, [&](int i) {
    const double t = Reading(start + i);
    series->append(start + i + 1, t);
    lo = std::min(lo, t), hi = std::max(hi, t);
    x->setRange(1, start + i + 1);
    y->setRange(lo, hi);
    QApplication::processEvents();
  });
  state.counters["points"] = series->count();
  state.counters["paints"] = paints.paints;
}
BENCHMARK(BM_PlainLineSeriesAppend)->Iterations(kPlainIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_pageMedian > 0.0 && g_plainMedian > 0.0) {
    std::printf("AddReading median %.3f ms, plain QLineSeries median %.3f ms: %.1f times faster\n",
                g_pageMedian, g_plainMedian, g_plainMedian / g_pageMedian);
  }
  if (g_pageMedian > 0.0 && g_roundMedian > 0.0) {
    std::printf("%d full series: a round of %d readings median %.3f ms against %.3f ms for one reading of one series\n",
                kSeries, kSeries, g_roundMedian, g_pageMedian);
  }
  return 0;
}
