// SPDX-License-Identifier: GPL-3.0-or-later
// What the History page shows and writes of a period: per thermometer its
// curve, its days and its excursions, read from the store in one go; the
// days and the excursions as CSV; the PDF report, one page a thermometer.
// Temperatures are in the display unit the caller names.
#pragma once

#include "HistoryStore.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct ThermometerHistory {
  std::string name;
  hidvarnok::history::Series curve;
  std::vector<hidvarnok::history::DaySummary> days;
  std::vector<hidvarnok::history::Excursion> excursions;
};

struct HistoryPeriod {
  std::string name;  // one thermometer; empty: all
  std::int64_t from = 0;
  std::int64_t to = 0;
};

class CHistoryReport {
  Q_DECLARE_TR_FUNCTIONS(CHistoryReport)

 public:
  // The points a report's curve is drawn from, per thermometer.
  static constexpr int kCurvePoints = 1000;

  // Every thermometer of the period (or the one named) with the store's answers.
  static std::vector<ThermometerHistory> Read(hidvarnok::history::CHistoryStore& store, const HistoryPeriod& period);

  // The local time of t, "2026-10-25 02:30:00".
  static QString TimeText(std::int64_t t);
  // A duration as "H:MM:SS".
  static QString DurationText(std::int64_t seconds);
  static QString Temperature(double celsius, bool unitCelsius);
  // "above" or "below", translated.
  static QString SideText(bool above);

  // The CSV files: a header and a row per day or excursion, CR LF ended.
  static QByteArray DaysCsv(const std::vector<ThermometerHistory>& history, bool unitCelsius);
  static QByteArray ExcursionsCsv(const std::vector<ThermometerHistory>& history, bool unitCelsius);
  // Writes the file whole or not at all; false with the reason.
  static bool WriteFile(const QString& path, const QByteArray& bytes, QString& error);
  // The PDF report of the period: one A4 page a thermometer with its curve,
  // its days and its excursions (more pages when they do not fit). Written
  // whole or not at all.
  static bool WritePdf(const QString& path, const std::vector<ThermometerHistory>& history, const HistoryPeriod& period,
                       bool unitCelsius, QString& error);
};
