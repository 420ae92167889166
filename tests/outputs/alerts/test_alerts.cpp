// SPDX-License-Identifier: GPL-3.0-or-later
// Push alerts against receiver.py on loopback: each event in each format, the
// events chosen, the headers, the token, settings refused, a receiver that is
// away, refuses, is slow or speaks TLS, the cap on waiting events and the end
// within its deadline.
#include "Acquisition.h"
#include "AlertOutput.h"
#include "HttpSender.h"
#include "AlertTestKit.h"
#include "IniFile.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <sys/stat.h>

using namespace hidvarnok;
using namespace alerttest;

namespace {

constexpr std::int64_t kWhen = 1797309600;  // 2026-12-15 05:40:00 in Berlin
constexpr char kTime[] = "2026-12-15T05:40:00+01:00";
constexpr char kWhere[] = ", USB port 1-1.4, 2026-12-15T05:40:00+01:00";
constexpr char kToken[] = "tok-3f9a1c77e2d4";

// An event and what each format must say of it.
struct EventCase {
    AlarmEventKind kind;
    std::optional<double> celsius;
    bool unitCelsius;
    std::optional<double> value;  // as displayed, rounded
    double lower, upper;          // the band as displayed
    const char* title;
    const char* priority;
    const char* tags;
    const char* text;  // the first line
    // The lifecycle's fields.
    AlarmEventKind condition = AlarmEventKind::OutsideBand;
    std::int64_t sinceAgo = 0;  // seconds before the event; 0: no start
    std::optional<double> peak = std::nullopt;
    const char* by = "";
    std::int64_t untilIn = 0;  // seconds after the event; 0: none
    int minutes = 0;
};

const EventCase kEvents[] = {
    {AlarmEventKind::OutsideBand, -12.0, true, -12.0, -25.0, -15.0, "HID_Varnok: Freezer A outside the alarm band",
     "urgent", "warning", "Freezer A: -12.00 C, above the band -25.00 to -15.00 C"},
    {AlarmEventKind::InsideBand, -20.0, true, -20.0, -25.0, -15.0,
     "HID_Varnok: Freezer A back inside the alarm band", "default", "white_check_mark",
     "Freezer A: -20.00 C, back inside the band -25.00 to -15.00 C"},
    {AlarmEventKind::Lost, std::nullopt, true, std::nullopt, -25.0, -15.0, "HID_Varnok: Freezer A lost", "high",
     "warning", "Freezer A does not answer any more"},
    {AlarmEventKind::Found, std::nullopt, true, std::nullopt, -25.0, -15.0, "HID_Varnok: Freezer A found again",
     "default", "white_check_mark", "Freezer A answers again"},
    {AlarmEventKind::NoReading, std::nullopt, true, std::nullopt, -25.0, -15.0,
     "HID_Varnok: no reading from Freezer A", "default", "warning",
     "Freezer A answers but gives no reading; the last one came at 2026-12-15T05:39:45+01:00"},
    {AlarmEventKind::ReadingAgain, -20.004, false, -4.01, -13.0, 5.0, "HID_Varnok: Freezer A reading again",
     "default", "white_check_mark", "Freezer A gives readings again: -4.01 F"},
    // The lifecycle: reminders, an acknowledgement, resolutions with their
    // duration and peak, a silence, the 24-hour rule.
    {AlarmEventKind::Reminder, -12.0, true, -12.0, -25.0, -15.0, "HID_Varnok: Freezer A still outside the alarm band",
     "urgent", "warning,repeat",
     "Freezer A: -12.00 C, still above the band -25.00 to -15.00 C, since 2026-12-15T05:28:00+01:00 (12 min)",
     AlarmEventKind::OutsideBand, 720},
    {AlarmEventKind::Reminder, std::nullopt, true, std::nullopt, -25.0, -15.0, "HID_Varnok: Freezer A still lost",
     "high", "warning,repeat", "Freezer A: still does not answer, since 2026-12-15T04:35:00+01:00 (1 h 05 min)",
     AlarmEventKind::Lost, 3900},
    {AlarmEventKind::Acknowledged, std::nullopt, true, std::nullopt, -25.0, -15.0,
     "HID_Varnok: Freezer A: alarm acknowledged by anna", "low", "ok_hand",
     "Freezer A: above the band -25.00 to -15.00 C, since 2026-12-15T05:28:00+01:00 (12 min); acknowledged by anna",
     AlarmEventKind::OutsideBand, 720, std::nullopt, "anna"},
    {AlarmEventKind::InsideBand, -20.0, true, -20.0, -25.0, -15.0, "HID_Varnok: Freezer A back inside the alarm band",
     "default", "white_check_mark",
     "Freezer A: -20.00 C, back inside the band -25.00 to -15.00 C after 12 min (from "
     "2026-12-15T05:28:00+01:00); peak -11.50 C",
     AlarmEventKind::OutsideBand, 720, -11.5},
    {AlarmEventKind::Found, std::nullopt, true, std::nullopt, -25.0, -15.0, "HID_Varnok: Freezer A found again",
     "default", "white_check_mark", "Freezer A answers again after 40 s (from 2026-12-15T05:39:20+01:00)",
     AlarmEventKind::Lost, 40},
    {AlarmEventKind::Silenced, std::nullopt, true, std::nullopt, -25.0, -15.0, "HID_Varnok: Freezer A silenced", "low",
     "mute", "Freezer A: alarms silent until 2026-12-15T07:40:00+01:00 (anna)", AlarmEventKind::Silenced, 0,
     std::nullopt, "anna", 7200},
    {AlarmEventKind::OutsideTooLong, std::nullopt, true, std::nullopt, -25.0, -15.0,
     "HID_Varnok: Freezer A outside the alarm band too long", "high", "warning",
     "Freezer A: 61 minutes outside the band -25.00 to -15.00 C in the last 24 hours",
     AlarmEventKind::OutsideTooLong, 0, std::nullopt, "", 0, 61},
};

AlarmEvent EventOf(const EventCase& c)
{
    AlarmEvent event;
    event.kind = c.kind;
    event.id = 1;
    event.name = "Freezer A";
    event.location = "1-1.4";
    event.when = kWhen;
    event.celsius = c.celsius;
    event.band = {-25.0, -15.0};
    event.above = c.kind == AlarmEventKind::OutsideBand;
    event.unitCelsius = c.unitCelsius;
    event.lastReading = c.kind == AlarmEventKind::NoReading ? kWhen - 15 : 0;
    event.condition = c.sinceAgo || c.by[0] ? c.condition : c.kind;
    event.since = c.sinceAgo ? kWhen - c.sinceAgo : 0;
    event.above = event.above || event.condition == AlarmEventKind::OutsideBand;
    event.peakCelsius = c.peak;
    event.by = c.by;
    event.until = c.untilIn ? kWhen + c.untilIn : 0;
    event.minutesOutside24h = c.minutes;
    return event;
}

AlarmEvent Named(const std::string& name)
{
    AlarmEvent event = EventOf(kEvents[0]);
    event.name = name;
    return event;
}

QJsonObject Parsed(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// A number, or none for null.
std::optional<double> Number(const QJsonValue& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

QJsonObject StatusJson(const COutput& output)
{
    return Parsed(output.Status().json);
}

qint64 Count(const COutput& output, const char* what)
{
    return StatusJson(output).value(QLatin1String(what)).toInteger();
}

std::string Body(const QJsonObject& request)
{
    return request.value(QStringLiteral("body")).toString().toStdString();
}

std::string Thermometer(const QJsonObject& request)
{
    return Parsed(Body(request)).value(QStringLiteral("thermometer")).toString().toStdString();
}

std::string Host()
{
    return QSysInfo::machineHostName().toStdString();
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// A header value as RFC 2047 reads it: each encoded word (at most 75
// characters, whole UTF-8 characters) decoded, the blanks between them
// dropped; a plain value as it is.
std::string DecodedWords(const std::string& value)
{
    const std::string prefix = "=?UTF-8?B?";
    if (value.rfind(prefix, 0) != 0)
        return value;
    std::string decoded;
    std::istringstream words(value);
    for (std::string word; words >> word;) {
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.rfind(prefix, 0), 0u) << word;
        EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
        const QByteArray part = QByteArray::fromBase64(
            QByteArray::fromStdString(word.substr(prefix.size(), word.size() - prefix.size() - 2)));
        EXPECT_TRUE(QString::fromUtf8(part).toUtf8() == part) << "a word cut inside a character: " << word;
        decoded += part.toStdString();
    }
    return decoded;
}

class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }

    std::unique_ptr<COutput> StartWith(const std::string& keys, std::string& error)
    {
        ini.Parse("[ConfigInfo]\n" + keys);
        const OutputContext context{ini, engine, "hid-varnok-service", [] { return std::vector<NamedStatus>{}; }};
        error.clear();
        return StartAlertOutput(context, error);
    }

    std::unique_ptr<COutput> Start(const std::string& keys)
    {
        std::string error;
        std::unique_ptr<COutput> output = StartWith(keys, error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(output);
        return output;
    }

    std::string TokenFile(mode_t mode)
    {
        const std::string file = (dir / "alert-token").string();
        hidvarnok::test::WriteBytes(file, std::string(kToken) + "\n");
        ::chmod(file.c_str(), mode);
        return file;
    }

    CIniFile ini;
    CAcquisition engine;
    hidvarnok::test::TempDir dir;
};

class AlertFormatTest : public AlertTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AlertFormatTest, EachEventArrivesOnceWithItsContent)
{
    const std::string format = GetParam();
    CReceiver receiver;
    auto output = Start("AlertUrl=" + receiver.Url() + "\nAlertFormat=" + format + "\n");
    ASSERT_TRUE(output);
    for (const EventCase& c : kEvents)
        output->TakeEvent(EventOf(c));
    const std::size_t count = std::size(kEvents);
    ASSERT_TRUE(WaitFor([&] { return Count(*output, "delivered") == qint64(count); }))
        << output->Status().line;
    const std::vector<QJsonObject> requests = receiver.Requests();
    ASSERT_EQ(requests.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const EventCase& c = kEvents[i];
        const QJsonObject& request = requests[i];
        SCOPED_TRACE(std::string(format) + " " + AlarmEventName(c.kind));
        EXPECT_EQ(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        EXPECT_EQ(request.value(QStringLiteral("path")).toString(), QStringLiteral("/hook"));
        const std::string text = std::string(c.text) + "\n" + Host() + kWhere;
        if (format == "json") {
            EXPECT_EQ(Header(request, "Content-Type"), "application/json");
            const QJsonObject body = Parsed(Body(request));
            EXPECT_EQ(body.value(QStringLiteral("event")).toString(), QLatin1String(AlarmEventName(c.kind)));
            EXPECT_EQ(body.value(QStringLiteral("thermometer")).toString(), QStringLiteral("Freezer A"));
            EXPECT_EQ(body.value(QStringLiteral("location")).toString(), QStringLiteral("1-1.4"));
            EXPECT_EQ(body.value(QStringLiteral("time")).toString(), QLatin1String(kTime));
            EXPECT_EQ(body.value(QStringLiteral("host")).toString().toStdString(), Host());
            EXPECT_EQ(Number(body.value(QStringLiteral("celsius"))), c.celsius);
            EXPECT_EQ(Number(body.value(QStringLiteral("value"))), c.value);
            EXPECT_EQ(body.value(QStringLiteral("unit")).toString(),
                      c.value ? QString(c.unitCelsius ? "C" : "F") : QString());
            EXPECT_TRUE(c.value || body.value(QStringLiteral("unit")).isNull());
            EXPECT_EQ(body.value(QStringLiteral("lower")).toDouble(), c.lower);
            EXPECT_EQ(body.value(QStringLiteral("upper")).toDouble(), c.upper);
            // The lifecycle's fields: null where the event has none.
            const bool firing = c.kind == AlarmEventKind::OutsideBand || c.kind == AlarmEventKind::Lost
                || c.kind == AlarmEventKind::NoReading || c.kind == AlarmEventKind::OutsideTooLong;
            EXPECT_EQ(body.value(QStringLiteral("firing")).toBool(), firing);
            const QJsonValue condition = body.value(QStringLiteral("condition"));
            if (firing || c.kind == AlarmEventKind::Silenced)
                EXPECT_TRUE(condition.isNull());
            else
                EXPECT_EQ(condition.toString(), QLatin1String(AlarmEventName(EventOf(c).condition)));
            EXPECT_EQ(Number(body.value(QStringLiteral("duration_seconds"))),
                      c.sinceAgo ? std::optional<double>(static_cast<double>(c.sinceAgo)) : std::nullopt);
            EXPECT_EQ(body.value(QStringLiteral("since")).isNull(), c.sinceAgo == 0);
            EXPECT_EQ(Number(body.value(QStringLiteral("peak"))), c.peak);
            EXPECT_EQ(Number(body.value(QStringLiteral("peak_celsius"))), c.peak);
            EXPECT_EQ(body.value(QStringLiteral("by")).toString().toStdString(), c.by);
            EXPECT_EQ(body.value(QStringLiteral("until")).toString(),
                      c.untilIn ? QStringLiteral("2026-12-15T07:40:00+01:00") : QString());
            EXPECT_EQ(body.value(QStringLiteral("minutes_outside_24h")).toInt(), c.minutes);
        } else if (format == "ntfy") {
            EXPECT_EQ(Header(request, "Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(Header(request, "Title"), c.title);
            EXPECT_EQ(Header(request, "Priority"), c.priority);
            EXPECT_EQ(Header(request, "Tags"), c.tags);
            EXPECT_EQ(Body(request), text);
        } else {
            EXPECT_EQ(Header(request, "Content-Type"), "application/json");
            const QJsonObject body = Parsed(Body(request));
            EXPECT_EQ(body.keys(), QStringList{QStringLiteral("text")});
            EXPECT_EQ(body.value(QStringLiteral("text")).toString().toStdString(), c.title + std::string("\n") + text);
        }
    }
    EXPECT_EQ(output->Status().line, "");
    EXPECT_EQ(output->Stop(std::chrono::steady_clock::now()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, AlertFormatTest, ::testing::Values("json", "ntfy", "slack"));

TEST_F(AlertTest, OnlyTheChosenEventsGo)
{
    CReceiver receiver;
    auto output = Start("AlertUrl=" + receiver.Url() + "\nAlertEvents= outside_band , lost\n");
    ASSERT_TRUE(output);
    for (const EventCase& c : kEvents)
        output->TakeEvent(EventOf(c));
    output->TakeEvent(Named("Freezer B"));  // the last one: all before it were handled
    ASSERT_TRUE(WaitFor([&] { return Count(*output, "delivered") == 3; }));
    std::vector<std::string> events;
    for (const QJsonObject& request : receiver.Requests())
        events.push_back(Parsed(Body(request)).value(QStringLiteral("event")).toString().toStdString());
    EXPECT_EQ(events, (std::vector<std::string>{"outside_band", "lost", "outside_band"}));
}

TEST_F(AlertTest, NtfyHeadersAreOneLineOfAscii)
{
    struct Case {
        std::string name;
        std::string title;  // as the header says it, decoded
    };
    const Case cases[] = {
        {"Freezer\r\nX-Injected: yes", "HID_Varnok: Freezer  X-Injected: yes outside the alarm band"},
        {"K\xc3\xbchlschrank \xe2\x9d\x84", "HID_Varnok: K\xc3\xbchlschrank \xe2\x9d\x84 outside the alarm band"},
        // 30 two-byte and 20 three-byte characters: several encoded words, each cut between characters.
        {Repeated("\xc3\xbc", 30) + Repeated("\xe2\x9d\x84", 20),
         "HID_Varnok: " + Repeated("\xc3\xbc", 30) + Repeated("\xe2\x9d\x84", 20) + " outside the alarm band"},
    };
    CReceiver receiver;
    auto output = Start("AlertUrl=" + receiver.Url() + "\nAlertFormat=ntfy\n");
    ASSERT_TRUE(output);
    for (const Case& c : cases)
        output->TakeEvent(Named(c.name));
    const std::vector<QJsonObject> requests = receiver.WaitForRequests(std::size(cases));
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string title = Header(requests[i], "Title");
        EXPECT_TRUE(Headers(requests[i], "X-Injected").empty());
        for (const char c : title)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << title;
        EXPECT_EQ(DecodedWords(title), cases[i].title);
        EXPECT_EQ(Body(requests[i]).rfind(cases[i].name + ": -12.00 C", 0), 0u) << Body(requests[i]);
    }
}

// Slack's message format: a name's markup stays text and no name pings a
// whole channel.
TEST_F(AlertTest, SlackTextKeepsMarkupAndMentionsOut)
{
    struct Case {
        const char* name;
        const char* shown;  // the start of the text's second line
    };
    const Case cases[] = {
        {"<!channel> Freezer", "&lt;!channel&gt; Freezer: -12.00 C"},
        {"<http://x|y>", "&lt;http://x|y&gt;: -12.00 C"},
        {"Fish & Chips", "Fish &amp; Chips: -12.00 C"},
        {"@here Freezer @Channel", "@\u200bhere Freezer @\u200bChannel: -12.00 C"},
        {"@everyone @all me@heresy", "@\u200beveryone @\u200ball me@heresy: -12.00 C"},
    };
    CReceiver receiver;
    auto output = Start("AlertUrl=" + receiver.Url() + "\nAlertFormat=slack\n");
    ASSERT_TRUE(output);
    for (const Case& c : cases)
        output->TakeEvent(Named(c.name));
    const std::vector<QJsonObject> requests = receiver.WaitForRequests(std::size(cases));
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString text = Parsed(Body(requests[i])).value(QStringLiteral("text")).toString();
        const QString second = text.section(QLatin1Char('\n'), 1, 1);
        EXPECT_TRUE(second.startsWith(QString::fromUtf8(cases[i].shown))) << second.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('>'))) << text.toStdString();
    }
}

// The token leaves a receiver's reply before any cut: wherever it stands in
// a reply longer than what is kept, nothing of it shows, not even the part
// before a cut.
TEST(AlertReply, TheTokenIsTakenOutWhereverItStands)
{
    const std::string token = "tok-0123456789abcdefghijklmnopq";  // 31 characters
    const std::size_t kept = 1024;
    for (std::size_t offset = 0; offset < 1100; ++offset) {
        const std::string reply = std::string(offset, '.') + token + std::string(1200, '-');
        CHttpSender::Reply received{reply.substr(0, kept), reply.size() > kept};
        const std::string shown = ShownReply(received, token);
        for (std::size_t length = 4; length <= token.size(); ++length)
            ASSERT_EQ(shown.find(token.substr(0, length)), std::string::npos) << "offset " << offset << ": " << shown;
        ASSERT_LE(QString::fromStdString(shown).size(), 203) << shown;
        if (offset + 7 <= 200) {
            ASSERT_NE(shown.find("<token>"), std::string::npos) << "offset " << offset << ": " << shown;
        }
    }
    // A reply that was not cut keeps an end that only looks like the token's start.
    EXPECT_EQ(ShownReply({"id tok-0", false}, token), "id tok-0");
}

TEST_F(AlertTest, TheTokenArrivesAndIsNeverShown)
{
    // The receiver answers 503 and echoes the Authorization header it got.
    struct Case {
        const char* how;
        bool file;  // AlertTokenFile; else the systemd credential alert-token
    };
    for (const Case& c : {Case{"AlertTokenFile", true}, Case{"credential", false}}) {
        SCOPED_TRACE(c.how);
        const std::string file = TokenFile(0600);
        if (!c.file)
            ::setenv("CREDENTIALS_DIRECTORY", dir.Path().c_str(), 1);
        CReceiver receiver(ReceiverMode::Answer(503));
        auto output = Start("AlertUrl=" + receiver.Url() + "\n" + (c.file ? "AlertTokenFile=" + file + "\n" : ""));
        ::unsetenv("CREDENTIALS_DIRECTORY");
        ASSERT_TRUE(output);
        output->TakeEvent(Named("Freezer A"));
        output->TakeEvent(Named("Freezer B"));
        const std::vector<QJsonObject> requests = receiver.WaitForRequests(1);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(Header(requests[0], "Authorization"), std::string("Bearer ") + kToken);
        ASSERT_TRUE(WaitFor([&] { return output->Status().line.find("HTTP 503") != std::string::npos; }));
        const OutputStatus status = output->Status();
        EXPECT_NE(status.line.find("HTTP 503 Service Unavailable: refused: Bearer <token>; 2 waiting"),
                  std::string::npos) << status.line;
        for (const std::string& shown : {status.line, status.json, status.metrics})
            EXPECT_EQ(shown.find(kToken), std::string::npos) << shown;
        const std::vector<std::string> left = output->Stop(std::chrono::steady_clock::now());
        ASSERT_EQ(left.size(), 2u);
        for (const std::string& line : left) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
            EXPECT_NE(line.find("HTTP 503 Service Unavailable"), std::string::npos) << line;
        }
    }
}

TEST_F(AlertTest, SettingsThatCannotBeUsedAreRefusedNamingTheKey)
{
    const std::string open = TokenFile(0644);
    struct Case {
        std::string keys;
        const char* key;  // named by the error; null: the output is off, no error
    };
    const std::string url = "AlertUrl=http://127.0.0.1:9/hook\n";
    const Case cases[] = {
        {"", nullptr},
        {"AlertUrl=  \n", nullptr},
        {"AlertUrl=ftp://127.0.0.1/hook\n", "AlertUrl"},
        {"AlertUrl=file:///etc/passwd\n", "AlertUrl"},
        {"AlertUrl=garbage\n", "AlertUrl"},
        {"AlertUrl=http://\n", "AlertUrl"},
        {url + "AlertFormat=xml\n", "AlertFormat"},
        {url + "AlertEvents=outside_band,melted\n", "AlertEvents"},
        {url + "AlertCaFile=/nonexistent/ca.pem\n", "AlertCaFile"},
        {url + "AlertTokenFile=" + open + "\n", "AlertTokenFile"},
        {url + "AlertTokenFile=/nonexistent/token\n", "AlertTokenFile"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto output = StartWith(c.keys, error);
        EXPECT_FALSE(output) << c.keys;
        if (!c.key) {
            EXPECT_EQ(error, "") << c.keys;
            continue;
        }
        EXPECT_EQ(error.rfind(std::string(c.key) + ":", 0), 0u) << c.keys << " gives " << error;
    }
}

// A token crosses the network in clear only when AlertPlainToken=1 says so;
// plain HTTP to this machine keeps it here.
TEST_F(AlertTest, ATokenGoesOverPlainHttpOnlyToThisMachineUnlessAllowed)
{
    const std::string token = "AlertTokenFile=" + TokenFile(0600) + "\n";
    struct Case {
        std::string keys;
        const char* refusal;  // the error's start; null: it starts
    };
    const Case cases[] = {
        {"AlertUrl=http://192.0.2.7:8080/hook\n" + token,
         "AlertUrl: http://192.0.2.7:8080/... is plain HTTP to another machine, where the token would cross the "
         "network in clear; refused. Use https, or set AlertPlainToken=1"},
        {"AlertUrl=http://ntfy.example.org/topic\n" + token, "AlertUrl: http://ntfy.example.org/... is plain HTTP"},
        {"AlertUrl=http://192.0.2.7:8080/hook\nAlertPlainToken=1\n" + token, nullptr},
        {"AlertUrl=http://192.0.2.7:8080/hook\nAlertPlainToken=yes\n" + token, "AlertPlainToken: \"yes\""},
        {"AlertUrl=http://192.0.2.7:8080/hook\n", nullptr},  // no token, nothing to keep
        {"AlertUrl=https://192.0.2.7:8443/hook\n" + token, nullptr},
        {"AlertUrl=http://127.0.0.1:9/hook\n" + token, nullptr},
        {"AlertUrl=http://127.8.9.10:9/hook\n" + token, nullptr},
        {"AlertUrl=http://[::1]:9/hook\n" + token, nullptr},
        {"AlertUrl=http://LocalHost:9/hook\n" + token, nullptr},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::unique_ptr<COutput> output = StartWith(c.keys, error);
        if (c.refusal) {
            EXPECT_FALSE(output) << c.keys;
            EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << c.keys << " gives " << error;
            EXPECT_EQ(error.find(kToken), std::string::npos) << error;
        } else {
            EXPECT_TRUE(output) << c.keys << " gives " << error;
        }
    }
}

TEST_F(AlertTest, TheUrlIsShownWithoutUserPasswordPathOrQuery)
{
    CReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    auto output = Start("AlertUrl=http://user:pw@127.0.0.1:" + port + "/hook?key=secret#part\n");
    ASSERT_TRUE(output);
    output->TakeEvent(Named("Freezer A"));
    const std::vector<QJsonObject> requests = receiver.WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value(QStringLiteral("path")).toString(), QStringLiteral("/hook?key=secret"));
    EXPECT_EQ(StatusJson(*output).value(QStringLiteral("url")).toString().toStdString(),
              "http://127.0.0.1:" + port + "/...");
}

// What the status line says when the receiver cannot be reached, and that
// the same TLS receiver works once AlertCaFile names its CA.
TEST_F(AlertTest, TheStatusLineGivesTheWholeReason)
{
    struct Case {
        const char* what;
        ReceiverMode mode;
        bool caFile;
        std::vector<std::string> reasons;  // in the status line; none: delivered
    };
    const Case cases[] = {
        {"refused", ReceiverMode::Down(-1), false, {"Connection refused", "curl error 7", "; 1 waiting"}},
        {"self-signed", ReceiverMode::Tls(), false,
         {"SSL certificate problem: unable to get local issuer certificate", "curl error 60", "AlertCaFile"}},
        {"with its CA", ReceiverMode::Tls(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CReceiver receiver(c.mode);
        auto output = Start("AlertUrl=" + receiver.Url() + "\n" + (c.caFile ? "AlertCaFile=" + CaFile() + "\n" : ""));
        ASSERT_TRUE(output);
        int changes = 0;
        bool onItsThread = true;
        QObject::connect(output.get(), &COutput::statusChanged, [&] {
            ++changes;
            onItsThread = onItsThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        output->TakeEvent(Named("Freezer A"));
        if (c.reasons.empty()) {
            EXPECT_TRUE(WaitFor([&] { return Count(*output, "delivered") == 1; })) << output->Status().line;
            EXPECT_EQ(output->Status().line, "");
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return changes > 1 && !output->Status().line.empty(); }));
        const std::string line = output->Status().line;
        EXPECT_EQ(line.rfind("Push alerts: ", 0), 0u) << line;
        for (const std::string& reason : c.reasons)
            EXPECT_NE(line.find(reason), std::string::npos) << line;
        EXPECT_TRUE(onItsThread);
        EXPECT_NE(StatusJson(*output).value(QStringLiteral("last_error")).toString().toStdString().find(c.reasons[0]),
                  std::string::npos);
        const std::vector<std::string> left = output->Stop(std::chrono::steady_clock::now());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("not delivered (", 0), 0u) << left[0];
        EXPECT_NE(left[0].find(c.reasons[0]), std::string::npos) << left[0];
    }
}

TEST_F(AlertTest, ARefusalOtherThan429FailsThatEventAndTheNextGoes)
{
    CReceiver receiver(ReceiverMode::Answer(404, 1));
    auto output = Start("AlertUrl=" + receiver.Url() + "\n");
    ASSERT_TRUE(output);
    output->TakeEvent(Named("Freezer A"));
    output->TakeEvent(Named("Freezer B"));
    ASSERT_TRUE(WaitFor([&] { return Count(*output, "delivered") == 1; }));
    EXPECT_EQ(Count(*output, "failed"), 1);
    EXPECT_EQ(receiver.Requests().size(), 2u);
    const std::string error = StatusJson(*output).value(QStringLiteral("last_error")).toString().toStdString();
    EXPECT_EQ(error, "the receiver refused outside_band of Freezer A: HTTP 404 Not Found: refused: -");
    EXPECT_NE(output->Status().metrics.find("hidvarnok_alert_deliveries_total{result=\"failed\"} 1\n"),
              std::string::npos);
    EXPECT_EQ(output->Status().line, "");
}

struct AwayCase {
    const char* what;
    ReceiverMode mode;
    const char* reason;
};

class AlertAwayTest : public AlertTest, public ::testing::WithParamInterface<AwayCase>
{
};

// While the receiver is away the oldest event is tried again with growing
// pauses; once it is back every event arrives, in order.
TEST_P(AlertAwayTest, EveryEventArrivesInOrderOnceTheReceiverIsBack)
{
    const AwayCase& c = GetParam();
    CReceiver receiver(c.mode);
    auto output = Start("AlertUrl=" + receiver.Url() + "\n");
    ASSERT_TRUE(output);
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        names.push_back("Freezer " + std::to_string(i));
        output->TakeEvent(Named(names.back()));
    }
    ASSERT_TRUE(WaitFor([&] { return output->Status().line.find(c.reason) != std::string::npos; }))
        << output->Status().line;
    EXPECT_NE(output->Status().line.find("; 5 waiting"), std::string::npos) << output->Status().line;
    ASSERT_TRUE(WaitFor([&] { return Count(*output, "delivered") == 5; }, 120)) << output->Status().line;
    std::vector<std::string> arrived;
    for (const QJsonObject& request : receiver.Requests())
        if (arrived.empty() || arrived.back() != Thermometer(request))
            arrived.push_back(Thermometer(request));
    EXPECT_EQ(arrived, names);
    EXPECT_EQ(output->Status().line, "");
    EXPECT_EQ(Count(*output, "waiting"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, AlertAwayTest,
    ::testing::Values(AwayCase{"down30s", ReceiverMode::Down(30), "Connection refused"},
                      AwayCase{"busy503", ReceiverMode::Answer(503, 3), "HTTP 503 Service Unavailable"},
                      AwayCase{"tooMany429", ReceiverMode::Answer(429, 2), "HTTP 429 Too Many Requests"}),
    [](const ::testing::TestParamInfo<AwayCase>& param) { return std::string(param.param.what); });

TEST_F(AlertTest, AFullQueueDropsTheOldestAndSaysHowManyOnce)
{
    CReceiver receiver(ReceiverMode::Slow(60));
    auto output = Start("AlertUrl=" + receiver.Url() + "\n");
    ASSERT_TRUE(output);
    output->TakeEvent(Named("Freezer 0"));
    ASSERT_EQ(receiver.WaitForRequests(1).size(), 1u);  // under way: not dropped
    const int more = int(CAlertOutput::kMaxWaiting) + 4;
    for (int i = 1; i <= more; ++i)
        output->TakeEvent(Named("Freezer " + std::to_string(i)));
    const OutputStatus status = output->Status();
    EXPECT_EQ(status.line, "Push alerts: the receiver is slow; 1000 waiting; 5 oldest dropped");
    EXPECT_EQ(Count(*output, "dropped"), 5);
    EXPECT_EQ(Count(*output, "waiting"), 1000);
    EXPECT_NE(status.metrics.find("hidvarnok_alert_deliveries_total{result=\"dropped\"} 5\n"), std::string::npos);
    const std::vector<std::string> left = output->Stop(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    ASSERT_EQ(left.size(), CAlertOutput::kMaxWaiting);
    EXPECT_NE(left[0].find("\"thermometer\":\"Freezer 0\""), std::string::npos) << left[0];
    EXPECT_NE(left[1].find("\"thermometer\":\"Freezer 6\""), std::string::npos) << left[1];
    EXPECT_NE(left.back().find("\"thermometer\":\"Freezer " + std::to_string(more) + "\""), std::string::npos);
}

TEST_F(AlertTest, StopEndsBeforeASlowReceiverAnswersAndListsWhatIsLeft)
{
    CReceiver receiver(ReceiverMode::Slow(30));
    auto output = Start("AlertUrl=" + receiver.Url() + "\n");
    ASSERT_TRUE(output);
    for (const char* name : {"Freezer A", "Freezer B", "Freezer C"})
        output->TakeEvent(Named(name));
    ASSERT_EQ(receiver.WaitForRequests(1).size(), 1u);
    const std::vector<std::string> left = output->Stop(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    EXPECT_EQ(receiver.Replies(), 0);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].rfind("not delivered (the end came before the receiver answered): {", 0), 0u) << left[0];
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::string name = std::string("Freezer ") + char('A' + i);
        EXPECT_NE(left[i].find("\"thermometer\":\"" + name + "\""), std::string::npos) << left[i];
        EXPECT_EQ(left[i].rfind("not delivered (", 0), 0u) << left[i];
    }
    output->TakeEvent(Named("Freezer D"));  // after the end: not taken
    EXPECT_EQ(Count(*output, "waiting"), 0);
}

TEST_F(AlertTest, TakingEventsNeverWaitsForTheReceiver)
{
    CReceiver receiver(ReceiverMode::Slow(10));
    auto output = Start("AlertUrl=" + receiver.Url() + "\n");
    ASSERT_TRUE(output);
    int changes = 0;
    QObject::connect(output.get(), &COutput::statusChanged, [&] { ++changes; });
    for (int i = 0; i < 20; ++i)
        output->TakeEvent(Named("Freezer " + std::to_string(i)));
    ASSERT_EQ(receiver.WaitForRequests(1).size(), 1u);
    // While the receiver sleeps on the first request, this thread's event
    // loop goes on: a timer fires, the status changes arrive and are read.
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(WaitFor([&] { return fired && changes > 0; }));
    EXPECT_EQ(Count(*output, "waiting"), 20);
    EXPECT_EQ(receiver.Replies(), 0);
    EXPECT_EQ(output->Stop(std::chrono::steady_clock::now()).size(), 20u);
}

}  // namespace
