// SPDX-License-Identifier: GPL-3.0-or-later
// The "Curve" page: while "Load" is ticked, each reading becomes a point of the
// chart, numbered in order and labelled with the local time; the first reading
// also draws a guide 20 degrees above and below it. Readings of several
// thermometers each draw a series of their own, numbered in rounds (readings
// of one tick share a number), with an overview of the thermometers between
// the chart and the row below it.
#pragma once

#include <QWidget>

#include <ctime>

#include "HistoryStore.h"
#include "PageClock.h"
#include "ReadingRounds.h"

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class CTChart;
class CTeeCommander;

class CCurvePage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int IDD = 134;
  static constexpr int IDC_COMMANDER = 1014;  // object name "1014"
  static constexpr int IDC_CHART = 1015;      // object name "1015"
  static constexpr int IDC_LOAD = 1016;       // the "Load" box, object name "1016"
  static constexpr int IDC_WINDOW = 1100;     // the time window shown, object name "1100"
  static constexpr int IDC_RANGE = 1101;      // "From/to...", object name "1101"
  // The reading series holds at most this many points; the point after it
  // empties the series.
  static constexpr int kPointLimit = 327670;
  // The guide series lies this far above and below the first reading.
  static constexpr double kGuideOffset = 20.0;
  // Colour argument of every point added.
  static constexpr long kPointColour = 5;

  explicit CCurvePage(QWidget* parent = nullptr);

  // The unit the readings come in, shown on the value axis.
  void SetUnit(bool celsius);
  // Plots one reading, in the display unit with the calibration added.
  void AddReading(double t);
  // The same with the time it was taken, for a curve shown again.
  void AddReading(double t, std::time_t when);
  // The same for the series of thermometer `key` (0 or more; key 0 is the
  // first reading series), made the first time it is named or plotted.
  void AddReading(int key, double t, std::time_t when);
  // Puts the stored history of thermometer `key`, `stored` as the store
  // answered from..to in at most `spans` points, before the series' readings
  // (in place of the stored history it held),
  // in the display unit. Its x count back from 0 in spans of equal time, the
  // same for every series, so that the thermometers' histories line up. A
  // summary stands as its lowest and its highest, so the curve keeps its
  // extremes.
  void AddStoredHistory(int key, const hidvarnok::history::Series& stored, std::int64_t from, std::int64_t to,
                        int spans, bool celsius);
  // The legend's name of the series of `key`.
  void NameSeries(int key, const QString& name);
  // Draws the series of `key` on top of the others.
  void Emphasise(int key);
  // Hides or shows the series of `key`.
  void ShowSeries(int key, bool shown);
  // The chart's series index of `key`; -1 while it has none.
  int SeriesOf(int key) const;
  // Places `overview` between the chart and the row below it (the page takes
  // it over); the chart gives it part of its height.
  void SetOverview(QWidget* overview);
  // Empties the curve of every series; the next reading draws the guide again.
  void Clear();
  // Ticks "Load" when `tick` is true; never unticks it.
  void SetLoadBox(bool tick);
  // Sets `ticked` to whether "Load" is ticked.
  void IsLoadBoxTicked(bool& ticked) const;

  // The choices of the time window, in the order of the list: the view shows
  // the points of the last so many seconds; 0 shows every point. The week,
  // the month and the year reach back into the stored history (see
  // timeWindowChosen).
  static constexpr int kWindowSeconds[] = {600, 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400, 0};

  // Shows the points taken from..to on the curve (see CTChart::ShowTimeRange).
  void ShowTimeRange(std::time_t from, std::time_t to);
  // "From/to...": asks for the range to show, without blocking the window.
  void AskTimeRange();

  CTChart* Chart() const { return m_chart; }
  QComboBox* WindowBox() const { return m_window; }
  CTeeCommander* Commander() const { return m_commander; }
  QCheckBox* LoadBox() const { return m_loadBox; }
  // x of the last point plotted on a reading series; 0 when none.
  int PointCounter() const { return m_rounds.Latest(); }
  void SetClock(PageClock clock) { m_clock = std::move(clock); }

  QSize sizeHint() const override;

 signals:
  // The series of `key` was hidden or shown on the chart.
  void seriesShown(int key, bool shown);
  // The time window shown is now the last `seconds` (0: every point), for
  // the stored history to reach back as far.
  void timeWindowChosen(int seconds);
  // The curve shows from..to now, for the stored history to reach back as far.
  void timeRangeChosen(qint64 from, qint64 to);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The overview asks for another height as its rows come.
  bool event(QEvent* event) override;

 private:
  void ApplyTimeWindow();
  void LayOut();
  int MakeSeries(int key);

  bool m_rangePending = true;  // until the first reading has drawn the guide
  hidvarnok::chart::CReadingRounds m_rounds;
  std::vector<int> m_seriesOf;  // by key: the chart's series index, -1 for none yet
  QWidget* m_overview = nullptr;
  CTChart* m_chart;
  CTeeCommander* m_commander;
  QCheckBox* m_loadBox;
  QComboBox* m_window;
  QPushButton* m_range;
  PageClock m_clock = SystemClock;
};
