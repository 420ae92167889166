// SPDX-License-Identifier: GPL-3.0-or-later
// The "Log" page: see LogPage.h.
#include "LogPage.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

#include "ReadingLog.h"
#include "DialogUnits.h"

// --- CLogModel -------------------------------------------------------------------

int CLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kNumber ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  const Row& row = m_rows[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kNumber:
      return QString::number(row.number);
    case kDateTime:
      return QString::fromStdString(hidvarnok::TimeStampText(row.when));
    case kTemp:
      // QString::asprintf formats numbers in the C locale: always a decimal point.
      return QString::asprintf(row.celsius ? "%0.2f C" : "%0.2f F", row.temp);
    default:
      return {};
  }
}

QVariant CLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::TextAlignmentRole) {
    return section == kNumber ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  static const char* const headings[kColumns] = {QT_TR_NOOP("NO"), QT_TR_NOOP("DateTime"), QT_TR_NOOP("Temp")};
  return tr(headings[section]);
}

void CLogModel::Clear() {
  beginResetModel();
  std::vector<Row>().swap(m_rows);
  endResetModel();
}

void CLogModel::Insert(int at, int number, std::time_t when, double temp, bool celsius) {
  const int size = static_cast<int>(m_rows.size());
  at = std::clamp(at, 0, size);
  beginInsertRows(QModelIndex(), at, at);
  m_rows.insert(m_rows.begin() + at, Row{when, temp, number, celsius});
  endInsertRows();
}

// --- CLogPage ----------------------------------------------------------------------

CLogPage::CLogPage(QWidget* parent)
    : QWidget(parent), m_list(new QTableView(this)), m_model(new CLogModel(this)) {
  setObjectName(QString::number(IDD));
  m_list->setObjectName(QString::number(IDC_LIST));
  m_list->setModel(m_model);
  m_list->setShowGrid(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setWordWrap(false);
  m_list->setSortingEnabled(false);
  // A report list has no row header; every row has the same height, which
  // keeps appending a row cheap at any table size.
  QHeaderView* rows = m_list->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
  QHeaderView* columns = m_list->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setStretchLastSection(false);
  columns->setHighlightSections(false);

  CDialogUnits(this).Place(m_list, 3, 1, 287, 219);
  ResetList();
}

QSize CLogPage::sizeHint() const { return CDialogUnits(this).Size(290, 220); }

void CLogPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // In a tab larger than the page, the table takes the room beyond it.
  const CDialogUnits du(this);
  const QSize extra = (size() - sizeHint()).expandedTo(QSize(0, 0));
  m_list->resize(du.X(287) + extra.width(), du.Y(219) + extra.height());
}

void CLogPage::ResetList() {
  m_model->Clear();
  for (int c = 0; c < CLogModel::kColumns; ++c) m_list->setColumnWidth(c, kColumnWidth[c]);
  // The horizontal scroll bar shows as needed until the next row switches it on.
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CLogPage::AddRow(int row, double t, bool celsius) { AddRow(row, t, celsius, m_clock()); }

void CLogPage::AddRow(int row, double t, bool celsius, std::time_t when) {
  // The horizontal scroll bar is switched on before every row, needed or not
  // (setting the policy lays the view out again, so only when it changes).
  if (m_list->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOn) {
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  // The row goes to index row - 1; the view keeps its scroll position.
  m_model->Insert(row - 1, row, when, t, celsius);
}
