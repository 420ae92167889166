// See WebPages.h.
#include "WebPages.h"

#include "Translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <memory>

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
    QT_TRANSLATE_NOOP("CWebView", "Last reading: %1"),
    QT_TRANSLATE_NOOP("CWebView", "The last hour"),
    QT_TRANSLATE_NOOP("CWebView", "The last 6 hours"),
    QT_TRANSLATE_NOOP("CWebView", "The last 24 hours"),
    QT_TRANSLATE_NOOP("CWebView", "1 h"),
    QT_TRANSLATE_NOOP("CWebView", "6 h"),
    QT_TRANSLATE_NOOP("CWebView", "24 h"),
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
};

const char* const kJson = "application/json";

WebResponse Json(const QJsonObject& object)
{
    return {200, kJson, QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString()};
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Two decimals, as the window shows them; no float noise in the JSON.
double Rounded(double value)
{
    return std::round(value * 100.0) / 100.0;
}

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
    return Rounded(DisplayValue(celsius, snapshot.celsius));
}

QJsonValue TimeOrNull(std::int64_t when)
{
    return when > 0 ? QJsonValue(static_cast<qint64>(when)) : QJsonValue();
}

QJsonObject ThermometerJson(const WebThermometer& t, const QString& unit)
{
    QJsonObject statistics;
    if (t.statistics)
        statistics = {{"max", Rounded(t.statistics->max)},
                      {"min", Rounded(t.statistics->min)},
                      {"avg", Rounded(t.statistics->avg)}};
    return {
        {"name", Text(t.name)},
        {"location", Text(t.location)},
        {"value", t.value ? QJsonValue(Rounded(*t.value)) : QJsonValue()},
        {"unit", unit},
        {"state", StateName(t.state)},
        {"statistics", t.statistics ? QJsonValue(statistics) : QJsonValue()},
        {"lastReading", TimeOrNull(t.lastReadingTime)},
        {"lostSince", TimeOrNull(t.lostSince)},
    };
}

// The texts of one language: its translator, or none for the texts as in the code.
std::string TextsJson(const QString& language, const QTranslator* translator, const std::vector<OutputTexts>& outputs)
{
    const auto translated = [translator](const char* context, const char* source) {
        const QString text = translator ? translator->translate(context, source) : QString();
        return text.isEmpty() ? QString::fromUtf8(source) : text;
    };
    QJsonObject page;
    for (const char* source : kPageTexts)
        page.insert(QString::fromUtf8(source), translated("CWebView", source));
    QJsonObject texts{{"language", language}, {"page", page}};
    // Each output's texts that its status may carry, under its name.
    for (const OutputTexts& output : outputs) {
        QJsonObject own;
        for (const char* const* source = output.sources; source && *source; ++source)
            own.insert(QString::fromUtf8(*source), translated(output.context, *source));
        if (!own.isEmpty())
            texts.insert(QString::fromUtf8(output.output), own);
    }
    return QJsonDocument(texts).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<std::string> ReadWhole(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll().toStdString();
}

}  // namespace

CWebPages::CWebPages(const std::string& chartFile, const std::vector<OutputTexts>& outputTexts)
    : m_languages(AvailableTranslations())
{
    const struct {
        const char* path;
        const char* resource;
        const char* type;
    } files[] = {
        {"/", ":/web/index.html", "text/html; charset=utf-8"},
        {"/page.css", ":/web/page.css", "text/css; charset=utf-8"},
        {"/page.js", ":/web/page.js", "text/javascript; charset=utf-8"},
        {kChartPath, nullptr, "text/javascript; charset=utf-8"},
    };
    for (const auto& file : files) {
        const QString name = file.resource ? QString::fromLatin1(file.resource) : QString::fromStdString(chartFile);
        if (std::optional<std::string> body = ReadWhole(name))
            m_files[file.path] = StaticWebResponse(file.type, std::move(*body));
    }
    m_texts[QString()] = TextsJson(QString(), nullptr, outputTexts);
    for (const QString& language : m_languages)
        if (const std::unique_ptr<QTranslator> translator = LoadTranslation(language))
            m_texts[language] = TextsJson(language, translator.get(), outputTexts);
}

std::optional<WebResponse> CWebPages::Answer(const WebSnapshot& snapshot, const std::string& path,
                                             const WebQuery& query, std::int64_t now) const
{
    if (const auto file = m_files.find(path); file != m_files.end())
        return file->second;
    if (path == "/metrics")
        return WebResponse{200, "text/plain; version=0.0.4; charset=utf-8", snapshot.metrics};
    if (path == "/api/v1/thermometers")
        return Thermometers(snapshot, now);
    if (path == "/api/v1/history")
        return History(snapshot, query, now);
    if (path == "/api/v1/texts")
        return Texts(query);
    return std::nullopt;
}

WebResponse CWebPages::Thermometers(const WebSnapshot& snapshot, std::int64_t now) const
{
    const QString unit = snapshot.celsius ? QStringLiteral("C") : QStringLiteral("F");
    QJsonArray thermometers;
    for (const WebThermometer& t : snapshot.thermometers)
        thermometers.append(ThermometerJson(t, unit));
    QJsonObject answer{
        {"time", static_cast<qint64>(now)},
        {"readInterval", snapshot.readInterval},
        {"band", QJsonObject{{"lower", Rounded(snapshot.alarmLower)}, {"upper", Rounded(snapshot.alarmUpper)}}},
        {"thermometers", thermometers},
    };
    // Each output's own status under its name.
    for (const NamedStatus& output : snapshot.outputs)
        if (!output.status.json.empty())
            answer.insert(QString::fromStdString(output.output),
                          QJsonDocument::fromJson(QByteArray::fromStdString("[" + output.status.json + "]"))
                              .array()
                              .first());
    return Json(answer);
}

std::optional<WebResponse> CWebPages::History(const WebSnapshot& snapshot, const WebQuery& query,
                                              std::int64_t now) const
{
    const auto name = query.find("thermometer");
    if (name == query.end())
        return std::nullopt;
    const auto t = std::find_if(snapshot.thermometers.begin(), snapshot.thermometers.end(),
                                [&name](const WebThermometer& each) { return each.name == name->second; });
    if (t == snapshot.thermometers.end())
        return std::nullopt;
    int minutes = 60;
    if (const auto asked = query.find("minutes"); asked != query.end()) {
        bool ok = false;
        const long long number = QString::fromStdString(asked->second).trimmed().toLongLong(&ok);
        if (ok)
            minutes = static_cast<int>(std::clamp<long long>(number, 1, CReadingHistory::kMaxMinutes));
    }
    const CReadingHistory::Selection selection = CReadingHistory::Select(t->history, now, minutes);
    QJsonArray minutePoints, points;
    for (const MinutePoint& p : selection.minutes)
        minutePoints.append(QJsonArray{static_cast<qint64>(p.minute), InUnit(snapshot, p.min),
                                       InUnit(snapshot, p.avg), InUnit(snapshot, p.max)});
    for (const HistoryPoint& p : selection.readings)
        points.append(QJsonArray{static_cast<qint64>(p.when), InUnit(snapshot, p.celsius)});
    return Json({
        {"thermometer", Text(t->name)},
        {"unit", snapshot.celsius ? "C" : "F"},
        {"minutes", minutes},
        {"minutePoints", minutePoints},
        {"points", points},
    });
}

WebResponse CWebPages::Texts(const WebQuery& query) const
{
    const auto asked = query.find("languages");
    const QStringList languages = asked == query.end()
        ? QStringList()
        : QString::fromStdString(asked->second).remove(QLatin1Char(' ')).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto texts = m_texts.find(ChooseTranslation(languages, m_languages));
    return {200, kJson, texts == m_texts.end() ? m_texts.at(QString()) : texts->second};
}

}  // namespace hidvarnok
