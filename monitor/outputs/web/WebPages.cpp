// SPDX-License-Identifier: GPL-3.0-or-later
// See WebPages.h.
#include "WebPages.h"

#include "Translation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

namespace hidvarnok {
namespace {

// The page's texts; the page puts them in place by their source text.
const char* const kPageTexts[] = {
    QT_TRANSLATE_NOOP("CWebView", "HID_Varnok thermometers"),
    QT_TRANSLATE_NOOP("CWebView", "Max"),
    QT_TRANSLATE_NOOP("CWebView", "Min"),
    QT_TRANSLATE_NOOP("CWebView", "Avg"),
    QT_TRANSLATE_NOOP("CWebView", "reading"),
    QT_TRANSLATE_NOOP("CWebView", "no reading arrives since %1"),
    QT_TRANSLATE_NOOP("CWebView", "no reading arrives yet"),
    QT_TRANSLATE_NOOP("CWebView", "lost"),
    QT_TRANSLATE_NOOP("CWebView", "lost since %1"),
    QT_TRANSLATE_NOOP("CWebView", "no answer since %1"),
    QT_TRANSLATE_NOOP("CWebView", "outside the alarm band"),
    QT_TRANSLATE_NOOP("CWebView", "The last hour"),
    QT_TRANSLATE_NOOP("CWebView", "The last 6 hours"),
    QT_TRANSLATE_NOOP("CWebView", "The last 24 hours"),
    QT_TRANSLATE_NOOP("CWebView", "1 h"),
    QT_TRANSLATE_NOOP("CWebView", "6 h"),
    QT_TRANSLATE_NOOP("CWebView", "24 h"),
    QT_TRANSLATE_NOOP("CWebView", "The last 7 days"),
    QT_TRANSLATE_NOOP("CWebView", "The last 30 days"),
    QT_TRANSLATE_NOOP("CWebView", "The last year"),
    QT_TRANSLATE_NOOP("CWebView", "7 d"),
    QT_TRANSLATE_NOOP("CWebView", "30 d"),
    QT_TRANSLATE_NOOP("CWebView", "1 y"),
    QT_TRANSLATE_NOOP("CWebView", "From"),
    QT_TRANSLATE_NOOP("CWebView", "To"),
    QT_TRANSLATE_NOOP("CWebView", "Show"),
    QT_TRANSLATE_NOOP("CWebView", "%1 to %2"),
    QT_TRANSLATE_NOOP("CWebView", "Daily table (CSV)"),
    QT_TRANSLATE_NOOP("CWebView", "Excursions (CSV)"),
    QT_TRANSLATE_NOOP("CWebView", "Printable report"),
    QT_TRANSLATE_NOOP("CWebView", "Report"),
    QT_TRANSLATE_NOOP("CWebView", "Print"),
    QT_TRANSLATE_NOOP("CWebView", "Day"),
    QT_TRANSLATE_NOOP("CWebView", "Readings"),
    QT_TRANSLATE_NOOP("CWebView", "Mean"),
    QT_TRANSLATE_NOOP("CWebView", "Minutes outside"),
    QT_TRANSLATE_NOOP("CWebView", "Excursions"),
    QT_TRANSLATE_NOOP("CWebView", "Since"),
    QT_TRANSLATE_NOOP("CWebView", "Until"),
    QT_TRANSLATE_NOOP("CWebView", "Minutes"),
    QT_TRANSLATE_NOOP("CWebView", "Side"),
    QT_TRANSLATE_NOOP("CWebView", "Peak"),
    QT_TRANSLATE_NOOP("CWebView", "Acknowledged by"),
    QT_TRANSLATE_NOOP("CWebView", "above"),
    QT_TRANSLATE_NOOP("CWebView", "below"),
    QT_TRANSLATE_NOOP("CWebView", "still outside"),
    QT_TRANSLATE_NOOP("CWebView", "No excursion."),
    QT_TRANSLATE_NOOP("CWebView", "The history store does not answer."),
    QT_TRANSLATE_NOOP("CWebView", "On the chart"),
    QT_TRANSLATE_NOOP("CWebView", "Alarm band: %1 to %2"),
    QT_TRANSLATE_NOOP("CWebView", "E-mail report"),
    QT_TRANSLATE_NOOP("CWebView", "none since start"),
    QT_TRANSLATE_NOOP("CWebView", "sent at %1"),
    QT_TRANSLATE_NOOP("CWebView", "failed at %1: %2"),
    QT_TRANSLATE_NOOP("CWebView", "MQTT"),
    QT_TRANSLATE_NOOP("CWebView", "connected"),
    QT_TRANSLATE_NOOP("CWebView", "not connected: %1"),
    QT_TRANSLATE_NOOP("CWebView", "no broker configured"),
    QT_TRANSLATE_NOOP("CWebView", "No thermometer yet."),
    QT_TRANSLATE_NOOP("CWebView", "The monitor does not answer."),
    QT_TRANSLATE_NOOP("CWebView", "outside the alarm band since %1"),
    QT_TRANSLATE_NOOP("CWebView", "alarm since %1"),
    QT_TRANSLATE_NOOP("CWebView", "acknowledged by %1"),
    QT_TRANSLATE_NOOP("CWebView", "silenced until %1"),
    QT_TRANSLATE_NOOP("CWebView", "%1 min outside in 24 h"),
    QT_TRANSLATE_NOOP("CWebView", "All"),
    QT_TRANSLATE_NOOP("CWebView", "None"),
    QT_TRANSLATE_NOOP("CWebView", "Max, Min and Avg over the last hour"),
    QT_TRANSLATE_NOOP("CWebView", "Acknowledge"),
    QT_TRANSLATE_NOOP("CWebView", "Silence…"),
    QT_TRANSLATE_NOOP("CWebView", "Silence for %1"),
    QT_TRANSLATE_NOOP("CWebView", "4 h"),
    QT_TRANSLATE_NOOP("CWebView", "End silence"),
    QT_TRANSLATE_NOOP("CWebView", "Not taken: %1"),
};

const char* const kJson = "application/json";

// The charset is named because thermometer names and locations may hold letters beyond ASCII.
const char* const kCsv = "text/csv; charset=utf-8";

// A range a long history answer covers when it does not say: 30 days.
constexpr std::int64_t kDefaultDays = 30;

// Made for this request: the server gzips it for a client that takes gzip.
WebResponse Made(const char* type, std::string body)
{
    // The body is moved in, so a large table is not copied on its way to the server.
    WebResponse answer{200, type, std::move(body)};
    answer.compress = true;
    return answer;
}

WebResponse Json(const QJsonObject& object)
{
    return Made(kJson, QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Two decimals, as the window shows them; no float noise in the JSON.
double Rounded(double value)
{
    // 21.1667 becomes 2116.67, then 2117, then 21.17. Halves go away from zero: -0.125 gives
    // -0.13.
    return std::round(value * 100.0) / 100.0;
}

// The words are part of the JSON that clients read, so changing one changes the interface. The
// switch has no default, which lets a compiler warn about a state added later; Lost leaves the
// switch and shares the final return.
const char* StateName(WebThermometer::State state)
{
    switch (state) {
    case WebThermometer::State::Reading:
        return "reading";
    case WebThermometer::State::OutsideBand:
        return "outside";
    case WebThermometer::State::NoReading:
        return "noReading";
    case WebThermometer::State::Lost:
        break;
    }
    return "lost";
}

// A temperature in degrees Celsius in the snapshot's unit.
double InUnit(const WebSnapshot& snapshot, double celsius)
{
    // Converts first and rounds after, so the two decimals are exact in the unit shown. Rounding
    // the Celsius value first would carry its error into the other unit.
    return Rounded(DisplayValue(celsius, snapshot.celsius));
}

// Zero or less stands for "no such time" and becomes a JSON null, so that a client does not show
// it as a date in 1970.
QJsonValue TimeOrNull(std::int64_t when)
{
    return when > 0 ? QJsonValue(static_cast<qint64>(when)) : QJsonValue();
}

// An empty text becomes null, which lets a client tell "nobody" from a name with a plain test.
QJsonValue TextOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue() : QJsonValue(Text(text));
}

// Keeps the order of firing, the order in which the conditions began to fire. An alarm nobody has
// acknowledged carries null in both acknowledgement fields.
QJsonArray AlarmsJson(const WebAlarmState& alarms)
{
    QJsonArray firing;
    for (const WebAlarm& alarm : alarms.firing)
        firing.append(QJsonObject{{"condition", AlarmEventName(alarm.condition)},
                                  {"since", TimeOrNull(alarm.since)},
                                  {"acknowledgedBy", TextOrNull(alarm.acknowledgedBy)},
                                  {"acknowledgedAt", TimeOrNull(alarm.acknowledgedAt)}});
    return firing;
}

// Null without statistics. The figures go in unchanged, since LastHourStatistics has already
// converted and rounded them. Sparklines gives them in the same form.
QJsonValue HourJson(const std::optional<HourStatistics>& hour)
{
    if (!hour)
        return QJsonValue();
    return QJsonObject{{"max", hour->statistics.max},
                       {"min", hour->statistics.min},
                       {"avg", hour->statistics.avg},
                       {"count", hour->count},
                       {"from", static_cast<qint64>(hour->from)}};
}

// What a poll needs of a thermometer whose reading alone changed, and its
// hour's statistics when they changed too.
QJsonObject ReadingJson(const WebThermometer& t, bool withHour)
{
    // The name and id go along even in this short form, so a client can find the thermometer to
    // update. A missing value is sent as null, not left out, or the client would keep showing the
    // old one.
    QJsonObject reading{
        {"id", t.id},
        {"name", Text(t.name)},
        {"value", t.value ? QJsonValue(Rounded(*t.value)) : QJsonValue()},
        {"lastReading", TimeOrNull(t.lastReadingTime)},
    };
    // Absent means unchanged, while null means there are no statistics now; a client must keep the
    // two apart.
    if (withHour)
        reading.insert("hour", HourJson(t.hour));
    return reading;
}

// The value and the statistics are rounded here but not converted, so they must already be in the
// unit that is passed in. Readings from the history, by contrast, are in Celsius and go through
// InUnit.
QJsonObject ThermometerJson(const WebThermometer& t, const QString& unit)
{
    QJsonObject statistics;
    if (t.statistics)
        statistics = {{"max", Rounded(t.statistics->max)},
                      {"min", Rounded(t.statistics->min)},
                      {"avg", Rounded(t.statistics->avg)}};
    return {
        {"id", t.id},
        {"name", Text(t.name)},
        {"location", Text(t.location)},
        {"value", t.value ? QJsonValue(Rounded(*t.value)) : QJsonValue()},
        {"unit", unit},
        {"state", StateName(t.state)},
        {"statistics", t.statistics ? QJsonValue(statistics) : QJsonValue()},
        {"lastReading", TimeOrNull(t.lastReadingTime)},
        {"lostSince", TimeOrNull(t.lostSince)},
        {"alarms", AlarmsJson(t.alarms)},
        {"silencedUntil", TimeOrNull(t.alarms.silencedUntil)},
        {"minutesOutside24h", t.alarms.minutesOutside24h},
        {"hour", HourJson(t.hour)},
    };
}

// A whole number from the query, clamped to [low, high]; fallback when absent or not a number.
long long QueryNumber(const WebQuery& query, const char* key, long long fallback, long long low, long long high)
{
    // An absent key returns the fallback unclamped. History relies on it: its "points" falls back
    // to 0, meaning no limit, though an asked number is raised to at least 10.
    const auto asked = query.find(key);
    if (asked == query.end())
        return fallback;
    bool ok = false;
    // toLongLong also fails for a number too large for its type, which then gives the fallback and
    // not the upper bound. With bounds 1 and 1000, "5000" gives 1000 and "abc" gives the fallback.
    const long long number = QString::fromStdString(asked->second).trimmed().toLongLong(&ok);
    return ok ? std::clamp(number, low, high) : fallback;
}

// A request the answer cannot be made for: 400, with the parameter it names.
WebResponse Refused(const QString& why, int status = 400)
{
    // Json sets status 200, so the status is replaced afterwards. The error text travels as JSON
    // like any other answer.
    WebResponse answer = Json(QJsonObject{{"error", why}});
    answer.status = status;
    return answer;
}

// A time from the query: seconds since the epoch, or ISO 8601 ("2026-03-01",
// "2026-03-01T12:00", with Z or an offset, else the local time). A date
// alone at the range's end means the end of that day.
std::optional<std::int64_t> QueryTime(const std::string& text, bool end)
{
    const QString given = QString::fromStdString(text).trimmed();
    bool ok = false;
    const long long seconds = given.toLongLong(&ok);
    // Plain digits are tried first, so "20260301" is a count of seconds and not a date. A negative
    // count is refused.
    if (ok)
        return seconds >= 0 ? std::optional<std::int64_t>(seconds) : std::nullopt;
    // The length check leaves a text that also has a time of day to the next step. At the end of a
    // range the day closes one second before the next local midnight. Going through the next day's
    // start, not adding 86400, stays right on days when the clocks change.
    if (const QDate date = QDate::fromString(given, Qt::ISODate); date.isValid() && given.size() == 10)
        return (end ? date.addDays(1).startOfDay().toSecsSinceEpoch() - 1 : date.startOfDay().toSecsSinceEpoch());
    const QDateTime time = QDateTime::fromString(given, Qt::ISODate);
    return time.isValid() ? std::optional<std::int64_t>(time.toSecsSinceEpoch()) : std::nullopt;
}

// Reads "to" before "from", because the default start is counted back from the end. What goes
// wrong is told in the field refused, which callers must check before they use the two times. Both
// ends belong to the range.
AskedRange QueryRange(const WebQuery& query, std::int64_t now, std::int64_t days)
{
    AskedRange range{0, now, {}};
    const auto from = query.find("from");
    const auto to = query.find("to");
    if (to != query.end()) {
        const std::optional<std::int64_t> time = QueryTime(to->second, true);
        if (!time)
            return {0, 0, QStringLiteral("to: not a time (seconds since the epoch or an ISO 8601 date)")};
        range.to = *time;
    }
    // With to at 1000000 and one day, from is 1000000 - 86400 = 913600. An asked "from" replaces
    // it below.
    range.from = range.to - days * 86400;
    if (from != query.end()) {
        const std::optional<std::int64_t> time = QueryTime(from->second, false);
        if (!time)
            return {0, 0, QStringLiteral("from: not a time (seconds since the epoch or an ISO 8601 date)")};
        range.from = *time;
    }
    // Equal ends are let through as a range of one second.
    if (range.from > range.to)
        range.refused = QStringLiteral("from: after to");
    return range;
}

// A text field of a CSV row: always quoted, and one a spreadsheet would take
// for a formula (=, +, -, @, a tab or a carriage return first) led by a '.
std::string CsvText(const std::string& text)
{
    // The text =1+1 comes out as "'=1+1", in quotes and led by the apostrophe. Commas and line
    // breaks need nothing more, as they are harmless between the quotes.
    std::string quoted = "\"";
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        quoted += '\'';
    // A quote within the field is doubled, which is how CSV tells it from the closing one.
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvNumber(double value)
{
    // QString::number ignores the locale, so the decimal sign is a point and never a comma that
    // would split the column: 21.5 gives 21.50.
    return QString::number(value, 'f', 2).toStdString();
}

// An ISO 8601 time in UTC, as CSV rows give times.
std::string UtcText(std::int64_t when)
{
    // UTC keeps the rows in order and apart from each other when the local clock is set back and
    // an hour occurs twice.
    return QDateTime::fromSecsSinceEpoch(when, QTimeZone::utc()).toString(Qt::ISODate).toStdString();
}

// The download of CSV rows: "hidvarnok-<what>-<from>-<to>.csv", its dates local.
WebResponse CsvDownload(const char* what, const AskedRange& range, std::string rows)
{
    const auto date = [](std::int64_t when) {
        return QDateTime::fromSecsSinceEpoch(when).date().toString(Qt::ISODate).toStdString();
    };
    WebResponse answer = Made(kCsv, std::move(rows));
    // The dates are those of the range asked for, not of the first and last row, so an empty table
    // still gets a full name.
    answer.attachment = std::string("hidvarnok-") + what + "-" + date(range.from) + "-" + date(range.to) + ".csv";
    return answer;
}

// json (the default) or csv; nothing when another is asked for.
std::optional<bool> QueryCsv(const WebQuery& query)
{
    // The three outcomes matter to AskedTable: false and true choose the form of the answer, an
    // empty optional leads to a refusal.
    const auto format = query.find("format");
    if (format == query.end() || format->second == "json")
        return false;
    if (format->second == "csv")
        return true;
    return std::nullopt;
}

// Does what the day table and the excursion table share: reads range, format and thermometer, and
// fetches the store. The caller must look at refused first; while it is empty, store is not null
// and the range is valid.
TableAsked AskedTable(const WebQuery& query, std::int64_t now, CWebHistory* history)
{
    TableAsked asked;
    asked.range = QueryRange(query, now, kDefaultDays);
    const std::optional<bool> csv = QueryCsv(query);
    // An unknown format counts as JSON here only to give the field a value; the check below
    // refuses the request.
    asked.csv = csv.value_or(false);
    asked.store = history ? history->Store(now) : nullptr;
    if (const auto name = query.find("thermometer"); name != query.end())
        asked.name = name->second;
    // The request's own mistakes come before the missing store, so a bad date gives 400 even when
    // there is no store to ask. With a bad format and a bad range together, the format is named.
    if (!asked.range.refused.isEmpty() || !csv)
        asked.refused = Refused(csv ? asked.range.refused : QStringLiteral("format: json or csv"));
    else if (!asked.store)
        asked.refused = Refused(QStringLiteral("no history store"), 503);
    return asked;
}

// At most `most` points (0: all): the points split by time into `most`
// equal spans over their own, each span's points merged into one.
template <typename Point, typename When, typename Merge>
std::vector<Point> Summarised(const std::vector<Point>& points, std::size_t most, When when, Merge merge)
{
    // Few enough points are returned as they came, without merging. Beyond this test there are
    // more points than most, hence at least two, and front and back are there to be read.
    if (most == 0 || points.size() <= most)
        return points;
    // The spans are counted from the first point to the last, so the points must be in ascending
    // order of time.
    const std::int64_t from = when(points.front());
    // The 1 makes the last point fall inside the last span. With times 0 to 9 and most 5 the span
    // is 10, and time 9 gives 9 * 5 / 10 = 4; with a span of 9 it would give 5, one group too
    // many.
    const std::int64_t span = when(points.back()) - from + 1;
    std::vector<Point> summary;
    summary.reserve(most);
    auto first = points.begin();
    std::int64_t bucket = 0;
    for (auto p = points.begin(); p != points.end(); ++p) {
        // Multiplied before it is divided, as whole numbers would otherwise lose the fraction:
        // time 3 of the example gives 15 / 10 = 1, while 3 / 10 * 5 gives 0.
        const std::int64_t its = (when(*p) - from) * static_cast<std::int64_t>(most) / span;
        // A new index closes the group before it. Spans without points add nothing, so a gap in
        // the readings stays a gap and no point is made up for it.
        if (its != bucket) {
            summary.push_back(merge(first, p));
            first = p;
            bucket = its;
        }
    }
    // The last group has no successor to close it in the loop.
    summary.push_back(merge(first, points.end()));
    return summary;
}

// Readings: each span's mean time and mean temperature.
std::vector<HistoryPoint> SummarisedReadings(const std::vector<HistoryPoint>& readings, std::size_t most)
{
    return Summarised(readings, most, [](const HistoryPoint& p) { return p.when; },
                      [](auto first, auto last) {
                          // Summed in double, because times since the epoch are too large for a
                          // float to keep their seconds.
                          double when = 0.0, sum = 0.0;
                          for (auto p = first; p != last; ++p) {
                              when += static_cast<double>(p->when);
                              sum += p->celsius;
                          }
                          const auto n = static_cast<double>(last - first);
                          // Dividing by n is sound, since Summarised merges groups of at least one
                          // point. Readings at 100, 110 and 130 give 113.33, stored as 113.
                          return HistoryPoint{static_cast<std::int64_t>(std::llround(when / n)),
                                              static_cast<float>(sum / n)};
                      });
}

// Minutes: each span's first minute, lowest minimum, mean average, highest maximum.
std::vector<MinutePoint> SummarisedMinutes(const std::vector<MinutePoint>& minutes, std::size_t most)
{
    return Summarised(minutes, most, [](const MinutePoint& p) { return p.minute; },
                      [](auto first, auto last) {
                          // Starts from the first minute's own extremes, so no outside start value
                          // can end up in the result. The time is the group's beginning here,
                          // while SummarisedReadings gives its middle.
                          MinutePoint merged{first->minute, first->min, 0.0f, first->max};
                          double sum = 0.0;
                          for (auto p = first; p != last; ++p) {
                              merged.min = std::min(merged.min, p->min);
                              merged.max = std::max(merged.max, p->max);
                              sum += p->avg;
                          }
                          // A mean of the minutes' averages: each minute weighs the same, however
                          // many readings it had.
                          merged.avg = static_cast<float>(sum / static_cast<double>(last - first));
                          return merged;
                      });
}

// The texts of one language: its translator, or none for the texts as in the code.
std::string TextsJson(const QString& language, const QTranslator* translator, const std::vector<OutputTexts>& outputs)
{
    // Qt returns an empty text for a source that has no translation, and then the source itself is
    // used. A partly translated language thus shows some texts as in the code, but no blank ones.
    const auto translated = [translator](const char* context, const char* source) {
        const QString text = translator ? translator->translate(context, source) : QString();
        return text.isEmpty() ? QString::fromUtf8(source) : text;
    };
    QJsonObject page;
    for (const char* source : kPageTexts)
        page.insert(QString::fromUtf8(source), translated("CWebView", source));
    // The page looks its texts up by source, so a key here must match the source to the letter.
    QJsonObject texts{{"language", language}, {"page", page}};
    // Each output's texts that its status may carry, under its name.
    for (const OutputTexts& output : outputs) {
        QJsonObject own;
        // The list of sources ends with a null pointer, and the list itself may be null; an output
        // without texts gets no key.
        for (const char* const* source = output.sources; source && *source; ++source)
            own.insert(QString::fromUtf8(*source), translated(output.context, *source));
        if (!own.isEmpty())
            texts.insert(QString::fromUtf8(output.output), own);
    }
    return QJsonDocument(texts).toJson(QJsonDocument::Compact).toStdString();
}

// An empty optional means the file could not be opened; a file that is there but empty gives an
// empty text.
std::optional<std::string> ReadWhole(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll().toStdString();
}

}  // namespace

std::optional<HourStatistics> LastHourStatistics(const CReadingHistory::View& history, std::int64_t now, bool celsius)
{
    // Selects the 60 minutes that end at now, so the result changes with time even when no reading
    // arrives.
    const CReadingHistory::Selection selection = CReadingHistory::Select(history, now, 60);
    if (selection.readings.empty())
        return std::nullopt;
    // Extremes and sum are kept in Celsius and double; conversion and rounding come once, at the
    // end. Starting from the first reading is allowed, as an empty selection has returned above.
    double low = selection.readings.front().celsius, high = low, sum = 0.0;
    for (const HistoryPoint& p : selection.readings) {
        low = std::min<double>(low, p.celsius);
        high = std::max<double>(high, p.celsius);
        sum += p.celsius;
    }
    const auto shown = [celsius](double value) { return Rounded(DisplayValue(value, celsius)); };
    // The conversion keeps the order: a Fahrenheit minimum is the Celsius one.
    HourStatistics hour;
    // The average counts each reading the same, whatever the time between them: 20, 21 and 22.5
    // give 63.5 / 3 = 21.1667, which rounds to 21.17.
    hour.statistics = {shown(high), shown(low), shown(sum / static_cast<double>(selection.readings.size()))};
    hour.count = static_cast<long long>(selection.readings.size());
    // The time of the oldest reading used, which may be well under an hour ago after a start.
    hour.from = selection.readings.front().when;
    return hour;
}

// Compares the three figures shown and leaves out count and from. These move with nearly every
// reading, while the rounded figures often stay the same.
bool HourStatistics::operator==(const HourStatistics& other) const
{
    return statistics.max == other.statistics.max && statistics.min == other.statistics.min
        && statistics.avg == other.statistics.avg;
}

// Applies one event to the state, so that firing holds at most one entry per condition. Events
// must arrive in the order they happened, or a resolution could come before its alarm and leave it
// firing.
void WebAlarmState::Take(const AlarmEvent& event)
{
    // Taken from each kind of event, so even a Reminder, which changes nothing else, brings the
    // figure up to date.
    minutesOutside24h = event.minutesOutside24h;
    const auto concerning = [this](AlarmEventKind condition) {
        return std::find_if(firing.begin(), firing.end(),
                            [condition](const WebAlarm& alarm) { return alarm.condition == condition; });
    };
    switch (event.kind) {
    case AlarmEventKind::OutsideBand:
    case AlarmEventKind::Lost:
    case AlarmEventKind::NoReading:
    case AlarmEventKind::OutsideTooLong:
        // A condition that fires already is left alone: a repeated event would otherwise reset its
        // beginning and drop its acknowledgement. When the event has no since, its own time counts
        // as the beginning.
        if (concerning(event.kind) == firing.end())
            firing.push_back({event.kind, event.since > 0 ? event.since : event.when, {}, 0});
        break;
    // Each resolution ends the one firing kind it answers.
    case AlarmEventKind::InsideBand:
        Resolve(AlarmEventKind::OutsideBand);
        break;
    case AlarmEventKind::Found:
        Resolve(AlarmEventKind::Lost);
        break;
    case AlarmEventKind::ReadingAgain:
        Resolve(AlarmEventKind::NoReading);
        break;
    case AlarmEventKind::InsideLongEnough:
        Resolve(AlarmEventKind::OutsideTooLong);
        break;
    case AlarmEventKind::Acknowledged:
        // The event's condition says which alarm is meant. If that one has been resolved
        // meanwhile, the acknowledgement has nothing to mark and is dropped.
        if (const auto alarm = concerning(event.condition); alarm != firing.end()) {
            alarm->acknowledgedBy = event.by;
            alarm->acknowledgedAt = event.when;
        }
        break;
    case AlarmEventKind::Silenced:
        // Replaces an earlier silence, longer or shorter. A value of 0 is sent to clients as null.
        silencedUntil = event.until;
        break;
    case AlarmEventKind::Reminder:
        break;
    }
}

// Erases the entry together with its acknowledgement, so the same condition starts unacknowledged
// if it fires again. Does nothing when the condition is not firing.
void WebAlarmState::Resolve(AlarmEventKind condition)
{
    firing.erase(std::remove_if(firing.begin(), firing.end(),
                                [condition](const WebAlarm& alarm) { return alarm.condition == condition; }),
                 firing.end());
}

bool WebAlarmState::operator==(const WebAlarmState& other) const
{
    const auto same = [](const WebAlarm& a, const WebAlarm& b) {
        return a.condition == b.condition && a.since == b.since && a.acknowledgedBy == b.acknowledgedBy
            && a.acknowledgedAt == b.acknowledgedAt;
    };
    // The form of std::equal with both ends also compares the lengths. Order counts: the same
    // alarms in another order are unequal.
    return silencedUntil == other.silencedUntil && minutesOutside24h == other.minutesOutside24h
        && std::equal(firing.begin(), firing.end(), other.firing.begin(), other.firing.end(), same);
}

// Reads the files and renders the texts once, here; Answer then serves them from memory without
// touching the disk. Whatever changes on disk afterwards is not seen until a new object is made.
CWebPages::CWebPages(const std::string& chartFile, const std::vector<OutputTexts>& outputTexts,
                     std::shared_ptr<CWebHistory> history)
    : m_languages(AvailableTranslations()), m_history(std::move(history))
{
    const struct {
        const char* path;
        const char* resource;
        const char* type;
    } files[] = {
        {"/", ":/web/index.html", "text/html; charset=utf-8"},
        {"/page.css", ":/web/page.css", "text/css; charset=utf-8"},
        {"/page.js", ":/web/page.js", "text/javascript; charset=utf-8"},
        {"/report.html", ":/web/report.html", "text/html; charset=utf-8"},
        {"/report.js", ":/web/report.js", "text/javascript; charset=utf-8"},
        {kChartPath, nullptr, "text/javascript; charset=utf-8"},
    };
    // A file without a resource name is the chart library, read from the path passed in. One that
    // cannot be read gets no entry, so its address is answered like an unknown one while the
    // others still work.
    for (const auto& file : files) {
        const QString name = file.resource ? QString::fromLatin1(file.resource) : QString::fromStdString(chartFile);
        if (std::optional<std::string> body = ReadWhole(name))
            m_files[file.path] = StaticWebResponse(file.type, std::move(*body));
    }
    // The texts as in the code go under the null language. This entry must exist: Texts falls back
    // on it with at(), which throws for a missing key.
    m_texts[QString()] = TextsJson(QString(), nullptr, outputTexts);
    // A language that fails to load gets no entry, and Texts then answers with the source texts.
    for (const QString& language : m_languages)
        if (const std::unique_ptr<QTranslator> translator = LoadTranslation(language))
            m_texts[language] = TextsJson(language, translator.get(), outputTexts);
}

// Tries the fixed files first, then the addresses made from the snapshot. An empty optional tells
// the caller that nothing is here. The snapshot is passed in and not changed, so one answer is
// made from one consistent state.
std::optional<WebResponse> CWebPages::Answer(const WebSnapshot& snapshot, const std::string& path,
                                             const WebQuery& query, std::int64_t now) const
{
    if (const auto file = m_files.find(path); file != m_files.end())
        return file->second;
    // The metrics were rendered when the snapshot was made; here they are copied.
    if (path == "/metrics")
        return Made("text/plain; version=0.0.4; charset=utf-8", snapshot.metrics);
    if (path == "/api/v1/thermometers")
        return Thermometers(snapshot, query, now);
    if (path == "/api/v1/sparklines")
        return Sparklines(snapshot, query, now);
    if (path == "/api/v1/history")
        return History(snapshot, query, now);
    if (path == "/api/v1/days" || path == "/api/v1/excursions") {
        // Both tables share their checks, so a refusal is the same for either and Days and
        // Excursions can use the store without a test.
        const TableAsked asked = AskedTable(query, now, m_history.get());
        if (asked.refused)
            return *asked.refused;
        return path == "/api/v1/days" ? Days(snapshot, asked) : Excursions(snapshot, asked, now);
    }
    if (path == "/api/v1/texts")
        return Texts(query);
    return std::nullopt;
}

WebResponse CWebPages::Thermometers(const WebSnapshot& snapshot, const WebQuery& query, std::int64_t now) const
{
    // With `since` (a version this run gave), what changed after it: the
    // thermometers whose reading alone changed with their name, value and
    // time, those that changed otherwise whole, the band and the outputs
    // only when they changed. Anything else gets the whole answer.
    const auto asked = static_cast<std::uint64_t>(
        QueryNumber(query, "since", 0, 0, std::numeric_limits<long long>::max()));
    // Take listVersion 5 and version 20. A since of 12 gets the changes; 3 is older than the list
    // of thermometers and gets everything, as does 25, a number this run has not reached. The
    // absent parameter reads as 0 and gets everything too.
    const bool changes = asked >= snapshot.listVersion && asked > 0 && asked <= snapshot.version;
    const std::uint64_t since = changes ? asked : 0;
    const QString unit = snapshot.celsius ? QStringLiteral("C") : QStringLiteral("F");
    QJsonArray thermometers;
    // With since at 12, a thermometer with stateVersion 10 and readingVersion 15 is sent in the
    // short form, and one with stateVersion 14 whole, whatever its other versions. One with
    // nothing newer than 12 is left out, which a client must read as unchanged, not as gone.
    for (const WebThermometer& t : snapshot.thermometers)
        if (!changes || t.stateVersion > since)
            thermometers.append(ThermometerJson(t, unit));
        else if (t.readingVersion > since || t.hourVersion > since)
            thermometers.append(ReadingJson(t, t.hourVersion > since));
    // The version sent is the one to ask with next time. It is sent even when nothing changed.
    QJsonObject answer{
        {"version", static_cast<qint64>(snapshot.version)},
        {"time", static_cast<qint64>(now)},
        {"readInterval", snapshot.readInterval},
        {"thermometers", thermometers},
    };
    // This key tells a client to merge the answer into what it has; without it the answer replaces
    // the client's whole state.
    if (changes)
        answer.insert("changesSince", static_cast<qint64>(since));
    // Band and outputs share one version, so a change in either sends both.
    if (changes && snapshot.outputsVersion <= since)
        return Json(answer);
    // The band is only rounded, so the snapshot must hold it in the displayed unit already.
    answer.insert("band",
                  QJsonObject{{"lower", Rounded(snapshot.alarmLower)}, {"upper", Rounded(snapshot.alarmUpper)}});
    // Each output's own status under its name.
    for (const NamedStatus& output : snapshot.outputs)
        if (!output.status.json.empty())
            answer.insert(QString::fromStdString(output.output),
                          QJsonDocument::fromJson(QByteArray::fromStdString("[" + output.status.json + "]"))
                              .array()
                              .first());
    return Json(answer);
}

// Two answers under one address: with "from" or "to" the work goes to HistoryRange, else the last
// "minutes" are given, mainly from memory. An empty optional means no thermometer was named or
// none of that name is known.
std::optional<WebResponse> CWebPages::History(const WebSnapshot& snapshot, const WebQuery& query,
                                              std::int64_t now) const
{
    const auto name = query.find("thermometer");
    if (name == query.end())
        return std::nullopt;
    const auto t = std::find_if(snapshot.thermometers.begin(), snapshot.thermometers.end(),
                                [&name](const WebThermometer& each) { return each.name == name->second; });
    // A null here is not yet an error, as the store may know a thermometer that the snapshot no
    // longer lists.
    const WebThermometer* live = t == snapshot.thermometers.end() ? nullptr : &*t;
    if (query.count("from") || query.count("to"))
        return HistoryRange(snapshot, live, name->second, query, now);
    if (!live)
        return std::nullopt;
    // The upper bound is what the memory keeps at most; longer spans have to be asked with "from"
    // and "to".
    const int minutes = static_cast<int>(QueryNumber(query, "minutes", 60, 1, CReadingHistory::kMaxMinutes));
    // `points`: at most that many of each kind, for a chart that many pixels wide.
    const auto most = static_cast<std::size_t>(QueryNumber(query, "points", 0, 10, 10000));
    const CReadingHistory::Selection selection = CReadingHistory::Select(live->history, now, minutes);
    QJsonArray minutePoints, points;
    // What the memory does not reach back to (it began after the range
    // did, as after a start without logs), from the store.
    const std::int64_t from = now - minutes * 60;
    // The memory's beginning is its first minute, else its first reading, else now, which leaves
    // the whole range to the store. With now at 10000 and 60 minutes, from is 6400; if the memory
    // begins at 9000, the store is asked for 6400 to 8999.
    const std::int64_t memory = !selection.minutes.empty() ? selection.minutes.front().minute
        : !selection.readings.empty()                       ? selection.readings.front().when
                                                            : now;
    // A gap of up to a minute is let pass, so the usual request does not go to the database.
    // Ending at memory - 1 keeps the two sources from overlapping, and the store's rows go in
    // first to keep the times ascending.
    if (history::CHistoryStore* store = memory - from > 60 && m_history ? m_history->Store(now) : nullptr)
        for (const history::Series& series :
             store->Query(live->name, from, memory - 1, most ? static_cast<int>(most) : minutes))
            for (const history::Point& p : series.points)
                minutePoints.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.min),
                                               InUnit(snapshot, p.mean), InUnit(snapshot, p.max)});
    // The limit applies to each source separately, so the store's rows and these together may
    // exceed it.
    for (const MinutePoint& p : SummarisedMinutes(selection.minutes, most))
        minutePoints.append(QJsonArray{static_cast<qint64>(p.minute), InUnit(snapshot, p.min),
                                       InUnit(snapshot, p.avg), InUnit(snapshot, p.max)});
    // With 3600 seconds between first and last reading and a limit of 100, pointSeconds below
    // becomes 3600 / 100 + 1 = 37. It is sent only if readings were really merged.
    const std::vector<HistoryPoint> readings = SummarisedReadings(selection.readings, most);
    for (const HistoryPoint& p : readings)
        points.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.celsius)});
    QJsonObject answer{
        {"thermometer", Text(live->name)},
        {"unit", snapshot.celsius ? "C" : "F"},
        {"minutes", minutes},
        {"minutePoints", minutePoints},
        {"points", points},
    };
    // A summary's points lie this far apart: a longer gap is a break.
    if (readings.size() < selection.readings.size())
        answer.insert("pointSeconds", static_cast<qint64>((selection.readings.back().when - selection.readings.front().when)
                                                          / static_cast<std::int64_t>(most) + 1));
    return Json(answer);
}

// Joins two sources at the second kept in covered: the store's rows up to it, the memory's after
// it. Individual readings go to points and merged spans to summaries. live may be null, and then
// the store alone can answer.
std::optional<WebResponse> CWebPages::HistoryRange(const WebSnapshot& snapshot, const WebThermometer* live,
                                                   const std::string& name, const WebQuery& query,
                                                   std::int64_t now) const
{
    // From the store for what it holds, then the memory's readings it has
    // not committed yet; from the memory alone without a store.
    const AskedRange range = QueryRange(query, now, 1);
    if (!range.refused.isEmpty())
        return Refused(range.refused);
    // Unlike the request by minutes, this one has a limit even when none is asked, since a range
    // may span years.
    const auto most = static_cast<int>(QueryNumber(query, "points", 1000, 10, 10000));
    QJsonArray summaries, points;
    QJsonObject answer{{"thermometer", Text(name)},
                       {"unit", snapshot.celsius ? "C" : "F"},
                       {"from", static_cast<qint64>(range.from)},
                       {"to", static_cast<qint64>(range.to)}};
    // Begins one second before the range, so without rows from the store the memory's part starts
    // at range.from itself.
    std::int64_t covered = range.from - 1;  // the last second the store's answer covers
    history::CHistoryStore* store = m_history ? m_history->Store(now) : nullptr;
    std::vector<history::Series> stored;
    if (store)
        stored = store->Query(name, range.from, range.to, most);
    // A series without points counts as none; otherwise back() below would read from an empty
    // vector.
    const auto series = std::find_if(stored.begin(), stored.end(),
                                     [&name](const history::Series& s) { return s.name == name && !s.points.empty(); });
    if (series != stored.end()) {
        // The number of seconds in the range, both ends included, divided by most and rounded up:
        // from 0 to 86399 with 1000 points gives (86399 + 1000) / 1000 = 87.
        const std::int64_t span = std::max<std::int64_t>(1, (range.to - range.from + most) / most);
        // Points that stand for one reading each are sent as readings; a single point that stands
        // for more makes the whole series summaries, since minimum, mean and maximum may then
        // differ.
        const bool readings = std::all_of(series->points.begin(), series->points.end(),
                                          [](const history::Point& p) { return p.count == 1; });
        for (const history::Point& p : series->points)
            if (readings)
                points.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.mean)});
            else
                summaries.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.min),
                                            InUnit(snapshot, p.mean), InUnit(snapshot, p.max)});
        // A reading covers its own second, a summary its whole span: one that starts at 1000 with
        // a span of 87 covers up to 1086. Leaving out the span would let the memory repeat
        // readings already merged.
        covered = series->points.back().when + (readings ? 0 : span - 1);
        // Stays "store" even when the memory adds the newest readings below.
        answer.insert("source", "store");
        answer.insert("tier", history::TierName(series->tier));
        if (!readings)
            answer.insert("spanSeconds", static_cast<qint64>(span));
    } else if (!live) {
        // Neither the store nor the snapshot knows this name.
        return std::nullopt;
    } else {
        answer.insert("source", "memory");
    }
    if (live && range.to > covered) {
        // Select counts its minutes back from now, not from range.to. With now at 10000 and the
        // store covering up to 9700, 300 / 60 + 1 = 6 minutes are taken; the extra one makes up
        // for the division's remainder. The clamp comes before the cast, so a range of many years
        // cannot overflow the int.
        const auto minutes = static_cast<int>(std::clamp<std::int64_t>((now - std::max(range.from, covered)) / 60 + 1, 1,
                                                                       CReadingHistory::kMaxMinutes));
        CReadingHistory::Selection selection = CReadingHistory::Select(live->history, now, minutes);
        // Drops what the store has given already and what lies beyond either end of the range, as
        // the selection is cut to whole minutes and runs up to now.
        const auto outside = [&](std::int64_t when) { return when <= covered || when < range.from || when > range.to; };
        selection.minutes.erase(std::remove_if(selection.minutes.begin(), selection.minutes.end(),
                                               [&](const MinutePoint& p) { return outside(p.minute); }),
                                selection.minutes.end());
        selection.readings.erase(std::remove_if(selection.readings.begin(), selection.readings.end(),
                                                [&](const HistoryPoint& p) { return outside(p.when); }),
                                 selection.readings.end());
        // Merged after the filter, or minutes outside the range would flow into the first and last
        // spans.
        for (const MinutePoint& p : SummarisedMinutes(selection.minutes, static_cast<std::size_t>(most)))
            summaries.append(QJsonArray{static_cast<qint64>(p.minute), InUnit(snapshot, p.min),
                                        InUnit(snapshot, p.avg), InUnit(snapshot, p.max)});
        // A span from the store is kept. Otherwise 3000 minutes in 1000 points give 180 seconds,
        // and 120 minutes give 7, raised to the 60 seconds one minute lasts.
        if (!selection.minutes.empty() && !answer.contains("spanSeconds"))
            answer.insert("spanSeconds", static_cast<qint64>(std::max<std::int64_t>(
                                             60, 60 * static_cast<std::int64_t>(selection.minutes.size()) / most)));
        for (const HistoryPoint& p : SummarisedReadings(selection.readings, static_cast<std::size_t>(most)))
            points.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.celsius)});
    }
    // Both arrays are sent even when empty, so a client need not test for the keys.
    answer.insert("summaries", summaries);
    answer.insert("points", points);
    return Json(answer);
}

// Needs an asked that was not refused, since it uses the store unchecked. The same rows go out as
// CSV or JSON. Temperatures are converted from Celsius to the snapshot's unit in both, and the
// unit is named beside them.
WebResponse CWebPages::Days(const WebSnapshot& snapshot, const TableAsked& asked)
{
    const AskedRange& range = asked.range;
    const std::vector<history::DaySummary> days = asked.store->Days(asked.name, range.from, range.to);
    if (asked.csv) {
        // The order of these columns must match the order in which the loop joins the fields.
        // Lines end in CR and LF, as CSV has it.
        std::string rows = "thermometer,location,date,readings,min,mean,max,unit,minutes_outside,excursions\r\n";
        for (const history::DaySummary& d : days)
            rows += CsvText(d.name) + "," + CsvText(d.location) + "," + d.date + "," + std::to_string(d.count) + ","
                + CsvNumber(InUnit(snapshot, d.min)) + "," + CsvNumber(InUnit(snapshot, d.mean)) + ","
                + CsvNumber(InUnit(snapshot, d.max)) + "," + (snapshot.celsius ? "C" : "F") + ","
                + std::to_string(d.minutesOutside) + "," + std::to_string(d.excursions) + "\r\n";
        // Without any day the download is the heading line alone, not an error.
        return CsvDownload("days", range, std::move(rows));
    }
    QJsonArray rows;
    for (const history::DaySummary& d : days)
        rows.append(QJsonObject{{"thermometer", Text(d.name)},
                                {"location", Text(d.location)},
                                {"date", Text(d.date)},
                                {"start", static_cast<qint64>(d.start)},
                                {"readings", static_cast<qint64>(d.count)},
                                {"min", InUnit(snapshot, d.min)},
                                {"mean", InUnit(snapshot, d.mean)},
                                {"max", InUnit(snapshot, d.max)},
                                {"minutesOutside", d.minutesOutside},
                                {"excursions", d.excursions}});
    // The range is sent back because its ends may have been defaults or dates, which the client
    // did not know in seconds.
    return Json({{"from", static_cast<qint64>(range.from)},
                 {"to", static_cast<qint64>(range.to)},
                 {"unit", snapshot.celsius ? "C" : "F"},
                 {"days", rows}});
}

// Like Days it needs an asked that was not refused. now is used for excursions that have not
// ended, so their minutes grow from one request to the next.
WebResponse CWebPages::Excursions(const WebSnapshot& snapshot, const TableAsked& asked, std::int64_t now)
{
    const AskedRange& range = asked.range;
    // An until of 0 marks an excursion that goes on. One with since at 1000 and now at 1330 counts
    // 330 / 60 = 5 minutes; the rest is cut off.
    const std::vector<history::Excursion> excursions = asked.store->Excursions(asked.name, range.from, range.to);
    // Still outside: its minutes up to now.
    const auto minutes = [now](const history::Excursion& e) { return ((e.until ? e.until : now) - e.since) / 60; };
    if (asked.csv) {
        // An end or a peak that is not known leaves its field empty, so the columns stay in place.
        std::string rows = "thermometer,location,since,until,minutes,side,peak,unit,acknowledged_by\r\n";
        for (const history::Excursion& e : excursions)
            rows += CsvText(e.name) + "," + CsvText(e.location) + "," + UtcText(e.since) + ","
                + (e.until ? UtcText(e.until) : std::string()) + "," + std::to_string(minutes(e)) + ","
                + (e.above ? "above" : "below") + ","
                + (e.peakCelsius ? CsvNumber(InUnit(snapshot, *e.peakCelsius)) : std::string()) + ","
                + (snapshot.celsius ? "C" : "F") + "," + CsvText(e.acknowledgedBy) + "\r\n";
        return CsvDownload("excursions", range, std::move(rows));
    }
    // Here the same unknowns are null. Times are seconds since the epoch, while the CSV rows have
    // them as text.
    QJsonArray rows;
    for (const history::Excursion& e : excursions)
        rows.append(QJsonObject{{"thermometer", Text(e.name)},
                                {"location", Text(e.location)},
                                {"since", static_cast<qint64>(e.since)},
                                {"until", TimeOrNull(e.until)},
                                {"minutes", static_cast<qint64>(minutes(e))},
                                {"side", e.above ? "above" : "below"},
                                {"peak", e.peakCelsius ? QJsonValue(InUnit(snapshot, *e.peakCelsius)) : QJsonValue()},
                                {"acknowledgedBy", TextOrNull(e.acknowledgedBy)}});
    return Json({{"from", static_cast<qint64>(range.from)},
                 {"to", static_cast<qint64>(range.to)},
                 {"unit", snapshot.celsius ? "C" : "F"},
                 {"excursions", rows}});
}

WebResponse CWebPages::Sparklines(const WebSnapshot& snapshot, const WebQuery& query, std::int64_t now) const
{
    // Every thermometer's last hour in at most `columns` points, and the
    // maximum, minimum and average of every reading in it: what a card draws
    // and the statistics that agree with it.
    const auto columns = static_cast<std::size_t>(QueryNumber(query, "columns", 100, 10, 1000));
    // A thermometer without readings in the hour is still listed, with an empty points array and
    // no hour.
    QJsonArray thermometers;
    for (const WebThermometer& t : snapshot.thermometers) {
        const CReadingHistory::Selection selection = CReadingHistory::Select(t.history, now, 60);
        QJsonObject one{{"name", Text(t.name)}};
        QJsonArray points;
        // Averaging smooths the curve: a short peak may be lower here than in the hour's maximum.
        for (const HistoryPoint& p : SummarisedReadings(selection.readings, columns))
            points.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.celsius)});
        one.insert("points", points);
        // Worked out from the full history, not from the merged points above, whose averages would
        // hide the true extremes.
        if (const std::optional<HourStatistics> hour = LastHourStatistics(t.history, now, snapshot.celsius))
            one.insert("hour", HourJson(hour));
        thermometers.append(one);
    }
    return Json({
        {"version", static_cast<qint64>(snapshot.version)},
        {"time", static_cast<qint64>(now)},
        {"unit", snapshot.celsius ? "C" : "F"},
        {"thermometers", thermometers},
    });
}

// Answers with texts rendered in the constructor, so a request costs a lookup and a copy.
WebResponse CWebPages::Texts(const WebQuery& query) const
{
    const auto asked = query.find("languages");
    // Blanks are removed and empty parts skipped: "de, en," gives de and en. Without the parameter
    // the list is empty, and ChooseTranslation decides what that means.
    const QStringList languages = asked == query.end()
        ? QStringList()
        : QString::fromStdString(asked->second).remove(QLatin1Char(' ')).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto texts = m_texts.find(ChooseTranslation(languages, m_languages));
    // The choice may be a language whose translation did not load, or none; the source texts then
    // serve.
    return Made(kJson, texts == m_texts.end() ? m_texts.at(QString()) : texts->second);
}

}  // namespace hidvarnok
