// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <cstdio>
#include <ctime>

namespace hidvarnok {
namespace {

// Turns one alarm event into a request for an alert receiver. AlertMessage picks the shape: ntfy
// gets plain text with title, priority and tags as headers, Slack one JSON text, and the remaining
// format an object of single fields. Title and text come from switches over the event's kind, with
// small phrase helpers that bring their own leading blank, comma or semicolon and give nothing for
// an unknown part. Where text enters a header or a Slack message, HeaderValue or SlackText adapts
// it last, after the whole string is put together.
constexpr char kProgram[] = "HID_Varnok";
constexpr std::size_t kEncodedWordBytes = 45;

// Two decimals as a number, for the JSON: -12.346 becomes -12.35. The conversion comes first, so
// it is the shown value that is rounded.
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
    // strftime writes the offset as +0100; a colon before the last two digits makes it +01:00. The
    // length test keeps the position valid should the text be empty.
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
    // The unit stands once, after the upper limit, so the lower one is formatted without it. Both
    // limits are optional, and a limit of 0 counts as set.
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

// "40 s", "12 min", "1 h 05 min", "2 d 3 h".
std::string Duration(std::int64_t seconds)
{
    // A clock set back can put the start after the event; that counts as 0 s.
    seconds = std::max<std::int64_t>(0, seconds);
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::int64_t hours = minutes / 60;
    // Below 48 hours the minutes are padded to two digits: 3900 s are 65 min, so 1 h 05 min. From
    // 48 hours on the minutes are dropped: 183600 s are 51 h, so 2 d 3 h.
    if (hours < 48) {
        char rest[8];
        std::snprintf(rest, sizeof rest, "%02d", static_cast<int>(minutes % 60));
        return std::to_string(hours) + " h " + rest + " min";
    }
    return std::to_string(hours / 24) + " d " + std::to_string(hours % 24) + " h";
}

// ", since 2026-12-15T05:28:00+01:00 (12 min)"; nothing when the start is not known.
std::string Since(const AlarmEvent& event)
{
    // Without this test a start of 0 would be printed as 1970 with a duration of decades.
    if (event.since <= 0)
        return {};
    return ", since " + IsoTime(event.since) + " (" + Duration(event.when - event.since) + ")";
}

// " after 12 min (from 2026-12-15T05:28:00+01:00)" for a resolution; nothing
// when the start is not known.
std::string After(const AlarmEvent& event)
{
    if (event.since <= 0)
        return {};
    return " after " + Duration(event.when - event.since) + " (from " + IsoTime(event.since) + ")";
}

// "; peak -12.50 C" for the way back inside the band.
std::string Peak(const AlarmEvent& event)
{
    return event.peakCelsius ? "; peak " + Temperature(*event.peakCelsius, event.unitCelsius) : std::string();
}

// The firing condition as a phrase: "above the band -25.00 to -15.00 C",
// "does not answer", "gives no reading", "too long outside the band".
std::string Condition(const AlarmEvent& event)
{
    // Looks at condition, not kind: a reminder or an acknowledgement has a kind of its own and
    // names the firing alarm here. The four firing kinds have phrases; another value falls back to
    // its event name.
    switch (event.condition) {
    case AlarmEventKind::OutsideBand:
        return (event.above ? "above " : "below ") + Band(event);
    case AlarmEventKind::Lost:
        return "does not answer";
    case AlarmEventKind::NoReading:
        return "gives no reading";
    case AlarmEventKind::OutsideTooLong:
        return std::to_string(event.minutesOutside24h) + " minutes outside " + Band(event) + " in 24 hours";
    default:
        return AlarmEventName(event.condition);
    }
}

std::string WhatHappened(const AlarmEvent& event)
{
    switch (event.kind) {
    case AlarmEventKind::OutsideBand:
        return NameAndValue(event) + (event.above ? "above " : "below ") + Band(event);
    case AlarmEventKind::InsideBand:
        // With all parts known: Freezer A: -16.00 C, back inside the band -25.00 to -15.00 C after
        // 12 min (from the start time); peak -12.50 C. An unknown value, start or peak just drops
        // out.
        return NameAndValue(event) + "back inside " + Band(event) + After(event) + Peak(event);
    case AlarmEventKind::Lost:
        return event.name + " does not answer any more";
    case AlarmEventKind::Found:
        return event.name + " answers again" + After(event);
    case AlarmEventKind::NoReading:
        return event.name + " answers but gives no reading; "
            + (event.lastReading ? "the last one came at " + IsoTime(event.lastReading)
                                 : std::string("none since it was found"));
    case AlarmEventKind::ReadingAgain:
        return event.name + " gives readings again"
            + (event.celsius ? ": " + Temperature(*event.celsius, event.unitCelsius) : std::string()) + After(event);
    case AlarmEventKind::Reminder:
        return NameAndValue(event) + "still " + Condition(event) + Since(event);
    case AlarmEventKind::Acknowledged:
        return event.name + ": " + Condition(event) + Since(event) + "; acknowledged by "
            + (event.by.empty() ? std::string("someone") : event.by);
    case AlarmEventKind::Silenced:
        // One kind serves both ways: an end time above 0 starts a silence, anything else ends it.
        return event.until > 0 ? event.name + ": alarms silent until " + IsoTime(event.until)
                + (event.by.empty() ? std::string() : " (" + event.by + ")")
                               : event.name + ": alarms no longer silent";
    case AlarmEventKind::OutsideTooLong:
        return event.name + ": " + std::to_string(event.minutesOutside24h) + " minutes outside " + Band(event)
            + " in the last 24 hours";
    case AlarmEventKind::InsideLongEnough:
        return event.name + ": " + std::to_string(event.minutesOutside24h) + " minutes outside " + Band(event)
            + " in the last 24 hours, under the limit again";
    }
    return event.name;
}

// True for the four kinds that open an alarm. Tags, Concerns and the JSON's firing field share
// this list, so a new alarm kind has to be added here; a reminder is not in it and names its alarm
// in condition.
bool Firing(AlarmEventKind kind)
{
    return kind == AlarmEventKind::OutsideBand || kind == AlarmEventKind::Lost || kind == AlarmEventKind::NoReading
        || kind == AlarmEventKind::OutsideTooLong;
}

// ntfy's priority, as the phone shows it: it rings for a band left or a
// thermometer lost, and again for each reminder of one; an acknowledgement
// or a silence comes quietly.
const char* Priority(const AlarmEvent& event)
{
    switch (event.kind) {
    case AlarmEventKind::OutsideBand:
        return "urgent";
    case AlarmEventKind::Lost:
    case AlarmEventKind::OutsideTooLong:
        return "high";
    case AlarmEventKind::Reminder:
        // A reminder takes the priority of the alarm it repeats: urgent for the band, default for
        // a missing reading, high for the rest.
        return event.condition == AlarmEventKind::OutsideBand ? "urgent"
            : event.condition == AlarmEventKind::NoReading    ? "default"
                                                              : "high";
    case AlarmEventKind::Acknowledged:
    case AlarmEventKind::Silenced:
        return "low";
    default:
        return "default";
    }
}

// ntfy's tags: emoji the phone shows before the title.
const char* Tags(AlarmEventKind kind)
{
    // Taken first, so the switch below sees only the kinds that do not fire; its default is then
    // for alarms that ended.
    if (Firing(kind))
        return "warning";
    switch (kind) {
    case AlarmEventKind::Reminder:
        return "warning,repeat";
    case AlarmEventKind::Acknowledged:
        return "ok_hand";
    case AlarmEventKind::Silenced:
        return "mute";
    default:
        return "white_check_mark";
    }
}

// The firing kind a reminder, an acknowledgement or a resolution concerns.
bool Concerns(AlarmEventKind kind)
{
    // By exclusion: a firing kind is its own condition and a silence concerns none, so the JSON
    // field is null for both.
    return !Firing(kind) && kind != AlarmEventKind::Silenced;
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
    // Every key is in every object: an unknown figure is null, so a receiver can tell it from 0
    // and need not test for missing keys. The fields celsius and peak_celsius stay unrounded in
    // Celsius; value, peak, lower and upper follow the event's unit, rounded to two decimals.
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
        {QStringLiteral("firing"), Firing(event.kind)},
        {QStringLiteral("condition"), Concerns(event.kind) ? QJsonValue(QLatin1String(AlarmEventName(event.condition))) : none},
        {QStringLiteral("since"), event.since > 0 ? QJsonValue(Text(IsoTime(event.since))) : none},
        {QStringLiteral("duration_seconds"),
         event.since > 0 ? QJsonValue(static_cast<qint64>(std::max<std::int64_t>(0, event.when - event.since))) : none},
        {QStringLiteral("peak_celsius"), event.peakCelsius ? QJsonValue(*event.peakCelsius) : none},
        {QStringLiteral("peak"), event.peakCelsius ? QJsonValue(Shown(*event.peakCelsius, unit)) : none},
        {QStringLiteral("by"), event.by.empty() ? none : QJsonValue(Text(event.by))},
        {QStringLiteral("until"), event.kind == AlarmEventKind::Silenced && event.until > 0
                                      ? QJsonValue(Text(IsoTime(event.until))) : none},
        {QStringLiteral("minutes_outside_24h"), event.minutesOutside24h},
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
        what = event.name + " still " + (event.condition == AlarmEventKind::OutsideBand ? "outside the alarm band"
                                         : event.condition == AlarmEventKind::Lost       ? "lost"
                                         : event.condition == AlarmEventKind::NoReading  ? "without a reading"
                                                                                         : "outside too long");
        break;
    case AlarmEventKind::Acknowledged:
        what = event.name + ": alarm acknowledged" + (event.by.empty() ? std::string() : " by " + event.by);
        break;
    case AlarmEventKind::Silenced:
        what = event.name + (event.until > 0 ? " silenced" : " no longer silenced");
        break;
    case AlarmEventKind::OutsideTooLong:
        what = event.name + " outside the alarm band too long";
        break;
    case AlarmEventKind::InsideLongEnough:
        what = event.name + " no longer outside too long";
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
    // Json leaves the switch by break, so the return below covers it and the function has a value
    // for every format.
    switch (format) {
    case AlertFormat::Ntfy:
        // Only the title goes through HeaderValue: it carries names, while priority and tags are
        // fixed ASCII words. The body is UTF-8, as the content type says.
        return {"POST", "text/plain; charset=utf-8",
                {{"Title", HeaderValue(AlertTitle(event))},
                 {"Priority", Priority(event)},
                 {"Tags", Tags(event.kind)}},
                AlertText(event, host)};
    case AlertFormat::Slack:
        // Title and text are joined before escaping, so both are covered, and Compact then does
        // the JSON quoting on top.
        return {"POST", "application/json",
                {},
                Compact(QJsonObject{
                    {QStringLiteral("text"), Text(SlackText(AlertTitle(event) + "\n" + AlertText(event, host)))}})};
    case AlertFormat::Json:
        break;
    }
    return {"POST", "application/json", {}, AlertJson(event, host)};
}

std::string HeaderValue(const std::string& text)
{
    std::string value = text;
    bool ascii = true;
    for (char& c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters, line breaks among them, become blanks, because a line break would
        // end the header. In UTF-8 the bytes of a longer character are all above 0x7f, so none of
        // them is hit here.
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
        // A byte of the form 10xxxxxx continues a character. With a two-byte character at offsets
        // 44 and 45, end is 45 and steps back to 44, so the whole character opens the next word.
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
    // The ampersand goes first; replaced later, it would also hit the ampersands of the entities
    // just put in for the angle brackets.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // A zero-width space after the @ keeps a name's "@channel" a word, not a
    // mention (Mattermost and Rocket.Chat take them from plain text).
    static const QRegularExpression mention(QStringLiteral("@(?=(here|channel|everyone|all)\\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The pattern looks ahead without taking the word, so only the @ is replaced: @channel in
    // upper or lower case is split, while @channels stays as it is, because the word has to end
    // there.
    escaped.replace(mention, QStringLiteral("@\u200B"));
    return escaped.toStdString();
}

}  // namespace hidvarnok
