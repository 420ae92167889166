// SPDX-License-Identifier: GPL-3.0-or-later
// The "Curve" page: see CurvePage.h.
#include "CurvePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QEvent>

#include <algorithm>
#include <cmath>

#include "SeriesPalette.h"
#include "TChart.h"
#include "TeeCommander.h"
#include "Reading.h"
#include "ReadingLog.h"
#include "DialogUnits.h"

CCurvePage::CCurvePage(QWidget* parent)
    : QWidget(parent),
      m_chart(new CTChart(this)),
      m_commander(new CTeeCommander(this)),
      m_loadBox(new QCheckBox(tr("Load"), this)),
      m_window(new QComboBox(this)),
      m_range(new QPushButton(tr("From/to..."), this)) {
  setObjectName(QString::number(IDD));
  m_commander->setObjectName(QString::number(IDC_COMMANDER));
  m_chart->setObjectName(QString::number(IDC_CHART));
  m_loadBox->setObjectName(QString::number(IDC_LOAD));
  m_window->setObjectName(QString::number(IDC_WINDOW));
  m_range->setObjectName(QString::number(IDC_RANGE));
  m_range->setAutoDefault(false);
  m_range->setToolTip(tr("Show the curve from one time to another"));
  connect(m_range, &QPushButton::clicked, this, &CCurvePage::AskTimeRange);
  // The time window applies to the view only: every point stays in the chart.
  for (const char* text :
       {QT_TR_NOOP("Last 10 minutes"), QT_TR_NOOP("Last hour"), QT_TR_NOOP("Last day"), QT_TR_NOOP("Last 7 days"),
        QT_TR_NOOP("Last 30 days"), QT_TR_NOOP("Last year"), QT_TR_NOOP("Everything")}) {
    m_window->addItem(tr(text));
  }
  m_window->setCurrentIndex(m_window->count() - 1);
  m_window->setToolTip(tr("Time shown on the curve"));
  connect(m_window, &QComboBox::currentIndexChanged, this, &CCurvePage::ApplyTimeWindow);

  const CDialogUnits du(this);
  du.Place(m_commander, 1, 0, 260, 17);
  du.Place(m_chart, 0, 17, 263, 183);
  du.Place(m_loadBox, 2, 206, 43, 8);
  du.Place(m_window, 50, 203, 90, 12);
  du.Place(m_range, 144, 203, 50, 12);
  // The box's text needs its own height whatever the font's units give.
  m_loadBox->resize(m_loadBox->width(), std::max(m_loadBox->height(), m_loadBox->sizeHint().height()));

  m_commander->SetChartLink(m_chart->GetChartLink());
  // A point's label is the time it was taken; the text is made when shown.
  m_chart->SetTimeLabels(hidvarnok::TimeStampText);
  m_chart->ReservePoints(kPointLimit + 1);
  SetUnit(true);
  connect(m_chart, &CTChart::SeriesVisibleChanged, this, [this](int series, bool visible) {
    const auto key = std::find(m_seriesOf.begin(), m_seriesOf.end(), series);
    if (key != m_seriesOf.end()) emit seriesShown(static_cast<int>(key - m_seriesOf.begin()), visible);
  });
  Clear();
}

bool CCurvePage::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) LayOut();
  return QWidget::event(event);
}

void CCurvePage::ApplyTimeWindow() {
  const int seconds = kWindowSeconds[m_window->currentIndex()];
  if (seconds > 0) {
    m_chart->ShowTimeWindow(seconds);
  } else {
    m_chart->FitAll();
  }
  emit timeWindowChosen(seconds);
}

void CCurvePage::ShowTimeRange(std::time_t from, std::time_t to) {
  m_chart->ShowTimeRange(static_cast<double>(from), static_cast<double>(to));
  emit timeRangeChosen(from, to);
}

void CCurvePage::AskTimeRange() {
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(tr("Curve from/to"));
  const QDateTime now = QDateTime::fromSecsSinceEpoch(m_clock());
  auto* from = new QDateTimeEdit(now.addDays(-1), dialog);
  auto* to = new QDateTimeEdit(now, dialog);
  for (QDateTimeEdit* edit : {from, to}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  auto* form = new QFormLayout(dialog);
  form->addRow(tr("From"), from);
  form->addRow(tr("To"), to);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, from, to] {
    ShowTimeRange(from->dateTime().toSecsSinceEpoch(), to->dateTime().toSecsSinceEpoch());
    dialog->accept();
  });
  dialog->open();
}

QSize CCurvePage::sizeHint() const { return CDialogUnits(this).Size(266, 215); }

void CCurvePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void CCurvePage::LayOut() {
  // In a tab larger than the page, the chart takes the room beyond it and
  // the row below the chart moves down with its bottom edge.
  const CDialogUnits du(this);
  // A small margin keeps the row clear of the tab's frame.
  const QSize extra = (size() - sizeHint() - QSize(0, du.Y(4))).expandedTo(QSize(0, 0));
  m_commander->resize(du.X(260) + extra.width(), m_commander->height());
  const int height = du.Y(183) + extra.height();
  const int width = du.X(263) + extra.width();
  if (m_overview && size().width() >= sizeHint().width() * 3 / 2) {
    // Wide enough: the overview beside the curve, as high as the curve, so
    // that the curve keeps the height and the overview shows the most rows.
    const int overviewWidth = width * 3 / 10;
    m_chart->resize(width - overviewWidth, height);
    m_overview->setGeometry(m_chart->x() + m_chart->width(), m_chart->y(), overviewWidth, height);
  } else {
    // The overview below, as high as it asks, at most two fifths of the room.
    const int most = height * 2 / 5;
    const int wanted = m_overview ? m_overview->sizeHint().height() : 0;
    const int overviewHeight = !m_overview ? 0 : wanted > 0 ? std::min(most, wanted) : most;
    m_chart->resize(width, height - overviewHeight);
    if (m_overview) m_overview->setGeometry(0, m_chart->y() + m_chart->height(), width, overviewHeight);
  }
  m_loadBox->move(du.X(2), du.Y(206) + extra.height());
  m_window->move(du.X(50), du.Y(203) + extra.height());
  m_range->move(du.X(144), du.Y(203) + extra.height());
}

void CCurvePage::SetUnit(bool celsius) { m_chart->SetValueUnit(celsius ? QStringLiteral("°C") : QStringLiteral("°F")); }

void CCurvePage::AddReading(double t) { AddReading(t, m_clock()); }

void CCurvePage::Clear() {
  m_rangePending = true;
  m_rounds.Clear();
  for (int i = 0; i < m_chart->SeriesCount(); ++i) m_chart->Series(i).Clear();
}

void CCurvePage::AddReading(double t, std::time_t when) { AddReading(0, t, when); }

int CCurvePage::SeriesOf(int key) const {
  return key >= 0 && static_cast<std::size_t>(key) < m_seriesOf.size() ? m_seriesOf[static_cast<std::size_t>(key)] : -1;
}

int CCurvePage::MakeSeries(int key) {
  if (key < 0) key = 0;
  if (const int series = SeriesOf(key); series >= 0) return series;
  if (m_seriesOf.size() <= static_cast<std::size_t>(key)) m_seriesOf.resize(static_cast<std::size_t>(key) + 1, -1);
  // The first key takes the reading series the chart starts with.
  const bool first = std::find(m_seriesOf.begin(), m_seriesOf.end(), 0) == m_seriesOf.end();
  const int series = first ? 0 : m_chart->AddReadingSeries(QString(), hidvarnok::chart::SeriesColour(key));
  m_seriesOf[static_cast<std::size_t>(key)] = series;
  return series;
}

void CCurvePage::NameSeries(int key, const QString& name) { m_chart->Series(MakeSeries(key)).SetTitle(name); }

void CCurvePage::Emphasise(int key) { m_chart->Emphasise(MakeSeries(key)); }

void CCurvePage::ShowSeries(int key, bool shown) { m_chart->SetSeriesVisible(MakeSeries(key), shown); }

void CCurvePage::SetOverview(QWidget* overview) {
  m_overview = overview;
  m_overview->setParent(this);
  m_overview->show();
  LayOut();
}

void CCurvePage::AddReading(int key, double t, std::time_t when) {
  key = std::max(key, 0);
  const int series = MakeSeries(key);
  // The guide is drawn once, at the first reading, whether "Load" is ticked or not.
  if (m_rangePending) {
    m_rangePending = false;
    m_chart->Series(1).AddXY(0.0, t + kGuideOffset, {}, kPointColour);
    m_chart->Series(1).AddXY(0.0, t - kGuideOffset, {}, kPointColour);
    m_chart->Series(1).SetTitle(QStringLiteral(" "));
  }
  if (m_loadBox->isChecked()) {
    const int x = m_rounds.Next(key);
    m_chart->Series(series).AddTimedXY(x, t, kPointColour, static_cast<double>(when));
  }
  // The point past the limit is added and then, with every reading series, removed.
  if (m_rounds.Latest() > kPointLimit) {
    m_rounds.Clear();
    for (int i = 0; i < m_chart->SeriesCount(); ++i)
      if (i != 1) m_chart->Series(i).Clear();  // every one but the guide
  }
}

void CCurvePage::AddStoredHistory(int key, const hidvarnok::history::Series& stored, std::int64_t from,
                                  std::int64_t to, int spans, bool celsius) {
  if (stored.points.empty() || spans < 1 || to <= from) return;
  const int series = MakeSeries(std::max(key, 0));
  CSeries drawn = m_chart->Series(series);
  // The readings of this run (x from 1 on) go on after the history; the
  // history held before (x up to 0) gives way.
  struct Plotted {
    double x, y, time;
  };
  std::vector<Plotted> plotted;
  const hidvarnok::chart::CSeriesData& points = m_chart->Points(series);
  plotted.reserve(points.Size());
  for (std::size_t i = points.UpperBound(0.0); i < points.Size(); ++i)
    plotted.push_back({points.X(i), points.Y(i), points.Time(i)});
  drawn.Clear();
  const double span = std::ceil(static_cast<double>(to - from) / spans);
  for (const hidvarnok::history::Point& point : stored.points) {
    const double x = std::floor(static_cast<double>(point.when - from) / span) - spans;
    const double when = static_cast<double>(point.when);
    if (point.count > 1 && point.min != point.max) {
      drawn.AddTimedXY(x, hidvarnok::DisplayValue(point.min, celsius), kPointColour, when);
      drawn.AddTimedXY(x, hidvarnok::DisplayValue(point.max, celsius), kPointColour, when);
    } else {
      drawn.AddTimedXY(x, hidvarnok::DisplayValue(point.mean, celsius), kPointColour, when);
    }
  }
  for (const Plotted& point : plotted) drawn.AddTimedXY(point.x, point.y, kPointColour, point.time);
}

void CCurvePage::SetLoadBox(bool tick) {
  if (tick) m_loadBox->setChecked(true);
}

void CCurvePage::IsLoadBoxTicked(bool& ticked) const { ticked = m_loadBox->isChecked(); }
