// SPDX-License-Identifier: GPL-3.0-or-later
// The "History" page: see HistoryPage.h.
#include "HistoryPage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using hidvarnok::history::DaySummary;
using hidvarnok::history::Excursion;

// The headings set the number of columns, so a row handed to SetRow must list its cells in the
// same order.
QTableWidget* MakeTable(const QStringList& columns, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(columns.size()), parent);
  table->setHorizontalHeaderLabels(columns);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return table;
}

// The row must already be in the table, so callers insert it first. The table owns the items and
// deletes them when its rows are removed.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
  for (int column = 0; column < cells.size(); ++column)
    table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

}  // namespace

CHistoryPage::CHistoryPage(QWidget* parent)
    : QWidget(parent),
      m_thermometer(new QComboBox(this)),
      m_from(new QDateEdit(this)),
      m_to(new QDateEdit(this)),
      m_days(MakeTable({tr("Thermometer"), tr("Date"), tr("Lowest"), tr("Mean"), tr("Highest"), tr("Minutes outside"),
                        tr("Excursions")},
                       this)),
      m_excursions(MakeTable({tr("Thermometer"), tr("Start"), tr("End"), tr("Duration"), tr("Side"), tr("Peak"),
                              tr("Acknowledged by")},
                             this)),
      m_status(new QLabel(this)) {
  setObjectName(QStringLiteral("History"));
  // The item's data, not its text, names the thermometer; empty data means all of them. SetPeriod
  // relies on this item being at index 0.
  m_thermometer->addItem(tr("All thermometers"), QString());
  m_thermometer->setToolTip(tr("Thermometer"));
  for (QDateEdit* date : {m_from, m_to}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  }
  const QDate today = QDate::currentDate();
  // Six days back plus today makes a period of seven dates.
  m_from->setDate(today.addDays(-6));
  m_to->setDate(today);
  auto* show = new QPushButton(tr("Show"), this);
  auto* days = new QPushButton(tr("Days as CSV..."), this);
  auto* excursions = new QPushButton(tr("Excursions as CSV..."), this);
  auto* report = new QPushButton(tr("PDF report..."), this);
  for (QPushButton* button : {show, days, excursions, report}) button->setAutoDefault(false);
  connect(show, &QPushButton::clicked, this, &CHistoryPage::Show);
  connect(days, &QPushButton::clicked, this, &CHistoryPage::ExportDays);
  connect(excursions, &QPushButton::clicked, this, &CHistoryPage::ExportExcursions);
  connect(report, &QPushButton::clicked, this, &CHistoryPage::ExportReport);
  m_status->setWordWrap(true);

  auto* choice = new QHBoxLayout;
  choice->addWidget(m_thermometer, 1);
  choice->addWidget(new QLabel(tr("From"), this));
  choice->addWidget(m_from);
  choice->addWidget(new QLabel(tr("to"), this));
  choice->addWidget(m_to);
  choice->addWidget(show);
  auto* files = new QHBoxLayout;
  files->addWidget(days);
  files->addWidget(excursions);
  files->addWidget(report);
  files->addStretch(1);
  auto* tables = new QSplitter(Qt::Vertical, this);
  tables->addWidget(m_days);
  tables->addWidget(m_excursions);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addWidget(tables, 1);
  layout->addLayout(files);
  layout->addWidget(m_status);
  Say(tr("No history store."));
}

// Only stores the path: each query opens the store itself, and the tables keep their rows until
// the next Show.
void CHistoryPage::SetStore(const std::string& path) {
  m_queries.SetPath(path);
  Say(path.empty() ? tr("No history store.") : QString());
}

// New names go to the end and none is removed, so the user's choice stays. A name already in the
// list is skipped, which lets ShowAnswer offer the names of each answer again.
void CHistoryPage::OfferThermometers(const QStringList& names) {
  for (const QString& name : names)
    if (m_thermometer->findData(name) < 0) m_thermometer->addItem(name, name);
}

HistoryPeriod CHistoryPage::Period() const {
  HistoryPeriod period;
  period.name = m_thermometer->currentData().toString().toStdString();
  period.from = QDateTime(m_from->date(), QTime(0, 0)).toSecsSinceEpoch();
  // The last second of the end date, as the next date's midnight less 1. With the same date in
  // both boxes an ordinary day gives to - from = 86399. Adding a date instead of 86400 seconds
  // stays right when the clocks change.
  period.to = QDateTime(m_to->date().addDays(1), QTime(0, 0)).toSecsSinceEpoch() - 1;
  return period;
}

void CHistoryPage::SetPeriod(const QString& thermometer, QDate from, QDate to) {
  OfferThermometers(thermometer.isEmpty() ? QStringList() : QStringList{thermometer});
  // The name was offered first so that it can be found here. If findData gives -1, the choice
  // falls back to index 0, all thermometers.
  m_thermometer->setCurrentIndex(std::max(0, m_thermometer->findData(thermometer)));
  m_from->setDate(from);
  m_to->setDate(to);
}

QString CHistoryPage::StatusText() const { return m_status->text(); }

// The text is set before answered() goes out, so a slot reading StatusText gets the new one.
// SetStore comes through here too, so the signal can also arrive without a query.
void CHistoryPage::Say(const QString& text) {
  m_status->setText(text);
  emit answered();
}

// Runs done later, and only after a successful read; without a store or on an error the status
// tells why and done is not called.
void CHistoryPage::Read(std::function<void(const std::vector<ThermometerHistory>&)> done) {
  if (!m_queries.HasStore()) {
    Say(tr("No history store."));
    return;
  }
  ++m_pending;
  // Copied now because the job runs on another thread, where widgets must not be touched. Dates
  // changed meanwhile do not affect a running query.
  const HistoryPeriod period = Period();
  m_queries.Ask<std::vector<ThermometerHistory>>(
      this, [period](hidvarnok::history::CHistoryStore& store) { return CHistoryReport::Read(store, period); },
      [this, done = std::move(done)](std::vector<ThermometerHistory> history, QString error) {
        // Counted down before Say, so that a slot on answered() no longer finds this query in
        // Busy().
        --m_pending;
        if (!error.isEmpty())
          Say(tr("The history store could not be read: %1").arg(error));
        else
          done(history);
      });
}

void CHistoryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is set only when there is a store, so a page first shown without one still loads at a
  // later showing.
  if (!m_shownOnce && m_queries.HasStore()) {
    m_shownOnce = true;
    Show();
  }
}

void CHistoryPage::Show() {
  Read([this](const std::vector<ThermometerHistory>& history) { ShowAnswer(history); });
}

void CHistoryPage::ShowAnswer(const std::vector<ThermometerHistory>& history) {
  // The rows below are appended, so the previous answer has to go first.
  m_days->setRowCount(0);
  m_excursions->setRowCount(0);
  QStringList names;
  for (const ThermometerHistory& thermometer : history) {
    names << QString::fromStdString(thermometer.name);
    for (const DaySummary& day : thermometer.days) {
      const int row = m_days->rowCount();
      m_days->insertRow(row);
      SetRow(m_days, row,
             {QString::fromStdString(day.name), QString::fromStdString(day.date),
              CHistoryReport::Temperature(day.min, m_celsius), CHistoryReport::Temperature(day.mean, m_celsius),
              CHistoryReport::Temperature(day.max, m_celsius), QString::number(day.minutesOutside),
              QString::number(day.excursions)});
    }
    for (const Excursion& excursion : thermometer.excursions) {
      const int row = m_excursions->rowCount();
      m_excursions->insertRow(row);
      // An until of 0 marks an excursion that has not ended: it gets a text in place of the end
      // and no duration. A missing peak leaves its cell empty.
      SetRow(m_excursions, row,
             {QString::fromStdString(excursion.name), CHistoryReport::TimeText(excursion.since),
              excursion.until ? CHistoryReport::TimeText(excursion.until) : tr("still outside"),
              excursion.until ? CHistoryReport::DurationText(excursion.until - excursion.since) : QString(),
              CHistoryReport::SideText(excursion.above),
              excursion.peakCelsius ? CHistoryReport::Temperature(*excursion.peakCelsius, m_celsius) : QString(),
              QString::fromStdString(excursion.acknowledgedBy)});
    }
  }
  OfferThermometers(names);
  // tr fills %n and arg fills %1. Days are counted as rows, so two thermometers with 7 days each
  // give 14.
  Say(tr("%n day(s) and %1 excursion(s).", nullptr, m_days->rowCount()).arg(m_excursions->rowCount()));
}

QString CHistoryPage::AskFile(const QString& title, const QString& suffix, const QString& filter) {
  const HistoryPeriod period = Period();
  const QString name = QStringLiteral("%1_%2_%3.%4")
                           .arg(period.name.empty() ? QStringLiteral("history") : QString::fromStdString(period.name),
                                m_from->date().toString(Qt::ISODate), m_to->date().toString(Qt::ISODate), suffix);
  // Gives an empty path when the user cancels, which the callers take as nothing to write.
  return QFileDialog::getSaveFileName(this, title, QDir::home().filePath(name), filter);
}

void CHistoryPage::ExportDays() {
  const QString path = AskFile(tr("Save the days"), QStringLiteral("csv"), tr("CSV files (*.csv)"));
  if (!path.isEmpty()) ExportDaysTo(path);
}

void CHistoryPage::ExportExcursions() {
  const QString path = AskFile(tr("Save the excursions"), QStringLiteral("csv"), tr("CSV files (*.csv)"));
  if (!path.isEmpty()) ExportExcursionsTo(path);
}

void CHistoryPage::ExportReport() {
  const QString path = AskFile(tr("Save the report"), QStringLiteral("pdf"), tr("PDF files (*.pdf)"));
  if (!path.isEmpty()) ExportReportTo(path);
}

// Once Read has the answer, bytes builds the whole file in memory and WriteFile saves it, both on
// the window's thread.
void CHistoryPage::Export(const QString& path, std::function<QByteArray(const std::vector<ThermometerHistory>&)> bytes) {
  Read([this, path, bytes = std::move(bytes)](const std::vector<ThermometerHistory>& history) {
    QString error;
    if (CHistoryReport::WriteFile(path, bytes(history), error))
      Say(tr("Saved %1.").arg(path));
    else
      Say(tr("%1 not saved: %2").arg(path, error));
  });
}

void CHistoryPage::ExportDaysTo(const QString& path) {
  // The unit is copied when the export starts, so a later SetUnit does not change this file.
  Export(path, [celsius = m_celsius](const std::vector<ThermometerHistory>& history) {
    return CHistoryReport::DaysCsv(history, celsius);
  });
}

void CHistoryPage::ExportExcursionsTo(const QString& path) {
  Export(path, [celsius = m_celsius](const std::vector<ThermometerHistory>& history) {
    return CHistoryReport::ExcursionsCsv(history, celsius);
  });
}

void CHistoryPage::ExportReportTo(const QString& path) {
  // The report is read and written off the window's thread in one go.
  if (!m_queries.HasStore()) {
    Say(tr("No history store."));
    return;
  }
  // This method does not go through Read, so it has to keep the count of pending answers itself.
  ++m_pending;
  const HistoryPeriod period = Period();
  m_queries.Ask<QString>(
      this,
      [period, path, celsius = m_celsius](hidvarnok::history::CHistoryStore& store) {
        QString error;
        // The job's result is the write error, empty when the file was saved. It works on copies
        // and static functions, not on the page, because it runs on a worker thread.
        return CHistoryReport::WritePdf(path, CHistoryReport::Read(store, period), period, celsius, error)
                   ? QString()
                   : error;
      },
      [this, path](QString writeError, QString error) {
        --m_pending;
        // Tested first: if the store could not be opened, writeError is empty as well and would
        // look like success.
        if (!error.isEmpty())
          Say(tr("The history store could not be read: %1").arg(error));
        else if (!writeError.isEmpty())
          Say(tr("%1 not saved: %2").arg(path, writeError));
        else
          Say(tr("Saved %1.").arg(path));
      });
}
