// SPDX-License-Identifier: GPL-3.0-or-later
// The "History" page: a thermometer (or all) and a period from one date to
// another; the store's table of days (per thermometer: date, lowest, mean,
// highest, minutes outside the band, excursions) and its list of excursions
// (start, end, duration, above or below, peak, acknowledged by), each saved
// as CSV, and the period's PDF report, one page a thermometer. Every answer
// is read off the window's thread (CHistoryQueries).
#pragma once

#include "HistoryQueries.h"
#include "HistoryReport.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

class CHistoryPage : public QWidget {
  Q_OBJECT

 public:
  explicit CHistoryPage(QWidget* parent = nullptr);

  // The store the page reads; with none it says so.
  void SetStore(const std::string& path);
  void SetUnit(bool celsius) { m_celsius = celsius; }
  // The names offered besides "All thermometers", as the window knows them.
  void OfferThermometers(const QStringList& names);

  // Reads the chosen period's days and excursions into the tables.
  void Show();
  // Writes the tables or the report to a file the user chooses (a save
  // dialog); the ...To forms write to path without asking, for the same.
  void ExportDays();
  void ExportExcursions();
  void ExportReport();
  void ExportDaysTo(const QString& path);
  void ExportExcursionsTo(const QString& path);
  void ExportReportTo(const QString& path);

  // The chosen thermometer's name, empty for all, and the period: from the
  // start of the first date to the end of the last one.
  HistoryPeriod Period() const;
  void SetPeriod(const QString& thermometer, QDate from, QDate to);

  QTableWidget* DaysTable() const { return m_days; }
  QTableWidget* ExcursionsTable() const { return m_excursions; }
  QString StatusText() const;
  // Whether an answer is still to come.
  bool Busy() const { return m_pending > 0; }

 signals:
  // An answer has been shown or a file written (StatusText says how it went).
  void answered();

 protected:
  // The first time the page is shown it shows the period it starts with.
  void showEvent(QShowEvent* event) override;

 private:
  void ShowAnswer(const std::vector<ThermometerHistory>& history);
  void Say(const QString& text);
  // Reads the period off the window's thread, then hands it to done.
  void Read(std::function<void(const std::vector<ThermometerHistory>&)> done);
  void Export(const QString& path, std::function<QByteArray(const std::vector<ThermometerHistory>&)> bytes);
  QString AskFile(const QString& title, const QString& suffix, const QString& filter);

  CHistoryQueries m_queries;
  bool m_celsius = true;
  int m_pending = 0;
  bool m_shownOnce = false;
  QComboBox* m_thermometer;
  QDateEdit* m_from;
  QDateEdit* m_to;
  QTableWidget* m_days;
  QTableWidget* m_excursions;
  QLabel* m_status;
};
