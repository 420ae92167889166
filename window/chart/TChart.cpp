// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of the curve page on Qt Charts: see TChart.h.
#include "TChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QHash>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPixmap>
#include <QRubberBand>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "TimeAxis.h"
#include "ValueTicks.h"

using hidvarnok::chart::CSeriesData;
using hidvarnok::chart::Extremes;
using hidvarnok::chart::RoundStep;
using hidvarnok::chart::RoundTickStep;

namespace {

// Links handed out by GetChartLink, so that a link is a plain number.
QHash<long, CTChart*>& Links() {
  static QHash<long, CTChart*> links;
  return links;
}
long g_nextLink = 1;

// Room left above and below the visible points, as a part of their span.
constexpr double kYMargin = 0.05;

void PadRange(double& lo, double& hi, double margin) {
  if (!(hi > lo)) {
    lo -= 1.0;
    hi += 1.0;
    return;
  }
  const double pad = (hi - lo) * margin;
  lo -= pad;
  hi += pad;
}

}  // namespace

// --- CSeries ---------------------------------------------------------------

bool CSeries::IsValid() const {
  return m_chart && m_index >= 0 && m_index < m_chart->SeriesCount();
}

long CSeries::AddXY(double x, double y, std::string_view label, long /*colour*/, double time) {
  if (!IsValid()) return -1;
  const std::size_t at = m_chart->m_series[static_cast<std::size_t>(m_index)].data.Add(x, y, label, time);
  m_chart->MarkDirty();
  return static_cast<long>(at);
}

long CSeries::AddTimedXY(double x, double y, long /*colour*/, double time) {
  if (!IsValid()) return -1;
  const std::size_t at = m_chart->m_series[static_cast<std::size_t>(m_index)].data.AddTimed(x, y, time);
  m_chart->MarkDirty();
  return static_cast<long>(at);
}

void CSeries::Clear() {
  if (!IsValid()) return;
  m_chart->m_series[static_cast<std::size_t>(m_index)].data.Clear();
  if (m_index != CTChart::kGuide) m_chart->m_series[static_cast<std::size_t>(m_index)].data.Reserve(m_chart->m_reserve);
  m_chart->MarkDirty();
}

void CSeries::SetTitle(const QString& text) {
  if (!IsValid()) return;
  m_chart->m_series[static_cast<std::size_t>(m_index)].drawn->setName(text);
  m_chart->MarkDirty();
}

// --- CTChart -----------------------------------------------------------------

CTChart::CTChart(QWidget* parent)
    // The chart goes to the view's constructor: a view made without one makes
    // a chart of its own, which setChart would then leave behind.
    : QChartView(new QChart, parent),
      m_chart(chart()),
      m_axisX(new QCategoryAxis),
      m_axisY(new QValueAxis),
      m_link(g_nextLink++) {
  Links().insert(m_link, this);

  m_chart->setTitle(QStringLiteral("HIDVarnok"));
  m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  m_axisY->setTickType(QValueAxis::TicksDynamic);
  m_axisY->setTickAnchor(0.0);
  m_chart->addAxis(m_axisX, Qt::AlignBottom);
  m_chart->addAxis(m_axisY, Qt::AlignLeft);

  // Reading series: red, "temp". Guide series: silver, small dots; it only
  // spans the value axis, so the legend leaves it out.
  AddSeries(tr("temp"), QPen(QColor(255, 0, 0), 1));
  AddSeries(QStringLiteral("`"), QPen(QColor(192, 192, 192), 1, Qt::DotLine));
  for (QLegendMarker* marker : m_chart->legend()->markers(DrawnSeries(1))) marker->setVisible(false);

  setRubberBand(QChartView::NoRubberBand);

  m_refreshTimer.setSingleShot(true);
  m_refreshTimer.setInterval(0);
  connect(&m_refreshTimer, &QTimer::timeout, this, &CTChart::Refresh);
  // The number of pixel columns decides the decimation.
  // (A change that the refresh's own axis ranges cause is taken up by that
  // refresh, which reads the plot area after setting them.)
  connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
    if (!m_inRefresh && static_cast<int>(area.width()) != m_lastColumns) MarkDirty();
  });
  Refresh();
}

CTChart::~CTChart() { Links().remove(m_link); }

CTChart* CTChart::FromChartLink(long link) { return Links().value(link, nullptr); }

int CTChart::AddReadingSeries(const QString& title, const QColor& colour) {
  AddSeries(title, QPen(colour, 1));
  RaiseEmphasis();
  MarkDirty();
  return SeriesCount() - 1;
}

void CTChart::FitLegend() {
  QLegend* legend = m_chart->legend();
  const QFontMetrics metrics(legend->font());
  // Each entry: its box, the room around it and its label.
  int needed = 0;
  for (std::size_t i = 0; i < m_series.size(); ++i)
    if (static_cast<int>(i) != kGuide) needed += metrics.height() * 2 + metrics.horizontalAdvance(m_series[i].drawn->name());
  const bool fits = needed <= m_chart->size().width() - metrics.height() * 2;
  if (m_chart->size().width() <= 0 || fits == legend->isVisible()) return;  // not laid out yet, or as it is
  legend->setVisible(fits);
  // Showing the legend shows every marker again.
  if (!fits) return;
  for (int i = 0; i < SeriesCount(); ++i) ShowLegendState(i);
  for (QLineSeries* unlisted : {DrawnSeries(kGuide), m_emphasis})
    if (unlisted)
      for (QLegendMarker* marker : legend->markers(unlisted)) marker->setVisible(false);
}

void CTChart::RaiseEmphasis() {
  if (!m_emphasis) return;
  // Qt Charts draws its series in the order they were added.
  m_chart->removeSeries(m_emphasis);
  m_chart->addSeries(m_emphasis);
  m_emphasis->attachAxis(m_axisX);
  m_emphasis->attachAxis(m_axisY);
  for (QLegendMarker* marker : m_chart->legend()->markers(m_emphasis)) marker->setVisible(false);
}

void CTChart::Emphasise(int series) {
  if (series == m_emphasised) return;
  if (series < 0 || series >= SeriesCount() || series == kGuide) series = -1;
  const int before = m_emphasised;
  m_emphasised = series;
  if (series >= 0) {
    if (!m_emphasis) {
      m_emphasis = new QLineSeries;
      m_emphasis->setPointsVisible(false);
      m_chart->addSeries(m_emphasis);
      RaiseEmphasis();
    }
    m_emphasis->setPen(QPen(DrawnSeries(series)->pen().color(), 3));
    ShowLegendState(series);
  }
  if (before >= 0) ShowLegendState(before);
  MarkDirty();
}

void CTChart::SetSeriesVisible(int series, bool visible) {
  if (series < 0 || series >= SeriesCount() || SeriesVisible(series) == visible) return;
  DrawnSeries(series)->setVisible(visible);
  ShowLegendState(series);
  MarkDirty();
  emit SeriesVisibleChanged(series, visible);
}

bool CTChart::SeriesVisible(int series) const {
  return series >= 0 && series < SeriesCount() && DrawnSeries(series)->isVisible();
}

void CTChart::ShowLegendState(int series) {
  if (series == kGuide) return;
  QLineSeries* drawn = DrawnSeries(series);
  for (QLegendMarker* marker : m_chart->legend()->markers(drawn)) {
    // Hiding a series hides its marker too: it stays, faded, to be clicked again.
    marker->setVisible(true);
    QColor label = m_chart->legend()->labelColor();
    if (!drawn->isVisible()) label.setAlpha(96);
    marker->setLabelBrush(label);
    QColor box = drawn->pen().color();
    if (!drawn->isVisible()) box.setAlpha(64);
    marker->setBrush(box);
    QFont font = m_chart->legend()->font();
    font.setBold(series == m_emphasised);
    marker->setFont(font);
  }
}

void CTChart::AddSeries(const QString& title, const QPen& pen) {
  SeriesSlot slot;
  if (m_series.size() != kGuide) slot.data.Reserve(m_reserve);
  slot.drawn = new QLineSeries;
  slot.drawn->setName(title);
  slot.drawn->setPen(pen);
  slot.drawn->setPointsVisible(false);
  m_chart->addSeries(slot.drawn);
  slot.drawn->attachAxis(m_axisX);
  slot.drawn->attachAxis(m_axisY);
  const int index = static_cast<int>(m_series.size());
  connect(slot.drawn, &QLineSeries::hovered, this,
          [this, index](const QPointF& point, bool state) { OnHovered(index, point, state); });
  for (QLegendMarker* marker : m_chart->legend()->markers(slot.drawn))
    connect(marker, &QLegendMarker::clicked, this, [this, index] { SetSeriesVisible(index, !SeriesVisible(index)); });
  m_series.push_back(std::move(slot));
}

const CSeriesData& CTChart::Points(int series) const {
  return m_series.at(static_cast<std::size_t>(series)).data;
}

QLineSeries* CTChart::DrawnSeries(int series) const {
  return m_series.at(static_cast<std::size_t>(series)).drawn;
}

QString CTChart::PointToolTip(int series, double x) const {
  if (series < 0 || series >= SeriesCount()) return {};
  const CSeriesData& data = Points(series);
  if (data.Empty()) return {};
  std::size_t i = data.LowerBound(x);
  if (i == data.Size() || (i > 0 && x - data.X(i - 1) <= data.X(i) - x)) --i;
  const std::string label = PointLabel(series, i);
  QString text = QString::asprintf("%g: %0.2f", data.X(i), data.Y(i));
  if (!label.empty()) text = QString::fromStdString(label) + QLatin1Char('\n') + text;
  return text;
}

std::string CTChart::PointLabel(int series, std::size_t i) const {
  const CSeriesData& data = Points(series);
  if (!data.LabelIsTime(i)) return data.Label(i);
  const double time = data.Time(i);
  return m_timeText && !std::isnan(time) ? m_timeText(static_cast<std::time_t>(time)) : std::string();
}

void CTChart::ReservePoints(std::size_t points) {
  m_reserve = points;
  for (std::size_t i = 0; i < m_series.size(); ++i)
    if (i != kGuide) m_series[i].data.Reserve(points);
}

void CTChart::OnHovered(int series, const QPointF& point, bool state) {
  if (!state) {
    QToolTip::hideText();
    return;
  }
  const QString text = PointToolTip(series, point.x());
  if (!text.isEmpty()) QToolTip::showText(QCursor::pos(), text, this);
}

// --- View ----------------------------------------------------------------------

bool CTChart::DataXExtent(double& x0, double& x1) const {
  bool any = false;
  for (const SeriesSlot& s : m_series) {
    if (s.data.Empty() || !s.drawn->isVisible()) continue;
    const double first = s.data.X(0);
    const double last = s.data.X(s.data.Size() - 1);
    x0 = any ? std::min(x0, first) : first;
    x1 = any ? std::max(x1, last) : last;
    any = true;
  }
  return any;
}

bool CTChart::TimeWindowStart(double& x0) const {
  // The latest time of any series (times grow with x: a series' last point is its latest).
  double latest = 0.0;
  bool any = false;
  for (const SeriesSlot& s : m_series) {
    if (s.data.Empty() || !s.drawn->isVisible()) continue;
    const double t = s.data.Time(s.data.Size() - 1);
    if (std::isnan(t)) continue;
    latest = any ? std::max(latest, t) : t;
    any = true;
  }
  if (!any) return false;
  const double start = latest - m_windowSeconds;
  bool found = false;
  bool coversAll = true;
  double least = 0.0;
  for (const SeriesSlot& s : m_series) {
    if (!s.drawn->isVisible()) continue;
    const std::size_t i = s.data.FirstAtOrAfterTime(start);
    if (i == s.data.Size()) continue;
    least = found ? std::min(least, s.data.X(i)) : s.data.X(i);
    found = true;
    // Does the window reach back to the series' first timed point?
    if (s.data.FirstAtOrAfterTime(-std::numeric_limits<double>::infinity()) != i) coversAll = false;
  }
  // A window that holds every timed point shows everything, untimed points too.
  if (!found || coversAll) return false;
  x0 = least;
  return true;
}

bool CTChart::VisibleYExtremes(double x0, double x1, double& lo, double& hi) const {
  // With several curves shown the view fits them, not the guide the first
  // reading of one of them set.
  int shownReadings = 0;
  for (std::size_t i = 0; i < m_series.size(); ++i)
    if (i != kGuide && m_series[i].drawn->isVisible()) ++shownReadings;
  bool any = false;
  for (std::size_t i = 0; i < m_series.size(); ++i) {
    const SeriesSlot& s = m_series[i];
    Extremes e;
    if (i == kGuide && shownReadings > 1) continue;
    if (!s.drawn->isVisible() || !s.data.ExtremesInX(x0, x1, e)) continue;
    lo = any ? std::min(lo, e.min) : e.min;
    hi = any ? std::max(hi, e.max) : e.max;
    any = true;
  }
  return any;
}

CTChart::Ranges CTChart::ViewRanges() const {
  Ranges r{m_x0, m_x1, m_y0, m_y1};
  switch (m_mode) {
    case Mode::Fixed:
      return r;
    case Mode::FitAll:
    case Mode::TimeWindow:
      if (!DataXExtent(r.x0, r.x1)) r.x0 = 0.0, r.x1 = 1.0;
      if (m_mode == Mode::TimeWindow) TimeWindowStart(r.x0);
      if (!(r.x1 > r.x0)) r.x0 -= 1.0, r.x1 += 1.0;
      break;
    case Mode::XRange:
      break;
    case Mode::TimeRange:
      if (!TimeRangeX(m_rangeFrom, m_rangeTo, r.x0, r.x1) && !DataXExtent(r.x0, r.x1)) r.x0 = 0.0, r.x1 = 1.0;
      if (!(r.x1 > r.x0)) r.x0 -= 1.0, r.x1 += 1.0;
      break;
  }
  if (!VisibleYExtremes(r.x0, r.x1, r.y0, r.y1)) r.y0 = 0.0, r.y1 = 1.0;
  PadRange(r.y0, r.y1, kYMargin);
  return r;
}

void CTChart::FitAll() {
  m_mode = Mode::FitAll;
  MarkDirty();
}

void CTChart::FixCurrentView() {
  const Ranges r = ViewRanges();
  m_x0 = r.x0, m_x1 = r.x1, m_y0 = r.y0, m_y1 = r.y1;
  m_mode = Mode::Fixed;
}

void CTChart::Zoom(double factor) {
  if (!(factor > 0.0)) return;
  FixCurrentView();
  const double cx = (m_x0 + m_x1) / 2, hx = (m_x1 - m_x0) / (2 * factor);
  const double cy = (m_y0 + m_y1) / 2, hy = (m_y1 - m_y0) / (2 * factor);
  ZoomToRect(cx - hx, cx + hx, cy - hy, cy + hy);
}

void CTChart::ZoomToRect(double x0, double x1, double y0, double y1) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  if (!(x1 > x0) || !(y1 > y0)) return;
  m_mode = Mode::Fixed;
  m_x0 = x0, m_x1 = x1, m_y0 = y0, m_y1 = y1;
  MarkDirty();
}

void CTChart::Pan(double dxFraction, double dyFraction) {
  FixCurrentView();
  const double dx = (m_x1 - m_x0) * dxFraction;
  const double dy = (m_y1 - m_y0) * dyFraction;
  ZoomToRect(m_x0 + dx, m_x1 + dx, m_y0 + dy, m_y1 + dy);
}

void CTChart::SetVisibleXRange(double x0, double x1) {
  if (x1 < x0) std::swap(x0, x1);
  if (!(x1 > x0)) return;
  m_mode = Mode::XRange;
  m_x0 = x0, m_x1 = x1;
  MarkDirty();
}

bool CTChart::TimeRangeX(double from, double to, double& x0, double& x1) const {
  bool found = false;
  for (const SeriesSlot& s : m_series) {
    if (!s.drawn->isVisible()) continue;
    const std::size_t first = s.data.FirstAtOrAfterTime(from);
    const std::size_t end = s.data.FirstAtOrAfterTime(std::nextafter(to, std::numeric_limits<double>::infinity()));
    if (first >= end || std::isnan(s.data.Time(first))) continue;
    x0 = found ? std::min(x0, s.data.X(first)) : s.data.X(first);
    x1 = found ? std::max(x1, s.data.X(end - 1)) : s.data.X(end - 1);
    found = true;
  }
  return found;
}

void CTChart::ShowTimeRange(double from, double to) {
  if (to < from) std::swap(from, to);
  m_mode = Mode::TimeRange;
  m_rangeFrom = from, m_rangeTo = to;
  MarkDirty();
}

void CTChart::ShowTimeWindow(double seconds) {
  if (!(seconds > 0.0)) return;
  m_mode = Mode::TimeWindow;
  m_windowSeconds = seconds;
  MarkDirty();
}

// --- Drawing -------------------------------------------------------------------

void CTChart::MarkDirty() {
  // Many changes before the event loop turns cost one refresh.
  if (m_refreshPending) return;
  m_refreshPending = true;
  m_refreshTimer.start();
}

void CTChart::Flush() {
  if (!m_refreshPending) return;
  m_refreshTimer.stop();
  Refresh();
}

void CTChart::Refresh() {
  m_refreshPending = false;
  m_inRefresh = true;
  const auto [x0, x1, y0, y1] = ViewRanges();
  // The step first: the old one over a new, wider range would make a
  // label and a grid line for each of many ticks, if only for a moment.
  UpdateValueAxis(y0, y1);
  if (x0 != m_axisX->min() || x1 != m_axisX->max() || y0 != m_axisY->min() || y1 != m_axisY->max()) {
    // Each axis change makes Qt Charts lay out the drawn points again: empty
    // them first, so that only the new points below are laid out, once.
    for (SeriesSlot& s : m_series) s.drawn->clear();
    if (m_emphasis) m_emphasis->clear();
    m_axisX->setRange(x0, x1);
    m_axisY->setRange(y0, y1);
  }

  const QRectF area = m_chart->plotArea();
  // Before the first layout the plot area is empty: take the view's width.
  m_lastColumns = static_cast<int>(area.width());
  const int columns = std::max(1, m_lastColumns > 0 ? m_lastColumns : width());
  QList<QPointF> emphasised;
  for (std::size_t i = 0; i < m_series.size(); ++i) {
    SeriesSlot& s = m_series[i];
    if (!s.drawn->isVisible()) {
      s.drawn->clear();
      continue;
    }
    s.data.Decimate(x0, x1, columns, m_scratch);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(m_scratch.size()));
    for (const auto& p : m_scratch) points.append(QPointF(p.x, p.y));
    if (static_cast<int>(i) == m_emphasised) emphasised = points;
    s.drawn->replace(points);
  }
  if (m_emphasis) m_emphasis->replace(emphasised);
  UpdateTimeAxis(x0, x1, columns);
  FitLegend();
  m_inRefresh = false;
  emit ViewChanged();
}

std::size_t CTChart::TimeSeries(double x0, double x1) const {
  // The emphasised series first, then the others in order: the first shown
  // one with a point in the range.
  std::vector<std::size_t> order;
  if (m_emphasised >= 0) order.push_back(static_cast<std::size_t>(m_emphasised));
  for (std::size_t i = 0; i < m_series.size(); ++i) order.push_back(i);
  for (const std::size_t i : order) {
    const CSeriesData& data = m_series[i].data;
    if (m_series[i].drawn->isVisible() && data.LowerBound(x0) < data.UpperBound(x1)) return i;
  }
  return 0;
}

void CTChart::UpdateTimeAxis(double x0, double x1, int columns) {
  // Room for the widest label, the date, and as much again between two.
  const int labelWidth = QFontMetrics(m_axisX->labelsFont()).horizontalAdvance(QStringLiteral("0000-00-00"));
  const int maxTicks = std::max(1, columns * 2 / (3 * std::max(1, labelWidth)));
  QStringList labels;
  QList<double> xs;
  // A label is centred on its tick: one whose half would pass the view's
  // edge is left out rather than cut off.
  const QRectF area = m_chart->plotArea();
  const double left = area.width() > 0 ? area.left() : 0.0;
  const double span = area.width() > 0 ? area.width() : columns;
  auto fits = [&](double x) {
    const double at = left + (x - x0) / std::max(x1 - x0, 1e-9) * span;
    return at - labelWidth / 2.0 >= 0.0 && at + labelWidth / 2.0 <= width();
  };
  for (const auto& tick : hidvarnok::chart::TimeTicks(m_series[TimeSeries(x0, x1)].data, x0, x1, maxTicks)) {
    if (!fits(tick.x)) continue;
    QString label = QString::fromStdString(tick.time);
    if (!tick.date.empty()) label += QStringLiteral("<br>") + QString::fromStdString(tick.date);
    // Labels name categories and must differ: two points of one second get one.
    if (labels.contains(label)) continue;
    labels << label;
    xs << tick.x;
  }
  if (labels == m_tickLabels && xs == m_tickXs && m_axisX->startValue() == x0) return;
  for (const QString& old : m_axisX->categoriesLabels()) m_axisX->remove(old);
  m_axisX->setStartValue(x0);
  for (qsizetype i = 0; i < labels.size(); ++i) m_axisX->append(labels[i], xs[i]);
  m_tickLabels = labels;
  m_tickXs = xs;
}

void CTChart::SetValueUnit(const QString& unit) { m_axisY->setTitleText(unit); }

void CTChart::UpdateValueAxis(double y0, double y1) {
  // A tick every two and a half lines of text at most.
  const int lineHeight = QFontMetrics(m_axisY->labelsFont()).height();
  const double rows = m_chart->plotArea().height() > 0 ? m_chart->plotArea().height() : height() / 2.0;
  const int maxTicks = std::max(2, static_cast<int>(rows / (2.5 * std::max(1, lineHeight))));
  const RoundStep step = RoundTickStep(y1 - y0, maxTicks);
  if (m_axisY->tickInterval() != step.step) m_axisY->setTickInterval(step.step);
  const QString format = QStringLiteral("%.%1f").arg(step.decimals);
  if (m_axisY->labelFormat() != format) m_axisY->setLabelFormat(format);
}

bool CTChart::SaveImage(const QString& path) {
  Flush();
  // New axis labels are laid out on the next turn of the event loop: now.
  if (QGraphicsLayout* layout = m_chart->layout()) layout->activate();
  return grab().save(path, "PNG");
}

// --- Mouse ---------------------------------------------------------------------

void CTChart::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!m_chart->plotArea().contains(mapToScene(pos))) {
    QChartView::mousePressEvent(event);
    return;
  }
  m_pressPos = m_lastDragPos = pos;
  m_dragButton = event->button();
  if (event->button() == Qt::LeftButton && m_tool == Tool::Zoom) {
    if (!m_rubberBand) m_rubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_rubberBand->setGeometry(QRect(pos, QSize()));
    m_rubberBand->show();
  }
  event->accept();
}

void CTChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (m_dragButton == Qt::NoButton) {
    QChartView::mouseMoveEvent(event);
    return;
  }
  if (m_rubberBand && m_rubberBand->isVisible()) {
    m_rubberBand->setGeometry(QRect(m_pressPos, pos).normalized());
  } else {
    const QRectF area = m_chart->plotArea();
    const QPoint d = pos - m_lastDragPos;
    m_lastDragPos = pos;
    if (area.width() > 0 && area.height() > 0) Pan(-d.x() / area.width(), d.y() / area.height());
  }
  event->accept();
}

void CTChart::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragButton == Qt::NoButton) {
    QChartView::mouseReleaseEvent(event);
    return;
  }
  m_dragButton = Qt::NoButton;
  if (m_rubberBand && m_rubberBand->isVisible()) {
    m_rubberBand->hide();
    const QPoint end = event->position().toPoint();
    const QPoint d = end - m_pressPos;
    if (d.x() < 0 && d.y() < 0) {
      FitAll();  // dragging up and to the left undoes the zoom
    } else if (std::abs(d.x()) > 3 && std::abs(d.y()) > 3) {
      const QPointF a = m_chart->mapToValue(m_chart->mapFromScene(mapToScene(m_pressPos)));
      const QPointF b = m_chart->mapToValue(m_chart->mapFromScene(mapToScene(end)));
      ZoomToRect(a.x(), b.x(), a.y(), b.y());
    }
  }
  event->accept();
}

void CTChart::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  // Zoom about the point under the cursor.
  const QPointF at = m_chart->mapToValue(m_chart->mapFromScene(mapToScene(event->position().toPoint())));
  const double factor = std::pow(1.25, steps);
  FixCurrentView();
  ZoomToRect(at.x() - (at.x() - m_x0) / factor, at.x() + (m_x1 - at.x()) / factor,
             at.y() - (at.y() - m_y0) / factor, at.y() + (m_y1 - at.y()) / factor);
  event->accept();
}
