// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of the curve page on Qt Charts: a line chart with a reading series
// (index 0, red, "temp") and a guide series (index 1, silver, dotted, not in
// the legend), and more reading series after them, one colour each, when
// several thermometers are drawn. Every point is kept here; what Qt Charts
// draws is a decimated copy of the visible range, refreshed at most once per
// turn of the event loop. x is the point number; the bottom axis labels its
// ticks with the times of the reading series' points under them. Clicking a
// legend entry hides or shows its series.
#pragma once

#include <QChartView>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "SeriesData.h"

class QCategoryAxis;
class QChart;
class QLineSeries;
class QRubberBand;
class QValueAxis;
class CTChart;

// Driver for one series of a CTChart, as "series by index" hands it out. It is
// a light handle: a series that does not exist, or a chart that has gone,
// turns every call into a no-op.
class CSeries {
 public:
  // Appends a point (x ascending is kept, see CSeriesData::Add); returns its
  // index, or -1 when the series does not exist. The colour argument is
  // accepted for the caller's sake and not used: a line series is drawn in
  // the series' own colour. `time` (seconds since the epoch) is when the point
  // was taken, for the time windows of the view; NaN when it has none.
  long AddXY(double x, double y, std::string_view label, long colour,
             double time = std::numeric_limits<double>::quiet_NaN());
  // The same for a point whose label is the text of its time (see
  // CTChart::SetTimeLabels), made when it is shown rather than kept.
  long AddTimedXY(double x, double y, long colour, double time);
  // Removes every point.
  void Clear();
  // Replaces the series' title (the legend shows the reading series').
  void SetTitle(const QString& text);
  bool IsValid() const;

 private:
  friend class CTChart;
  CSeries(CTChart* chart, long index) : m_chart(chart), m_index(index) {}
  QPointer<CTChart> m_chart;
  long m_index;
};

class CTChart : public QChartView {
  Q_OBJECT

 public:
  // What left-dragging on the chart does; right-dragging always pans and the
  // wheel zooms about the cursor.
  enum class Tool { Zoom, Pan };

  explicit CTChart(QWidget* parent = nullptr);
  ~CTChart() override;

  // --- The operations of the chart component ---
  // A number that stands for this chart, for CTeeCommander::SetChartLink.
  long GetChartLink() const { return m_link; }
  // The chart a link stands for; nullptr when none (any more).
  static CTChart* FromChartLink(long link);
  CSeries Series(long index) { return CSeries(this, index); }

  // --- Series ---
  // Adds a reading series in the given colour after the others; returns its index.
  int AddReadingSeries(const QString& title, const QColor& colour);
  // Draws a reading series on top of the others and wider, and labels the
  // time axis from its points; -1: none stands out (the initial state).
  void Emphasise(int series);
  int Emphasised() const { return m_emphasised; }
  // Hides or shows a series; its legend entry fades while hidden. A hidden
  // series takes no part in the view's ranges.
  void SetSeriesVisible(int series, bool visible);
  bool SeriesVisible(int series) const;

  // The unit of the values, shown as the value axis' title ("°C", say).
  void SetValueUnit(const QString& unit);

  // --- Points ---
  int SeriesCount() const { return static_cast<int>(m_series.size()); }
  // Every point of a series.
  const hidvarnok::chart::CSeriesData& Points(int series) const;
  // The drawn (decimated) copy of a series, with its title, pen and colour.
  QLineSeries* DrawnSeries(int series) const;
  // Makes room for `points` points in every reading series, now and as they
  // are added, so that full series grow in place.
  void ReservePoints(std::size_t points);
  // How a point added with AddTimedXY is labelled: the text of its time.
  void SetTimeLabels(std::function<std::string(std::time_t)> text) { m_timeText = std::move(text); }
  // The label point i of `series` shows.
  std::string PointLabel(int series, std::size_t i) const;
  // The text shown for the stored point of `series` nearest to x: its label,
  // x and y. Empty when the series has no points.
  QString PointToolTip(int series, double x) const;

  // --- View ---
  // Fit all (the initial view): every point of every series, following new points.
  void FitAll();
  // Zoom in (factor > 1) or out (factor < 1) about the centre of the view.
  void Zoom(double factor);
  void ZoomIn() { Zoom(2.0); }
  void ZoomOut() { Zoom(0.5); }
  // Shows exactly the given value rectangle (a rubber band's, say).
  void ZoomToRect(double x0, double x1, double y0, double y1);
  // Moves the view by the given fractions of its width and height
  // (positive: towards larger x and larger y).
  void Pan(double dxFraction, double dyFraction);
  // Shows x in [x0, x1]; the y axis follows the points visible there,
  // also as new points arrive.
  void SetVisibleXRange(double x0, double x1);
  // Shows the points taken in the last `seconds` up to the latest point's
  // time, following new points; the y axis follows the visible points. Points
  // without a time take no part; with none at all this is FitAll.
  void ShowTimeWindow(double seconds);
  // Shows the points taken from `from` to `to` (seconds since the epoch),
  // as the points are then, also as points come or go; the y axis follows
  // the visible points. With no timed point in it, every point.
  void ShowTimeRange(double from, double to);
  // Lowest and highest y of the points of all series with x in [x0, x1];
  // false when there is none.
  bool VisibleYExtremes(double x0, double x1, double& lo, double& hi) const;
  // The axis ranges the view gives for the points held now: those in force
  // after the pending refresh (Flush first for the drawn state).
  struct Ranges {
    double x0, x1, y0, y1;
  };
  Ranges ViewRanges() const;

  void SetTool(Tool tool) { m_tool = tool; }
  Tool CurrentTool() const { return m_tool; }

  // --- Drawing ---
  // Brings the drawn series and the axes up to date now, if anything is pending.
  void Flush();
  bool RefreshPending() const { return m_refreshPending; }
  // Writes the chart as a PNG file; false when it cannot be written.
  bool SaveImage(const QString& path);

 signals:
  // After each refresh of the drawn series and the axes.
  void ViewChanged();
  // A series was hidden or shown (its legend entry clicked, say).
  void SeriesVisibleChanged(int series, bool visible);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  friend class CSeries;
  enum class Mode { FitAll, Fixed, XRange, TimeWindow, TimeRange };
  static constexpr int kGuide = 1;  // the guide series' index
  struct SeriesSlot {
    hidvarnok::chart::CSeriesData data;
    QLineSeries* drawn = nullptr;  // owned by m_chart
  };

  void AddSeries(const QString& title, const QPen& pen);
  // Shows the legend while every entry fits in one row across the chart; a
  // legend of bare colour boxes would name nothing.
  void FitLegend();
  // Keeps the emphasis drawn last, over every series.
  void RaiseEmphasis();
  void ShowLegendState(int series);
  void MarkDirty();
  void Refresh();
  bool DataXExtent(double& x0, double& x1) const;
  // Where the time window starts: the least x of a point in it.
  bool TimeWindowStart(double& x0) const;
  // The x range of the visible points taken from..to; false when none is.
  bool TimeRangeX(double from, double to, double& x0, double& x1) const;
  // Freezes the ranges in force as the fixed view, before zooming or panning.
  void FixCurrentView();
  void OnHovered(int series, const QPointF& point, bool state);
  // The series whose times label the bottom axis for the x range [x0, x1].
  std::size_t TimeSeries(double x0, double x1) const;
  // Labels the bottom axis for the x range [x0, x1] drawn on `columns` pixels.
  void UpdateTimeAxis(double x0, double x1, int columns);
  // Puts the value axis' ticks on round numbers (1, 2, 2.5 or 5 times a power
  // of ten) for the range [y0, y1], as many as fit the plot's height.
  void UpdateValueAxis(double y0, double y1);

  QChart* m_chart;
  QCategoryAxis* m_axisX;
  QValueAxis* m_axisY;
  std::vector<SeriesSlot> m_series;
  QLineSeries* m_emphasis = nullptr;  // the emphasised series' points again, on top; owned by m_chart
  int m_emphasised = -1;
  long m_link;
  std::size_t m_reserve = 0;
  std::function<std::string(std::time_t)> m_timeText;

  Mode m_mode = Mode::FitAll;
  double m_x0 = 0, m_x1 = 1, m_y0 = 0, m_y1 = 1;  // fixed ranges (Fixed; x for XRange)
  double m_windowSeconds = 0;                      // TimeWindow
  double m_rangeFrom = 0, m_rangeTo = 0;           // TimeRange

  QTimer m_refreshTimer;
  bool m_refreshPending = false;
  bool m_inRefresh = false;
  int m_lastColumns = 0;  // plot area width at the last refresh
  std::vector<hidvarnok::chart::XY> m_scratch;
  QStringList m_tickLabels;  // the bottom axis' labels, in order
  QList<double> m_tickXs;    // and where they stand

  Tool m_tool = Tool::Zoom;
  QRubberBand* m_rubberBand = nullptr;
  QPoint m_pressPos;
  QPoint m_lastDragPos;
  Qt::MouseButton m_dragButton = Qt::NoButton;
};
