// See AlertMessages.h.
#include "AlertMessages.h"

#include "Config.h"
#include "Reading.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace hidvarnok {
namespace {

constexpr char kProgram[] = "HID_Varnok";
constexpr std::size_t kEncodedWordBytes = 45;

double Shown(double celsius, bool unitCelsius)
{
    return std::round(DisplayValue(celsius, unitCelsius) * 100.0) / 100.0;
}

// "2026-12-15T05:40:00+01:00": local time with its offset from UTC.
std::string IsoTime(std::int64_t when)
{
    const std::time_t time = static_cast<std::time_t>(when);
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[40] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string iso = text;
    if (iso.size() >= 5)
        iso.insert(iso.size() - 2, ":");
    return iso;
}

// "-12.00 C".
std::string Temperature(double celsius, bool unitCelsius)
{
    return FormatFixed2(DisplayValue(celsius, unitCelsius)) + " " + UnitLetter(unitCelsius);
}

// "the band -25.00 to -15.00 C"; "the band up to -15.00 C", "the band from 2.00 C".
std::string Band(const AlarmEvent& event)
{
    const BandCelsius& band = event.band;
    if (band.lower && band.upper)
        return "the band " + FormatFixed2(DisplayValue(*band.lower, event.unitCelsius)) + " to "
            + Temperature(*band.upper, event.unitCelsius);
    if (band.upper)
        return "the band up to " + Temperature(*band.upper, event.unitCelsius);
    if (band.lower)
        return "the band from " + Temperature(*band.lower, event.unitCelsius);
    return "no band";
}

// "Freezer A: -12.00 C, " or "Freezer A: " without a value.
std::string NameAndValue(const AlarmEvent& event)
{
    return event.name + ": " + (event.celsius ? Temperature(*event.celsius, event.unitCelsius) + ", " : "");
}

std::string WhatHappened(const AlarmEvent& event)
{
    switch (event.kind) {
    case AlarmEventKind::OutsideBand:
        return NameAndValue(event) + (event.above ? "above " : "below ") + Band(event);
    case AlarmEventKind::InsideBand:
        return NameAndValue(event) + "back inside " + Band(event);
    case AlarmEventKind::Lost:
        return event.name + " does not answer any more";
    case AlarmEventKind::Found:
        return event.name + " answers again";
    case AlarmEventKind::NoReading:
        return event.name + " answers but gives no reading; "
            + (event.lastReading ? "the last one came at " + IsoTime(event.lastReading)
                                 : std::string("none since it was found"));
    case AlarmEventKind::ReadingAgain:
        return event.name + " gives readings again"
            + (event.celsius ? ": " + Temperature(*event.celsius, event.unitCelsius) : std::string());
    case AlarmEventKind::Reminder:
    case AlarmEventKind::Acknowledged:
    case AlarmEventKind::Silenced:
    case AlarmEventKind::OutsideTooLong:
    case AlarmEventKind::InsideLongEnough:
        return event.name + ": " + AlarmEventName(event.kind);
    }
    return event.name;
}

// ntfy's priority: a phone rings for a band left or a thermometer lost.
const char* Priority(AlarmEventKind kind)
{
    if (kind == AlarmEventKind::OutsideBand)
        return "urgent";
    return kind == AlarmEventKind::Lost ? "high" : "default";
}

bool AllIsWell(AlarmEventKind kind)
{
    return kind == AlarmEventKind::InsideBand || kind == AlarmEventKind::Found
        || kind == AlarmEventKind::ReadingAgain;
}

std::string Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

std::string AlertJson(const AlarmEvent& event, const std::string& host)
{
    const QJsonValue none(QJsonValue::Null);
    const bool unit = event.unitCelsius;
    return Compact(QJsonObject{
        {QStringLiteral("event"), QLatin1String(AlarmEventName(event.kind))},
        {QStringLiteral("thermometer"), Text(event.name)},
        {QStringLiteral("location"), Text(event.location)},
        {QStringLiteral("celsius"), event.celsius ? QJsonValue(*event.celsius) : none},
        {QStringLiteral("value"), event.celsius ? QJsonValue(Shown(*event.celsius, unit)) : none},
        {QStringLiteral("unit"), event.celsius ? QJsonValue(QLatin1String(UnitLetter(unit))) : none},
        {QStringLiteral("lower"), event.band.lower ? QJsonValue(Shown(*event.band.lower, unit)) : none},
        {QStringLiteral("upper"), event.band.upper ? QJsonValue(Shown(*event.band.upper, unit)) : none},
        {QStringLiteral("time"), Text(IsoTime(event.when))},
        {QStringLiteral("host"), Text(host)},
    });
}

std::string AlertTitle(const AlarmEvent& event)
{
    std::string what;
    switch (event.kind) {
    case AlarmEventKind::OutsideBand:
        what = event.name + " outside the alarm band";
        break;
    case AlarmEventKind::InsideBand:
        what = event.name + " back inside the alarm band";
        break;
    case AlarmEventKind::Lost:
        what = event.name + " lost";
        break;
    case AlarmEventKind::Found:
        what = event.name + " found again";
        break;
    case AlarmEventKind::NoReading:
        what = "no reading from " + event.name;
        break;
    case AlarmEventKind::ReadingAgain:
        what = event.name + " reading again";
        break;
    case AlarmEventKind::Reminder:
    case AlarmEventKind::Acknowledged:
    case AlarmEventKind::Silenced:
    case AlarmEventKind::OutsideTooLong:
    case AlarmEventKind::InsideLongEnough:
        what = event.name + ": " + AlarmEventName(event.kind);
        break;
    }
    return std::string(kProgram) + ": " + what;
}

std::string AlertText(const AlarmEvent& event, const std::string& host)
{
    std::string where = host;
    if (!event.location.empty())
        where += ", USB port " + event.location;
    return WhatHappened(event) + "\n" + where + ", " + IsoTime(event.when);
}

AlertRequest AlertMessage(const AlarmEvent& event, AlertFormat format, const std::string& host)
{
    switch (format) {
    case AlertFormat::Ntfy:
        return {"text/plain; charset=utf-8",
                {{"Title", HeaderValue(AlertTitle(event))},
                 {"Priority", Priority(event.kind)},
                 {"Tags", AllIsWell(event.kind) ? "white_check_mark" : "warning"}},
                AlertText(event, host)};
    case AlertFormat::Slack:
        return {"application/json",
                {},
                Compact(QJsonObject{
                    {QStringLiteral("text"), Text(SlackText(AlertTitle(event) + "\n" + AlertText(event, host)))}})};
    case AlertFormat::Json:
        break;
    }
    return {"application/json", {}, AlertJson(event, host)};
}

std::string HeaderValue(const std::string& text)
{
    std::string value = text;
    bool ascii = true;
    for (char& c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = ' ';
        else if (byte > 0x7f)
            ascii = false;
    }
    if (ascii)
        return value;
    // RFC 2047: an encoded word is at most 75 characters, 12 of them the
    // frame, so each carries at most 45 bytes (60 of Base64), cut between
    // characters; the blanks between the words are not part of the text.
    std::string words;
    for (std::size_t start = 0; start < value.size();) {
        std::size_t end = std::min(value.size(), start + kEncodedWordBytes);
        while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
            --end;  // not inside a UTF-8 sequence
        const QByteArray chunk = QByteArray::fromStdString(value.substr(start, end - start));
        words += (words.empty() ? "" : " ") + ("=?UTF-8?B?" + chunk.toBase64().toStdString() + "?=");
        start = end;
    }
    return words;
}

std::string SlackText(const std::string& text)
{
    QString escaped = QString::fromStdString(text);
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // A zero-width space after the @ keeps a name's "@channel" a word, not a
    // mention (Mattermost and Rocket.Chat take them from plain text).
    static const QRegularExpression mention(QStringLiteral("@(?=(here|channel|everyone|all)\\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    escaped.replace(mention, QStringLiteral("@\u200B"));
    return escaped.toStdString();
}

}  // namespace hidvarnok
