// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's answers that keep the page light, from a snapshot made
// here: summaries of at most the points asked for, the changes since a
// version, the alarm state folded from the alarm events, and JSON gzipped
// by a real server on loopback for a client that takes it.
#include "WebPages.h"
#include "WebTestKit.h"

#include "MailTestKit.h"
#include "temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using hidvarnok::AlarmEvent;
using hidvarnok::AlarmEventKind;
using hidvarnok::WebSnapshot;
using hidvarnok::WebThermometer;

constexpr std::int64_t kNow = 1'800'000'000;

// A thermometer that read every second for the last hour and every minute
// of the day before, between 10 and 30 degrees Celsius.
WebThermometer ReadingThermometer(const std::string& name)
{
    hidvarnok::CReadingHistory history;
    for (std::int64_t when = kNow - 24 * 3600; when <= kNow; when += when < kNow - 3600 ? 60 : 1)
        history.Add(when, 20.0 + 10.0 * std::sin(static_cast<double>(when) / 500.0));
    WebThermometer t;
    t.name = name;
    t.location = name;
    t.state = WebThermometer::State::Reading;
    t.value = 20.0;
    t.lastReadingTime = kNow;
    t.history = history.Share();
    return t;
}

QJsonObject Get(const WebSnapshot& snapshot, const std::string& path, const hidvarnok::WebQuery& query = {})
{
    static const hidvarnok::CWebPages pages("/usr/share/javascript/chart.js/chart.min.js", {});
    const std::optional<hidvarnok::WebResponse> answer = pages.Answer(snapshot, path, query, kNow);
    EXPECT_TRUE(answer.has_value()) << path;
    return answer ? QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object() : QJsonObject();
}

// The history for a chart `points` pixels wide: at most that many of each
// kind, each within the range of what it stands for.
TEST(WebPages, HistoryGivesAtMostThePointsAsked)
{
    WebSnapshot snapshot;
    snapshot.thermometers.push_back(ReadingThermometer("fridge"));
    const QJsonObject all = Get(snapshot, "/api/v1/history", {{"thermometer", "fridge"}, {"minutes", "1440"}});
    ASSERT_GT(all["points"].toArray().size(), 3000);
    ASSERT_GT(all["minutePoints"].toArray().size(), 1000);
    for (const int most : {50, 300, 10000}) {
        SCOPED_TRACE(most);
        const QJsonObject some = Get(snapshot, "/api/v1/history",
                                     {{"thermometer", "fridge"}, {"minutes", "1440"}, {"points", std::to_string(most)}});
        const QJsonArray points = some["points"].toArray(), minutes = some["minutePoints"].toArray();
        EXPECT_LE(points.size(), most);
        EXPECT_LE(minutes.size(), most);
        EXPECT_GE(points.size(), std::min<qsizetype>(most * 9 / 10, all["points"].toArray().size()));
        EXPECT_EQ(some.contains("pointSeconds"), points.size() < all["points"].toArray().size());
        for (const QJsonValue p : minutes) {
            const QJsonArray m = p.toArray();
            EXPECT_LE(m[1].toDouble(), m[2].toDouble());
            EXPECT_LE(m[2].toDouble(), m[3].toDouble());
        }
        // The extremes of the day survive the summary.
        const auto extreme = [](const QJsonArray& series, int at, bool low) {
            double best = low ? 1e9 : -1e9;
            for (const QJsonValue p : series)
                best = low ? std::min(best, p.toArray()[at].toDouble()) : std::max(best, p.toArray()[at].toDouble());
            return best;
        };
        EXPECT_DOUBLE_EQ(extreme(minutes, 1, true), extreme(all["minutePoints"].toArray(), 1, true));
        EXPECT_DOUBLE_EQ(extreme(minutes, 3, false), extreme(all["minutePoints"].toArray(), 3, false));
    }
}

// Every card's sparkline in one answer, at most `columns` points each, with
// the statistics of the same readings: nothing it draws lies outside them.
TEST(WebPages, SparklinesAgreeWithTheirStatistics)
{
    WebSnapshot snapshot;
    for (const char* name : {"fridge", "freezer"})
        snapshot.thermometers.push_back(ReadingThermometer(name));
    WebThermometer fresh;
    fresh.name = "new";
    snapshot.thermometers.push_back(fresh);
    const QJsonObject answer = Get(snapshot, "/api/v1/sparklines", {{"columns", "80"}});
    const QJsonArray all = answer["thermometers"].toArray();
    ASSERT_EQ(all.size(), 3);
    for (const QJsonValue each : all) {
        SCOPED_TRACE(each["name"].toString().toStdString());
        const QJsonArray points = each["points"].toArray();
        if (each["name"] == "new") {
            EXPECT_TRUE(points.isEmpty());
            EXPECT_FALSE(each.toObject().contains("hour"));
            continue;
        }
        EXPECT_LE(points.size(), 80);
        EXPECT_GE(points.size(), 70);
        const QJsonObject hour = each["hour"].toObject();
        EXPECT_EQ(hour["count"].toInt(), 3601);
        EXPECT_EQ(hour["from"].toInteger(), kNow - 3600);
        for (const QJsonValue p : points) {
            EXPECT_GE(p[1].toDouble(), hour["min"].toDouble());
            EXPECT_LE(p[1].toDouble(), hour["max"].toDouble());
        }
        EXPECT_LT(hour["min"].toDouble(), hour["avg"].toDouble());
        EXPECT_LT(hour["avg"].toDouble(), hour["max"].toDouble());
    }
}

// A poll with `since` gets what changed after that version: a thermometer
// whose reading alone changed as its id, name, value and time, one that
// changed otherwise whole, the band and outputs only when they changed; a version
// this run did not give, or one from before the list changed, gets it all.
TEST(WebPages, PollsGetWhatChangedSince)
{
    WebSnapshot snapshot;
    snapshot.version = 1000;
    snapshot.listVersion = 900;
    snapshot.outputsVersion = 950;
    for (const char* name : {"a", "b", "c"})
        snapshot.thermometers.push_back(ReadingThermometer(name));
    const std::uint64_t versions[][2] = {{990, 900}, {1000, 960}, {1000, 1000}};  // reading, state
    for (std::size_t i = 0; i < 3; ++i) {
        snapshot.thermometers[i].id = static_cast<int>(7 + i);
        snapshot.thermometers[i].readingVersion = versions[i][0];
        snapshot.thermometers[i].stateVersion = versions[i][1];
    }
    struct Case {
        const char* since;
        const char* whole;     // the thermometers given whole
        const char* readings;  // those given by their reading alone
        bool band;
        bool changes;
    };
    const Case cases[] = {
        {nullptr, "abc", "", true, false},
        {"0", "abc", "", true, false},
        {"899", "abc", "", true, false},  // from before the list changed
        {"1001", "abc", "", true, false}, // not given yet: another run's
        {"x", "abc", "", true, false},
        {"900", "bc", "a", true, true},
        {"950", "bc", "a", false, true},
        {"960", "c", "ab", false, true},
        {"990", "c", "b", false, true},
        {"1000", "", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since ? c.since : "none");
        hidvarnok::WebQuery query;
        if (c.since)
            query["since"] = c.since;
        const QJsonObject answer = Get(snapshot, "/api/v1/thermometers", query);
        std::string whole, readings;
        for (const QJsonValue t : answer["thermometers"].toArray()) {
            (t.toObject().contains("state") ? whole : readings) += t["name"].toString().toStdString();
            // Whole or not, it carries the id an acknowledgement names.
            EXPECT_EQ(t["id"].toInt(-1), 7 + t["name"].toString().toStdString()[0] - 'a');
        }
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(readings, c.readings);
        EXPECT_EQ(answer.contains("band"), c.band);
        EXPECT_EQ(answer.contains("changesSince"), c.changes);
        EXPECT_EQ(answer["version"].toInteger(), 1000);
    }
}

AlarmEvent Event(AlarmEventKind kind, std::int64_t when, AlarmEventKind condition = AlarmEventKind::OutsideBand)
{
    AlarmEvent event;
    event.kind = kind;
    event.when = when;
    event.since = when - 60;
    event.condition = condition;
    event.minutesOutside24h = static_cast<int>(when / 100);
    return event;
}

// The card's alarm state as the events give it, and in the JSON beside the
// fields peers read.
TEST(WebPages, AlarmStateFollowsTheEvents)
{
    using K = AlarmEventKind;
    hidvarnok::WebAlarmState state;
    state.Take(Event(K::OutsideBand, 1000));
    ASSERT_EQ(state.firing.size(), 1u);
    EXPECT_EQ(state.firing[0].since, 940);
    state.Take(Event(K::Reminder, 1100));
    AlarmEvent acknowledged = Event(K::Acknowledged, 1200);
    acknowledged.by = "ann";
    state.Take(acknowledged);
    state.Take(Event(K::Lost, 1300, K::Lost));
    AlarmEvent silenced = Event(K::Silenced, 1400);
    silenced.until = 5000;
    state.Take(silenced);
    ASSERT_EQ(state.firing.size(), 2u);
    EXPECT_EQ(state.firing[0].acknowledgedBy, "ann");
    EXPECT_EQ(state.firing[0].acknowledgedAt, 1200);
    EXPECT_EQ(state.firing[1].condition, K::Lost);
    EXPECT_EQ(state.firing[1].acknowledgedBy, "");
    EXPECT_EQ(state.silencedUntil, 5000);
    EXPECT_EQ(state.minutesOutside24h, 14);

    WebSnapshot snapshot;
    snapshot.thermometers.push_back(ReadingThermometer("fridge"));
    snapshot.thermometers[0].alarms = state;
    const QJsonArray thermometers = Get(snapshot, "/api/v1/thermometers")["thermometers"].toArray();
    ASSERT_EQ(thermometers.size(), 1);
    const QJsonObject fridge = thermometers[0].toObject();
    EXPECT_EQ(fridge["state"], "reading");
    EXPECT_EQ(fridge["value"], 20.0);
    EXPECT_EQ(fridge["minutesOutside24h"], 14);
    EXPECT_EQ(fridge["silencedUntil"], 5000);
    const QJsonArray alarms = fridge["alarms"].toArray();
    ASSERT_EQ(alarms.size(), 2);
    EXPECT_EQ(alarms[0].toObject(), (QJsonObject{{"condition", "outside_band"}, {"since", 940},
                                                 {"acknowledgedBy", "ann"}, {"acknowledgedAt", 1200}}));
    EXPECT_EQ(alarms[1]["condition"], "lost");
    EXPECT_TRUE(alarms[1]["acknowledgedBy"].isNull());

    state.Take(Event(K::InsideBand, 1500));
    state.Take(Event(K::Found, 1600));  // its condition left as it comes: Found ends Lost
    EXPECT_TRUE(state.firing.empty());
}

// JSON made for a request goes gzipped to a client that takes gzip, plain
// to one that does not, never kept.
TEST(WebPages, MadeAnswersGzippedWhenAsked)
{
    hidvarnok::CWebServer server;
    std::string error;
    hidvarnok::WebSettings settings;
    settings.listen = "127.0.0.1:0";
    std::string body;
    for (int i = 0; i < 500; ++i)
        body += "{\"name\":\"sim-1." + std::to_string(i) + "\",\"value\":21.5},";
    ASSERT_TRUE(server.Start(settings, [&body](const std::string&, const hidvarnok::WebQuery&) {
        hidvarnok::WebResponse answer{200, "application/json", body};
        answer.compress = true;
        return std::optional<hidvarnok::WebResponse>(answer);
    }, error)) << error;
    const auto get = [&server](const std::string& headers) {
        return webtest::Exchange(server.Port(), webtest::Request("GET", "/api", headers));
    };
    const webtest::Reply plain = get("");
    EXPECT_EQ(plain.body, body);
    EXPECT_EQ(plain.Header("Content-Encoding"), "");
    for (const char* headers : {"Accept-Encoding: gzip, deflate, br\r\n", "Accept-Encoding: gzip;q=0\r\n"}) {
        SCOPED_TRACE(headers);
        const webtest::Reply reply = get(headers);
        const bool zipped = std::string(headers).find("q=0") == std::string::npos;
        EXPECT_EQ(reply.Header("Content-Encoding"), zipped ? "gzip" : "");
        EXPECT_EQ(reply.Header("Vary"), "Accept-Encoding");
        EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
        EXPECT_EQ(reply.Header("ETag"), "");
        if (zipped) {
            EXPECT_LT(reply.body.size(), body.size() / 5);
            hidvarnok::test::TempDir dir;
            hidvarnok::test::WriteBytes(dir / "body.gz", reply.body);
            std::string output;
            mailtest::Run({"/usr/bin/gzip", "-dc", (dir / "body.gz").string()}, &output);
            EXPECT_EQ(output, body);
        } else {
            EXPECT_EQ(reply.body, body);
        }
    }
}

}  // namespace
