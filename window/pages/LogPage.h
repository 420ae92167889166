// SPDX-License-Identifier: GPL-3.0-or-later
// The "Log" page: a table of the readings since start, one numbered row each,
// with the local time the row was added and the temperature with its unit.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <ctime>
#include <vector>

#include "PageClock.h"

class QTableView;

// The rows of the log page. Each row keeps its number, time, value and unit
// and is formatted only when shown, so a full table costs little memory.
class CLogModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kNumber = 0, kDateTime = 1, kTemp = 2, kColumns = 3 };

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Removes every row.
  void Clear();
  // Inserts a row at `at` (clamped to the end of the table).
  void Insert(int at, int number, std::time_t when, double temp, bool celsius);

 private:
  struct Row {
    std::time_t when;
    double temp;
    int number;
    bool celsius;
  };
  std::vector<Row> m_rows;
};

class CLogPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int IDD = 135;
  static constexpr int IDC_LIST = 1012;  // the table, object name "1012"
  // Column widths in pixels: "NO", "DateTime", "Temp".
  static constexpr int kColumnWidth[CLogModel::kColumns] = {100, 180, 130};

  explicit CLogPage(QWidget* parent = nullptr);

  // Empties the table and sets up its columns again.
  void ResetList();
  // Appends row `row` (shown at index row - 1) with the current local time and
  // t formatted "%0.2f C" or "%0.2f F".
  void AddRow(int row, double t, bool celsius);
  // The same with the time the row was added, for a table shown again.
  void AddRow(int row, double t, bool celsius, std::time_t when);

  QTableView* List() const { return m_list; }
  CLogModel* Model() const { return m_model; }
  void SetClock(PageClock clock) { m_clock = std::move(clock); }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTableView* m_list;
  CLogModel* m_model;
  PageClock m_clock = SystemClock;
};
