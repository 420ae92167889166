// SPDX-License-Identifier: GPL-3.0-or-later
// Resident memory with full curves (327,670 points each) and a full log table
// (32,768 rows), shown and painted on the offscreen platform: one curve by
// default, `--curves N` for N thermometers' curves, one reading a second each.
#include <QApplication>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "TChart.h"
#include "CurvePage.h"
#include "LogPage.h"

namespace {

// The line of /proc/self/status that starts with `key`, e.g. "VmRSS:".
std::string Status(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::strlen(key), key) == 0) return line;
  }
  return key;
}

// The figure of such a line in megabytes.
double Megabytes(const std::string& line) {
  const std::size_t digits = line.find_first_of("0123456789");
  return digits == std::string::npos ? 0.0 : std::atof(line.c_str() + digits) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int curves = argc > 2 && std::strcmp(argv[1], "--curves") == 0 ? std::atoi(argv[2]) : 1;
  std::printf("at start:  %s\n", Status("VmRSS:").c_str());

  CCurvePage curve;
  CLogPage log;
  curve.resize(1020, 700);
  curve.Chart()->resize(1000, 600);
  log.resize(log.sizeHint());
  curve.show();
  log.show();
  curve.SetLoadBox(true);
  QApplication::processEvents();
  const double before = Megabytes(Status("VmRSS:"));
  const std::time_t origin = 1767225600;  // 2026-01-01
  for (int key = 1; key < curves; ++key) curve.NameSeries(key, QStringLiteral("sim-1.%1").arg(key + 1));
  for (int i = 0; i < CCurvePage::kPointLimit; ++i) {
    for (int key = 0; key < curves; ++key) curve.AddReading(key, 20.0 + key + (i % 1000) * 0.0625, origin + i);
  }
  curve.Chart()->Flush();
  const double curvesMB = Megabytes(Status("VmRSS:")) - before;
  for (int n = 1; n <= 32768; ++n) log.AddRow(n, 20.0 + n * 0.001, true);
  curve.Chart()->Flush();
  QApplication::processEvents();
  curve.Chart()->viewport()->repaint();
  log.List()->viewport()->repaint();

  std::size_t points = 0;
  for (int series = 0; series < curve.Chart()->SeriesCount(); ++series) {
    if (series != 1) points += curve.Chart()->Points(series).Size();  // not the guide
  }
  std::printf("curves %d, points %zu, rows %d\n", curves, points, log.Model()->rowCount());
  std::printf("curves:    %.1f MB (%.1f bytes a point)\n", curvesMB, curvesMB * 1048576.0 / static_cast<double>(points));
  std::printf("full:      %s\n", Status("VmRSS:").c_str());
  std::printf("peak:      %s\n", Status("VmHWM:").c_str());
  return 0;
}
