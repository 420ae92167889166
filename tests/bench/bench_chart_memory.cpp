// Resident memory with a full curve (327,670 points) and a full log table
// (32,768 rows), both shown and painted on the offscreen platform.
#include <QApplication>
#include <QTableView>

#include <cstdio>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("at start:  %s\n", Status("VmRSS:").c_str());

  CCurvePage curve;
  CLogPage log;
  curve.resize(1020, 700);
  curve.Chart()->resize(1000, 600);
  log.resize(log.sizeHint());
  curve.show();
  log.show();
  curve.SetLoadBox(true);
  for (int i = 0; i < CCurvePage::kPointLimit; ++i) curve.AddReading(20.0 + (i % 1000) * 0.01);
  for (int n = 1; n <= 32768; ++n) log.AddRow(n, 20.0 + n * 0.001, true);
  curve.Chart()->Flush();
  QApplication::processEvents();
  curve.Chart()->viewport()->repaint();
  log.List()->viewport()->repaint();

  std::printf("points %zu, rows %d\n", curve.Chart()->Points(0).Size(), log.Model()->rowCount());
  std::printf("full:      %s\n", Status("VmRSS:").c_str());
  std::printf("peak:      %s\n", Status("VmHWM:").c_str());
  return 0;
}
