// SPDX-License-Identifier: GPL-3.0-or-later
// The web view's answers from a real history store (a SQLite file filled
// here with 400 days of one thermometer): any range in a bounded number of
// points, the daily table and the excursions as JSON and as CSV that is
// safe to open in a spreadsheet, the parameters it refuses by name, and the
// server's threads asking at once.
#include "WebPages.h"

#include "HistoryStore.h"
#include "temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using hidvarnok::WebQuery;
using hidvarnok::WebResponse;
using hidvarnok::WebSnapshot;
using hidvarnok::WebThermometer;
using namespace hidvarnok::history;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

double Wave(std::int64_t when)
{
    return 4.0 + 3.0 * std::sin(static_cast<double>(when) / 20000.0);
}

// A reading every 10 minutes for 400 days, every 10 s for the last two,
// an excursion three days ago; the second thermometer's name a formula.
class WebHistory : public ::testing::Test
{
protected:
    // The store, made once for the tests that only read it.
    static void SetUpTestSuite()
    {
        dir = new hidvarnok::test::TempDir;
        path = (*dir / "history.sqlite").string();
        auto store = CHistoryStore::Open(path, Retention{30, 1096, 0}).store;
        ASSERT_TRUE(store);
        // An hour at a time, as the history output writes its batches; the
        // clock at the day's start, so that each day is packed and summed once.
        std::string error;
        std::vector<StoreReading> readings;
        for (std::int64_t when = kNow - 400 * kDay; when < kNow - 10; when += when < kNow - 2 * kDay ? 600 : 10) {
            for (const char* name : {"fridge", "=HYPERLINK(\"x\")"})
                readings.push_back({name, "1-2", {when, static_cast<std::int32_t>(std::lround(Wave(when) * 16))}});
            if (when % 3600 == 0) {
                ASSERT_TRUE(store->Write(readings, {}, LocalDayStart(when) + 1, error)) << error;
                readings.clear();
            }
        }
        std::vector<ExcursionChange> changes;
        changes.push_back({ExcursionChange::Kind::Began, "fridge", "1-2", kNow - 3 * kDay, 0, true, {}, {}});
        changes.push_back({ExcursionChange::Kind::Ended, "fridge", "1-2", kNow - 3 * kDay, kNow - 3 * kDay + 1800,
                           false, 8.5, {}});
        ASSERT_TRUE(store->Write(readings, changes, kNow, error)) << error;
        ASSERT_TRUE(store->Maintain(kNow, error, true)) << error;
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        // The memory: the last hour, every second, the last readings not yet in the store.
        hidvarnok::CReadingHistory history;
        for (std::int64_t when = kNow - 3600; when <= kNow; ++when)
            history.Add(when, Wave(when));
        WebThermometer t;
        t.name = "fridge";
        t.state = WebThermometer::State::Reading;
        t.history = history.Share();
        snapshot.thermometers.push_back(t);
    }

    std::optional<WebResponse> Answer(const std::string& apiPath, const WebQuery& query, bool withStore = true)
    {
        static const std::vector<hidvarnok::OutputTexts> none;
        const hidvarnok::CWebPages pages("/usr/share/javascript/chart.js/chart.min.js", none,
                                         withStore ? history : nullptr);
        return pages.Answer(snapshot, apiPath, query, kNow);
    }
    QJsonObject Json(const std::string& apiPath, const WebQuery& query, bool withStore = true)
    {
        const std::optional<WebResponse> answer = Answer(apiPath, query, withStore);
        EXPECT_TRUE(answer && answer->status == 200) << apiPath << (answer ? answer->body : "");
        return answer ? QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object() : QJsonObject();
    }

    static inline hidvarnok::test::TempDir* dir = nullptr;
    static inline std::string path;
    std::shared_ptr<hidvarnok::CWebHistory> history = std::make_shared<hidvarnok::CWebHistory>(path);
    WebSnapshot snapshot;
};

// Each range, from an hour to a year, in at most the points asked for, from
// the tier that fits, each summary's lowest <= mean <= highest, the readings
// the store has not got yet from the memory after them.
TEST_F(WebHistory, AnyRangeInAtMostThePointsAsked)
{
    const struct {
        std::int64_t seconds;
        int points;
        const char* tier;
    } ranges[] = {{3600, 400, "raw"},          {7 * kDay, 400, "minutes"}, {30 * kDay, 400, "hours"},
                  {365 * kDay, 400, "hours"}, {365 * kDay, 200, "days"}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.seconds);
        const QJsonObject answer = Json("/api/v1/history", {{"thermometer", "fridge"},
                                                            {"from", std::to_string(kNow - range.seconds)},
                                                            {"to", std::to_string(kNow)},
                                                            {"points", std::to_string(range.points)}});
        EXPECT_EQ(answer["source"].toString(), "store");
        EXPECT_EQ(answer["tier"].toString(), range.tier);
        const QJsonArray summaries = answer["summaries"].toArray(), points = answer["points"].toArray();
        EXPECT_LE(summaries.size() + points.size(), range.points + 10);
        EXPECT_GT(summaries.size() + points.size(), range.points / 4);
        for (const QJsonValue s : summaries) {
            const QJsonArray p = s.toArray();
            EXPECT_LE(p[1].toDouble(), p[2].toDouble());
            EXPECT_LE(p[2].toDouble(), p[3].toDouble());
            // A day's summary starts at its midnight, which may come before from.
            EXPECT_GE(p[0].toInteger(), kNow - range.seconds - kDay);
        }
        // The store holds up to kNow - 10: the memory's readings after it
        // end the readings' answer; the last summary reaches kNow.
        if (answer.contains("spanSeconds"))
            EXPECT_GT(summaries.last().toArray()[0].toInteger() + answer["spanSeconds"].toInteger(), kNow);
        else
            EXPECT_EQ(points.last().toArray()[0].toInteger(), kNow);
    }
    // A thermometer the store alone knows; one nobody knows.
    EXPECT_EQ(Json("/api/v1/history", {{"thermometer", "=HYPERLINK(\"x\")"}, {"from", std::to_string(kNow - kDay)}})
                  ["source"].toString(), "store");
    EXPECT_FALSE(Answer("/api/v1/history", {{"thermometer", "nobody"}, {"from", std::to_string(kNow - kDay)}}));
}

// The server's threads ask at once: one connection, taken in turns, gives
// each the same answer as a lone request.
TEST_F(WebHistory, ThreadsAskingAtOnceGetTheSameAnswers)
{
    const WebQuery query{{"thermometer", "fridge"}, {"from", std::to_string(kNow - 30 * kDay)}, {"points", "500"}};
    const std::string alone = Answer("/api/v1/history", query)->body;
    static const std::vector<hidvarnok::OutputTexts> none;
    const hidvarnok::CWebPages pages("/usr/share/javascript/chart.js/chart.min.js", none, history);
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 10; ++n) {
                const std::optional<WebResponse> answer = pages.Answer(snapshot, "/api/v1/history", query, kNow);
                same += answer && answer->body == alone;
                pages.Answer(snapshot, "/api/v1/days", {}, kNow);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(same.load(), 80);
}

// The last 24 hours of a memory that holds one hour: the store's before it.
TEST_F(WebHistory, TheStoreFillsWhatTheMemoryDoesNotReachBackTo)
{
    for (const bool withStore : {false, true}) {
        SCOPED_TRACE(withStore);
        const QJsonArray minutes = Json("/api/v1/history", {{"thermometer", "fridge"}, {"minutes", "1440"}}, withStore)
                                       ["minutePoints"].toArray();
        // The memory holds the last hour alone: no minutes before it.
        ASSERT_EQ(minutes.isEmpty(), !withStore);
        if (withStore) {
            EXPECT_LE(minutes.first().toArray()[0].toInteger(), kNow - 1440 * 60 + 60);
        }
        for (qsizetype i = 1; i < minutes.size(); ++i)
            EXPECT_LT(minutes[i - 1].toArray()[0].toInteger(), minutes[i].toArray()[0].toInteger());
    }
}

// Without a store a range is what the memory holds; the tables have nothing to say.
TEST_F(WebHistory, WithoutAStoreTheMemoryAnswers)
{
    const QJsonObject answer =
        Json("/api/v1/history", {{"thermometer", "fridge"}, {"from", std::to_string(kNow - 7 * kDay)}}, false);
    EXPECT_EQ(answer["source"].toString(), "memory");
    EXPECT_GE(answer["points"].toArray().first().toArray()[0].toInteger(), kNow - 3600);
    for (const char* table : {"/api/v1/days", "/api/v1/excursions"})
        EXPECT_EQ(Answer(table, {}, false)->status, 503) << table;
}

// What it refuses, with the parameter named; the point limit clamped.
TEST_F(WebHistory, BadParametersAreRefusedByName)
{
    const struct {
        const char* apiPath;
        WebQuery query;
        const char* named;
    } refused[] = {
        {"/api/v1/history", {{"thermometer", "fridge"}, {"from", "yesterday"}}, "from"},
        {"/api/v1/history", {{"thermometer", "fridge"}, {"from", "-5"}}, "from"},
        {"/api/v1/history", {{"thermometer", "fridge"}, {"to", "2026-13-45"}}, "to"},
        {"/api/v1/history", {{"thermometer", "fridge"}, {"from", "1800000000"}, {"to", "1700000000"}}, "from"},
        {"/api/v1/days", {{"from", "2026-02-30"}}, "from"},
        {"/api/v1/days", {{"format", "xml"}}, "format"},
        {"/api/v1/excursions", {{"to", "soon"}}, "to"},
    };
    for (const auto& each : refused) {
        const std::optional<WebResponse> answer = Answer(each.apiPath, each.query);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << each.apiPath;
        const QString error = QJsonDocument::fromJson(QByteArray::fromStdString(answer->body))["error"].toString();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(each.named) + ":")) << error.toStdString();
    }
    // ISO dates and times with an offset are times too.
    EXPECT_EQ(Json("/api/v1/history", {{"thermometer", "fridge"}, {"from", "2027-01-08T12:00:00Z"},
                                       {"to", "2027-01-15"}})["from"].toInteger(), 1'799'409'600);
    for (const auto& [asked, most] : {std::pair{"1", 10}, {"99999999", 10000}, {"many", 1000}}) {
        const QJsonObject answer = Json("/api/v1/history", {{"thermometer", "fridge"}, {"points", asked},
                                                            {"from", std::to_string(kNow - 365 * kDay)}});
        EXPECT_LE(answer["summaries"].toArray().size(), most) << asked;
        EXPECT_GT(answer["summaries"].toArray().size(), most / 2) << asked;
    }
}

// The daily table and the excursions: the CSV download holds the JSON's rows,
// every text quoted and a formula in a name led by a '.
TEST_F(WebHistory, DaysAndExcursionsAsJsonAndCsv)
{
    const WebQuery range{{"from", std::to_string(kNow - 10 * kDay)}, {"to", std::to_string(kNow)}};
    for (const char* table : {"/api/v1/days", "/api/v1/excursions"}) {
        SCOPED_TRACE(table);
        const QJsonObject json = Json(table, range);
        const QJsonArray rows = json[std::string(table) == "/api/v1/days" ? "days" : "excursions"].toArray();
        WebQuery asCsv = range;
        asCsv["format"] = "csv";
        const std::optional<WebResponse> csv = Answer(table, asCsv);
        ASSERT_TRUE(csv && csv->status == 200);
        EXPECT_EQ(csv->contentType, "text/csv; charset=utf-8");
        EXPECT_EQ(csv->attachment.rfind("hidvarnok-", 0), 0u);
        EXPECT_NE(csv->attachment.find(".csv"), std::string::npos);
        QStringList lines = QString::fromStdString(csv->body).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        lines.removeFirst();
        ASSERT_EQ(lines.size(), rows.size());
        EXPECT_GT(rows.size(), 0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            const QString name = row["thermometer"].toString();
            const QString quoted = name.startsWith('=') ? "\"'" + QString(name).replace("\"", "\"\"") + "\""
                                                        : "\"" + name + "\"";
            EXPECT_TRUE(lines[i].startsWith(quoted + ",\"1-2\",")) << lines[i].toStdString();
            if (row.contains("max")) {
                EXPECT_TRUE(lines[i].contains("," + QString::number(row["max"].toDouble(), 'f', 2) + ","));
            }
        }
    }
    const QJsonArray excursions = Json("/api/v1/excursions", range)["excursions"].toArray();
    ASSERT_EQ(excursions.size(), 1);
    EXPECT_EQ(excursions[0]["minutes"].toInteger(), 30);
    EXPECT_EQ(excursions[0]["peak"].toDouble(), 8.5);
}

}  // namespace
