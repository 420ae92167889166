// SPDX-License-Identifier: GPL-3.0-or-later
// AddRow on a log page that holds 32,767 rows, alone and with the turn of the
// event loop that lays out and repaints the table (a paint is counted for
// each), on the offscreen platform. Reports the median in ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <vector>

#include "LogPage.h"

namespace {

constexpr int kFull = 32767;
constexpr int kIterations = 500;  // rows from kFull - kIterations to kFull

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void Run(benchmark::State& state, bool repaint) {
  CLogPage page;
  page.resize(page.sizeHint());
  page.show();
  const int start = kFull - kIterations;
  for (int n = 1; n <= start; ++n) page.AddRow(n, 20.0 + n * 0.001, true);
  QApplication::processEvents();
  PaintCounter paints;
  page.List()->viewport()->installEventFilter(&paints);
  std::vector<double> ms;
  int n = start;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ++n;
    page.AddRow(n, 20.0 + n * 0.001, n % 2 == 0);
    if (repaint) QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000.0);
  }
  state.counters["median_ms"] = Median(ms);
  state.counters["rows"] = page.Model()->rowCount();
  state.counters["paints"] = paints.paints;
}

void BM_LogPageAddRow(benchmark::State& state) { Run(state, false); }
void BM_LogPageAddRowAndRepaint(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_LogPageAddRow)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogPageAddRowAndRepaint)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
