// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryReport.h.
#include "HistoryReport.h"

#include "Reading.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace {

using hidvarnok::history::DaySummary;
using hidvarnok::history::Excursion;

// QString::number ignores the locale, so the decimal sign is always a point and cannot be mistaken
// for a CSV separator: 21.456 becomes 21.46.
QString Number(double value) { return QString::number(value, 'f', 2); }

// Text with a comma, a quote or a line feed is put in quotes, since a reader would otherwise split
// it. A name such as Attic, north stays one field that way.
QByteArray CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
    return text.toUtf8();
  QString quoted = text;
  // Inner quotes are doubled before the outer ones are added; the other way round the outer ones
  // would be doubled too.
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return '"' + quoted.toUtf8() + '"';
}

QByteArray CsvRow(const QStringList& fields) {
  QByteArray row;
  for (int i = 0; i < fields.size(); ++i) row += (i ? "," : "") + CsvField(fields[i]);
  return row + "\r\n";
}

}  // namespace

// Runs three queries over the same period and joins their results by thermometer name. The map
// creates an entry at the first mention of a name, whichever query brings it, and leaves the
// answer sorted by name.
std::vector<ThermometerHistory> CHistoryReport::Read(hidvarnok::history::CHistoryStore& store,
                                                     const HistoryPeriod& period) {
  std::map<std::string, ThermometerHistory> byName;
  for (hidvarnok::history::Series& series : store.Query(period.name, period.from, period.to, kCurvePoints)) {
    ThermometerHistory& entry = byName[series.name];
    // The name is copied before the series is moved into the entry on the next line.
    entry.name = series.name;
    entry.curve = std::move(series);
  }
  for (DaySummary& day : store.Days(period.name, period.from, period.to)) byName[day.name].days.push_back(std::move(day));
  for (Excursion& excursion : store.Excursions(period.name, period.from, period.to))
    byName[excursion.name].excursions.push_back(std::move(excursion));
  std::vector<ThermometerHistory> answer;
  for (auto& [name, entry] : byName) {
    // An entry made by the days or excursions alone has no name yet, so it is set from the key.
    entry.name = name;
    // A thermometer that has nothing in the period is not part of its report.
    if (!entry.curve.points.empty() || !entry.days.empty() || !entry.excursions.empty())
      answer.push_back(std::move(entry));
  }
  return answer;
}

// Shows local time, matching the local midnights from which the page builds its period.
QString CHistoryReport::TimeText(std::int64_t t) {
  return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Hours are not wrapped into days: 3725 seconds give 1:02:05 and 93784 give 26:03:04. A negative
// duration counts as 0.
QString CHistoryReport::DurationText(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Takes degrees Celsius whatever the unit shown; the caller must not convert beforehand.
QString CHistoryReport::Temperature(double celsius, bool unitCelsius) {
  return Number(hidvarnok::DisplayValue(celsius, unitCelsius));
}

QString CHistoryReport::SideText(bool above) { return above ? tr("above") : tr("below"); }

QByteArray CHistoryReport::DaysCsv(const std::vector<ThermometerHistory>& history, bool unitCelsius) {
  const QString unit = unitCelsius ? QStringLiteral("°C") : QStringLiteral("°F");
  // The unit stands in the headings, so the cells below hold plain numbers.
  QByteArray csv = CsvRow({tr("Thermometer"), tr("Date"), tr("Lowest (%1)").arg(unit), tr("Mean (%1)").arg(unit),
                           tr("Highest (%1)").arg(unit), tr("Minutes outside"), tr("Excursions")});
  for (const ThermometerHistory& thermometer : history)
    for (const DaySummary& day : thermometer.days)
      csv += CsvRow({QString::fromStdString(day.name), QString::fromStdString(day.date), Temperature(day.min, unitCelsius),
                     Temperature(day.mean, unitCelsius), Temperature(day.max, unitCelsius),
                     QString::number(day.minutesOutside), QString::number(day.excursions)});
  return csv;
}

QByteArray CHistoryReport::ExcursionsCsv(const std::vector<ThermometerHistory>& history, bool unitCelsius) {
  const QString unit = unitCelsius ? QStringLiteral("°C") : QStringLiteral("°F");
  QByteArray csv = CsvRow({tr("Thermometer"), tr("Start"), tr("End"), tr("Duration"), tr("Side"),
                           tr("Peak (%1)").arg(unit), tr("Acknowledged by")});
  // An excursion that has not ended leaves both its end and its duration empty here, without the
  // words used on the page and in the PDF.
  for (const ThermometerHistory& thermometer : history)
    for (const Excursion& excursion : thermometer.excursions)
      csv += CsvRow({QString::fromStdString(excursion.name), TimeText(excursion.since),
                     excursion.until ? TimeText(excursion.until) : QString(),
                     excursion.until ? DurationText(excursion.until - excursion.since) : QString(),
                     SideText(excursion.above),
                     excursion.peakCelsius ? Temperature(*excursion.peakCelsius, unitCelsius) : QString(),
                     QString::fromStdString(excursion.acknowledgedBy)});
  return csv;
}

bool CHistoryReport::WriteFile(const QString& path, const QByteArray& bytes, QString& error) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure at
  // any of these steps leaves an existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

namespace {

// Lays out one thermometer's pages of the report, in points (1/72 inch).
class CReportPages {
 public:
  // Keeps references, so writer and painter must outlive this object. The page size is read once
  // here, so margins have to be set before; A4 with margins of 36 points leaves about 523 by 770.
  CReportPages(QPdfWriter& writer, QPainter& painter, bool unitCelsius)
      : m_writer(writer), m_painter(painter), m_unitCelsius(unitCelsius) {
    const QRectF page = m_writer.pageLayout().paintRectPoints();
    m_width = page.width();
    m_height = page.height();
  }

  void Thermometer(const ThermometerHistory& history, const HistoryPeriod& period, bool first) {
    // The painter starts on a page of its own, so a new one is needed only from the second
    // thermometer on.
    if (!first) NewPage();
    m_y = 0;
    SetFont(14, true);
    Text(0, QString::fromStdString(history.name));
    m_y += 18;
    SetFont(9, false);
    Text(0, CHistoryReport::tr("From %1 to %2").arg(CHistoryReport::TimeText(period.from), CHistoryReport::TimeText(period.to)));
    m_y += 8;
    Curve(history.curve, period);
    const QString unit = m_unitCelsius ? QStringLiteral("°C") : QStringLiteral("°F");
    Section(CHistoryReport::tr("Days"),
            {CHistoryReport::tr("Date"), CHistoryReport::tr("Lowest (%1)").arg(unit), CHistoryReport::tr("Mean (%1)").arg(unit),
             CHistoryReport::tr("Highest (%1)").arg(unit), CHistoryReport::tr("Minutes outside"),
             CHistoryReport::tr("Excursions")},
            {0.0, 0.2, 0.35, 0.5, 0.65, 0.82});
    for (const DaySummary& day : history.days)
      Row({QString::fromStdString(day.date), CHistoryReport::Temperature(day.min, m_unitCelsius),
           CHistoryReport::Temperature(day.mean, m_unitCelsius), CHistoryReport::Temperature(day.max, m_unitCelsius),
           QString::number(day.minutesOutside), QString::number(day.excursions)});
    // An empty table still gets a line of its own, a row with a single cell.
    if (history.days.empty()) Row({CHistoryReport::tr("No day in this period.")});
    m_y += 10;
    Section(CHistoryReport::tr("Excursions"),
            {CHistoryReport::tr("Start"), CHistoryReport::tr("End"), CHistoryReport::tr("Duration"),
             CHistoryReport::tr("Side"), CHistoryReport::tr("Peak (%1)").arg(unit), CHistoryReport::tr("Acknowledged by")},
            {0.0, 0.22, 0.44, 0.56, 0.67, 0.8});
    for (const Excursion& excursion : history.excursions)
      Row({CHistoryReport::TimeText(excursion.since),
           excursion.until ? CHistoryReport::TimeText(excursion.until) : CHistoryReport::tr("still outside"),
           excursion.until ? CHistoryReport::DurationText(excursion.until - excursion.since) : QString(),
           CHistoryReport::SideText(excursion.above),
           excursion.peakCelsius ? CHistoryReport::Temperature(*excursion.peakCelsius, m_unitCelsius) : QString(),
           QString::fromStdString(excursion.acknowledgedBy)});
    if (history.excursions.empty()) Row({CHistoryReport::tr("No excursion in this period.")});
  }

 private:
  static constexpr double kRow = 11.0;
  static constexpr double kCurveHeight = 230.0;

  void NewPage() {
    m_writer.newPage();
    m_y = 0;
  }
  void SetFont(double size, bool bold) {
    QFont font = m_painter.font();
    font.setPointSizeF(size);
    font.setBold(bold);
    m_painter.setFont(font);
  }
  // drawText expects the baseline, so the ascent is added to make m_y the top of the line. Text
  // does not move m_y; the caller does.
  void Text(double x, const QString& text) { m_painter.drawText(QPointF(x, m_y + QFontMetricsF(m_painter.font()).ascent()), text); }

  // A heading and the columns' titles; again at the top of a next page.
  void Section(const QString& title, const QStringList& columns, std::vector<double> at) {
    m_columns = columns;
    m_at = std::move(at);
    // Title and headings take 16 + 11 = 27 points, so asking for 44 leaves room for at least one
    // row beneath them and no heading stands alone at the foot of a page.
    if (m_y + 4 * kRow > m_height) NewPage();
    SetFont(11, true);
    Text(0, title);
    m_y += 16;
    Header();
  }
  void Header() {
    SetFont(8, true);
    Cells(m_columns);
    // Cells has already moved m_y to the next row, so the rule lies just beneath the headings.
    m_painter.drawLine(QPointF(0, m_y - 1), QPointF(m_width, m_y - 1));
    SetFont(8, false);
  }
  void Row(const QStringList& cells) {
    // Checked before drawing, so a row is not cut by the page's end. Header repeats the titles
    // last set by Section and brings back the plain font.
    if (m_y + kRow > m_height) {
      NewPage();
      Header();
    }
    Cells(cells);
  }
  void Cells(const QStringList& cells) {
    // Stops at the shorter of the two lists, so a row may have fewer cells than columns. Positions
    // are fractions of the width: 0.2 of 523 points is about 105.
    for (int i = 0; i < cells.size() && i < static_cast<int>(m_at.size()); ++i)
      Text(m_at[static_cast<std::size_t>(i)] * m_width, cells[i]);
    m_y += kRow;
  }

  // The curve: its lowest and highest as a band, its mean as a line.
  void Curve(const hidvarnok::history::Series& curve, const HistoryPeriod& period) {
    SetFont(7, false);
    const double labels = 40;
    // 40 points at the left are kept for the temperature labels and 24 beneath for the times,
    // which leaves the plot 206 points high.
    const QRectF plot(labels, m_y, m_width - labels, kCurveHeight - 24);
    m_painter.setPen(QPen(Qt::gray, 0.5));
    m_painter.drawRect(plot);
    // The second condition keeps x from dividing by zero. Without points the frame and the times
    // are still drawn.
    if (!curve.points.empty() && period.to > period.from) {
      double lo = curve.points.front().min, hi = curve.points.front().max;
      for (const auto& point : curve.points) {
        lo = std::min(lo, point.min);
        hi = std::max(hi, point.max);
      }
      // The limits are converted after the search, because y compares them with values in the
      // displayed unit.
      lo = hidvarnok::DisplayValue(lo, m_unitCelsius);
      hi = hidvarnok::DisplayValue(hi, m_unitCelsius);
      // A flat curve would make y divide by zero. A constant 21.00 is drawn on a scale from 20.50
      // to 21.50, in the middle of the plot.
      if (hi - lo < 1.0) {
        lo -= 0.5;
        hi += 0.5;
      }
      const auto x = [&](std::int64_t when) {
        return plot.left() + plot.width() * static_cast<double>(when - period.from) / static_cast<double>(period.to - period.from);
      };
      // Takes Celsius and converts it itself. The painter's y grows downwards, hence the
      // subtraction: lo lies on the bottom edge and hi on the top.
      const auto y = [&](double celsius) {
        return plot.bottom() - plot.height() * (hidvarnok::DisplayValue(celsius, m_unitCelsius) - lo) / (hi - lo);
      };
      QPainterPath band, mean;
      for (const auto& point : curve.points) {
        // Each point adds a separate upright stroke from its lowest to its highest; close
        // together, the strokes look like a band.
        band.moveTo(x(point.when), y(point.min));
        band.lineTo(x(point.when), y(point.max));
        if (mean.elementCount() == 0)
          mean.moveTo(x(point.when), y(point.mean));
        else
          mean.lineTo(x(point.when), y(point.mean));
      }
      m_painter.setPen(QPen(QColor(240, 160, 160), 0.8));
      m_painter.drawPath(band);
      m_painter.setPen(QPen(Qt::red, 0.8));
      // Drawn after the band so that the mean stays visible on top of it.
      m_painter.drawPath(mean);
      m_painter.setPen(Qt::black);
      m_painter.drawText(QPointF(0, plot.top() + 7), Number(hi));
      m_painter.drawText(QPointF(0, plot.bottom()), Number(lo));
    }
    // The tables that follow draw with the pen left here, so it must be black again even when
    // there was no curve.
    m_painter.setPen(Qt::black);
    m_painter.drawText(QPointF(plot.left(), plot.bottom() + 10), CHistoryReport::TimeText(period.from));
    const QString end = CHistoryReport::TimeText(period.to);
    // The text's width is subtracted so that it ends at the plot's right edge.
    m_painter.drawText(QPointF(plot.right() - QFontMetricsF(m_painter.font()).horizontalAdvance(end), plot.bottom() + 10), end);
    // Advances by the full height with or without points, so the tables start at the same place on
    // each thermometer's first page.
    m_y += kCurveHeight;
  }

  QPdfWriter& m_writer;
  QPainter& m_painter;
  const bool m_unitCelsius;
  double m_width = 0;
  double m_height = 0;
  double m_y = 0;
  // The headings and positions of the current table, kept because Row needs them again after a
  // page break.
  QStringList m_columns;
  std::vector<double> m_at;
};

}  // namespace

bool CHistoryReport::WritePdf(const QString& path, const std::vector<ThermometerHistory>& history,
                              const HistoryPeriod& period, bool unitCelsius, QString& error) {
  // The PDF is built in memory and reaches the path only through WriteFile, so a failure while
  // drawing leaves an existing file untouched.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    // At 72 dots per inch one painter unit is one point, the measure in which CReportPages lays
    // everything out.
    writer.setResolution(72);
    writer.setTitle(tr("Temperature report"));
    writer.setCreator(QStringLiteral("HID_Varnok"));
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = tr("the PDF could not be started");
      return false;
    }
    CReportPages pages(writer, painter, unitCelsius);
    bool first = true;
    for (const ThermometerHistory& thermometer : history) {
      pages.Thermometer(thermometer, period, first);
      first = false;
    }
    // The page that the painter has opened would otherwise stay blank.
    if (history.empty()) {
      painter.drawText(QPointF(0, 20), tr("Nothing is stored for this period."));
    }
    // Ending the painter completes the document, and the block destroys the writer before the
    // buffer is read below; data taken earlier would be cut short.
    painter.end();
  }
  return WriteFile(path, buffer.data(), error);
}
