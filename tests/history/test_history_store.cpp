// SPDX-License-Identifier: GPL-3.0-or-later
// The history store on real SQLite files (TZ=Europe/Berlin, from CTest).
#include "HistoryImport.h"
#include "HistoryStore.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hidvarnok::history {
namespace {

// 2026-03-01 00:00:00 in Berlin (CET, +01:00).
constexpr std::int64_t kMarch1 = 1772319600;

std::unique_ptr<CHistoryStore> OpenOrFail(const std::string& path, Retention retention = {})
{
    CHistoryStore::Opened opened = CHistoryStore::Open(path, retention);
    EXPECT_TRUE(opened.store) << opened.error;
    return std::move(opened.store);
}

// One reading a second of a slow wave, from `from` for `seconds`.
std::vector<StoreReading> Wave(const std::string& name, std::int64_t from, std::int64_t seconds)
{
    std::vector<StoreReading> readings;
    for (std::int64_t t = from; t < from + seconds; ++t)
        readings.push_back({name, "1-1.4", {t, static_cast<std::int32_t>(80 + (t / 7) % 40)}});
    return readings;
}

std::string Pragma(const std::string& path, const char* pragma)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr);
    std::string answer = sqlite3_step(statement) == SQLITE_ROW
        ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
        : "no answer";
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

TEST(HistoryCodec, SamplesAndMinutesComeBackAsTheyWent)
{
    const std::vector<Sample> samples{{100, -400}, {101, -399}, {103, 2047}, {1'000'000, 0}};
    for (bool deflate : {false, true}) {
        std::vector<Sample> back;
        ASSERT_TRUE(UnpackSamples(PackSamples(samples, 100, deflate), 100, back));
        ASSERT_EQ(back.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_TRUE(back[i].when == samples[i].when && back[i].sixteenths == samples[i].sixteenths) << i;
    }
    const std::vector<Minute> minutes{{60, 60, -5, -200, 3}, {600, 1, 7, 7, 7}};
    std::vector<Minute> back;
    ASSERT_TRUE(UnpackMinutes(PackMinutes(minutes, 0), 0, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].sum, -200);
    EXPECT_EQ(back[1].start, 600);
    std::vector<Sample> none;
    EXPECT_FALSE(UnpackSamples(std::string("\x01garbage", 8), 0, none));
}

// Two days and an hour of one reading a second, written in batches of ten
// seconds as the output writes them, or all at once as an import does; the
// clock a second after the last.
class HistoryTiers : public ::testing::TestWithParam<std::size_t>
{
protected:
    void SetUp() override
    {
        store = OpenOrFail((dir / "history.sqlite").string(), Retention{30, 1096, 0});
        const auto readings = Wave("Freezer ❄", kMarch1, 2 * 86400 + 3600);
        const std::size_t size = GetParam();
        for (std::size_t at = 0; at < readings.size(); at += size) {
            std::vector<StoreReading> batch(readings.begin() + static_cast<std::ptrdiff_t>(at),
                                            readings.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, readings.size())));
            std::string error;
            ASSERT_TRUE(store->Write(batch, {}, batch.back().sample.when + 1, error)) << error;
        }
    }
    test::TempDir dir;
    std::unique_ptr<CHistoryStore> store;
};

TEST_P(HistoryTiers, ClosedHoursArePackedAndClosedDaysSummed)
{
    const StoreFigures figures = store->Figures();
    // 49 hours, closed by the clock at the last one's end: a block each.
    EXPECT_EQ(figures.rawRows, 49);
    EXPECT_EQ(figures.minuteRows, 2);
    EXPECT_EQ(figures.dayRows, 2);
    const auto days = store->Days("Freezer ❄", kMarch1, kMarch1 + 3 * 86400);
    ASSERT_EQ(days.size(), 3u);  // two closed, today's from its readings
    EXPECT_EQ(days[0].date, "2026-03-01");
    EXPECT_EQ(days[0].count, 86400);
    EXPECT_EQ(days[2].count, 3600);
    // The true mean: every reading counted once. The wave spends 7 s on
    // each of 80..119 sixteenths; a day holds 308 whole periods and 160 s.
    double sum = 0;
    for (std::int64_t t = kMarch1; t < kMarch1 + 86400; ++t)
        sum += static_cast<double>(80 + (t / 7) % 40);
    EXPECT_DOUBLE_EQ(days[0].mean, sum / 86400 / 16.0);
    EXPECT_DOUBLE_EQ(days[0].min, 5.0);
    EXPECT_DOUBLE_EQ(days[0].max, 119 / 16.0);
}

TEST_P(HistoryTiers, EachRangeIsAnsweredFromTheTierThatFits)
{
    struct Case {
        std::int64_t from, to;
        int points;
        Tier tier;
        std::size_t count;
    };
    const Case cases[] = {
        {kMarch1 + 100, kMarch1 + 199, 100, Tier::Raw, 100},         // every reading
        {kMarch1 + 100, kMarch1 + 199, 10, Tier::Raw, 10},           // summaries of 10 s
        {kMarch1, kMarch1 + 86399, 1440, Tier::Minutes, 1440},       // a closed day's minutes
        {kMarch1, kMarch1 + 2 * 86400 - 1, 48, Tier::Hours, 48},     // two closed days' hours
        {kMarch1 + 2 * 86400, kMarch1 + 2 * 86400 + 3599, 60, Tier::Minutes, 60},  // today's, from readings
        {kMarch1, kMarch1 + 3 * 86400 - 1, 3, Tier::Days, 3},            // days, today's from readings
    };
    for (const Case& c : cases) {
        const auto series = store->Query("Freezer ❄", c.from, c.to, c.points);
        ASSERT_EQ(series.size(), 1u);
        EXPECT_EQ(series[0].tier, c.tier) << c.from << " " << c.points;
        EXPECT_EQ(series[0].points.size(), c.count) << c.from << " " << c.points;
        EXPECT_LE(series[0].points.size(), static_cast<std::size_t>(c.points));
        std::int64_t count = 0;
        for (const Point& point : series[0].points) {
            EXPECT_LE(point.min, point.mean);
            EXPECT_LE(point.mean, point.max);
            count += point.count;
        }
        EXPECT_EQ(count, std::min<std::int64_t>(c.to, kMarch1 + 2 * 86400 + 3599) - c.from + 1);
    }
    EXPECT_TRUE(store->Query("no such", kMarch1, kMarch1 + 10, 10).empty());
    EXPECT_EQ(store->Query("", kMarch1, kMarch1 + 10, 10).size(), 1u);
}

TEST_P(HistoryTiers, ReadingsThatDoNotComeAfterTheLastAreLeftOut)
{
    std::string error;
    ASSERT_TRUE(store->Write(Wave("Freezer ❄", kMarch1, 10), {}, kMarch1 + 2 * 86400 + 3601, error));
    EXPECT_EQ(store->Query("Freezer ❄", kMarch1, kMarch1 + 9, 100)[0].points.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Batches, HistoryTiers, ::testing::Values(std::size_t{10}, std::size_t{1} << 20),
                         [](const ::testing::TestParamInfo<std::size_t>& batch) {
                             return batch.param == 10 ? std::string("TenSeconds") : std::string("AllAtOnce");
                         });

TEST(HistoryRetention, EachTierKeepsItsDays)
{
    test::TempDir dir;
    auto store = OpenOrFail((dir / "history.sqlite").string(), Retention{1, 2, 3});
    std::string error;
    for (int day = 0; day < 6; ++day)
        ASSERT_TRUE(store->Write(Wave("a", kMarch1 + day * 86400, 60), {}, kMarch1 + day * 86400 + 61, error)) << error;
    const StoreFigures figures = store->Figures();
    // The sixth day: its readings and the fifth's; minutes of days 4 and 5
    // (2 days back); summaries of days 3 to 5.
    EXPECT_EQ(figures.rawRows, 2);
    EXPECT_EQ(figures.minuteRows, 2);
    EXPECT_EQ(figures.dayRows, 3);
}

// One batch of 40 days, as an import writes it, a month of it past the
// readings' retention: every day summed whole, the recent readings kept.
TEST(HistoryRetention, ABatchOfManyDaysIsSummedDayByDay)
{
    test::TempDir dir;
    auto store = OpenOrFail((dir / "history.sqlite").string(), Retention{30, 1096, 0});
    std::vector<StoreReading> readings;
    for (std::int64_t t = kMarch1; t < kMarch1 + 40 * 86400; t += 60)
        readings.push_back({"a", "1-1.4", {t, 80}});
    std::string error;
    const std::int64_t now = kMarch1 + 40 * 86400 + 3600;
    ASSERT_TRUE(store->Write(readings, {}, now, error)) << error;
    ASSERT_TRUE(store->Maintain(now, error, true)) << error;
    // The clocks go forward on 29 March: the 40 × 24 hours end in the first
    // hour of a 41st local day.
    const std::vector<DaySummary> days = store->Days("a", kMarch1, now);
    ASSERT_EQ(days.size(), 41u);
    std::int64_t counted = 0;
    for (const DaySummary& day : days)
        counted += day.count;
    EXPECT_EQ(counted, static_cast<std::int64_t>(readings.size()));
    const std::vector<Series> lastDay = store->Query("a", now - 3600 - 86400, now, 100000);
    ASSERT_EQ(lastDay.size(), 1u);
    EXPECT_EQ(lastDay[0].tier, Tier::Raw);
    EXPECT_EQ(lastDay[0].points.size(), 1440u);
}

TEST(HistoryExcursions, TheyCarryTheirSpellPeakAndWhoAcknowledged)
{
    test::TempDir dir;
    auto store = OpenOrFail((dir / "history.sqlite").string());
    std::string error;
    const std::int64_t since = kMarch1 + 3600;
    std::vector<ExcursionChange> changes{
        {ExcursionChange::Kind::Began, "a", "", since, since, true, std::nullopt, ""},
        {ExcursionChange::Kind::Acknowledged, "a", "", since, since + 60, false, std::nullopt, "anna"},
        {ExcursionChange::Kind::Ended, "a", "", since, since + 1800, false, 9.5, ""}};
    ASSERT_TRUE(store->Write(Wave("a", kMarch1, 10), changes, kMarch1 + 86400 + 10, error)) << error;
    const auto excursions = store->Excursions("a", kMarch1, kMarch1 + 86400);
    ASSERT_EQ(excursions.size(), 1u);
    EXPECT_EQ(excursions[0].since, since);
    EXPECT_EQ(excursions[0].until, since + 1800);
    EXPECT_TRUE(excursions[0].above);
    EXPECT_EQ(excursions[0].peakCelsius, 9.5);
    EXPECT_EQ(excursions[0].acknowledgedBy, "anna");
    const auto days = store->Days("a", kMarch1, kMarch1 + 1);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].minutesOutside, 30);
    EXPECT_EQ(days[0].excursions, 1);
}

TEST(HistoryOpen, AnUnusableFileIsMovedAsideWithItsReason)
{
    struct Case {
        const char* why;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"corrupt", [](const std::string& path) { test::WriteBytes(path, std::string(8192, 'x')); }},
        {"version 7", [](const std::string& path) { Pragma(path, "PRAGMA user_version=7"); }},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = (dir / "history.sqlite").string();
        {
            auto store = OpenOrFail(path);
            std::string error;
            ASSERT_TRUE(store->Write(Wave("a", kMarch1, 10), {}, kMarch1 + 10, error));
        }
        c.spoil(path);
        const std::string spoilt = test::ReadBytes(path);
        CHistoryStore::Opened opened = CHistoryStore::Open(path);
        ASSERT_TRUE(opened.store) << opened.error;
        EXPECT_EQ(opened.movedAsideWhy, c.why);
        EXPECT_EQ(test::ReadBytes(opened.movedAsideTo), spoilt);  // kept as it was
        EXPECT_EQ(opened.store->Figures().rawRows, 0);
    }
}

// A child writes batches and says after each commit how far it got; it is
// killed at random moments. Each time the file passes integrity_check and
// holds every reading it said was committed.
TEST(HistoryCrash, SigkillLosesNothingCommitted)
{
    test::TempDir dir;
    const std::string path = (dir / "history.sqlite").string();
    std::mt19937 random(31);
    std::int64_t committed = kMarch1 - 1;
    for (int round = 0; round < 100; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            auto store = CHistoryStore::Open(path).store;
            if (!store)
                ::_exit(1);
            for (std::int64_t t = committed + 1;; t += 32) {
                std::string error;
                if (!store->Write(Wave("a", t, 32), {}, t + 32, error))
                    ::_exit(2);
                const std::int64_t last = t + 31;
                if (::write(pipeEnds[1], &last, sizeof last) != sizeof last)
                    ::_exit(3);
            }
        }
        ::close(pipeEnds[1]);
        ::usleep(std::uniform_int_distribution<useconds_t>(2'000, 60'000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::int64_t last = 0;
        while (::read(pipeEnds[0], &last, sizeof last) == sizeof last)
            committed = std::max(committed, last);
        ::close(pipeEnds[0]);
        ASSERT_EQ(Pragma(path, "PRAGMA integrity_check"), "ok") << round;
        auto store = OpenOrFail(path);
        const auto series = store->Query("a", kMarch1, committed, static_cast<int>(committed - kMarch1 + 1));
        if (committed >= kMarch1) {
            ASSERT_EQ(series.size(), 1u);
            ASSERT_EQ(series[0].points.size(), static_cast<std::size_t>(committed - kMarch1 + 1)) << round;
        }
    }
    EXPECT_GT(committed, kMarch1 + 1000);
}

// A full file system: the write fails with a reason, and once there is room
// the same readings go in.
TEST(HistoryFullDisk, AWriteFailsWhileFullAndSucceedsWithRoom)
{
    test::TempDir dir;
    if (::mount("history-test", dir.Path().c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "no tmpfs (not root)";
    const std::string path = (dir / "history.sqlite").string();
    {
        auto store = OpenOrFail(path);
        std::string error;
        ASSERT_TRUE(store->Write(Wave("a", kMarch1, 60), {}, kMarch1 + 60, error)) << error;
        // Fill what is left.
        const std::string filler = (dir / "filler").string();
        { std::ofstream out(filler, std::ios::binary); std::string block(65536, 'x'); while (out.write(block.data(), block.size())) {} }
        bool failed = false;
        std::int64_t t = kMarch1 + 60;
        for (int i = 0; i < 200 && !failed; ++i, t += 600)
            failed = !store->Write(Wave("a", t, 600), {}, t + 600, error);
        EXPECT_TRUE(failed);
        EXPECT_NE(error.find("full"), std::string::npos) << error;
        std::filesystem::remove(filler);
        EXPECT_TRUE(store->Write(Wave("a", t - 600, 600), {}, t, error)) << error;
        EXPECT_EQ(store->Query("a", t - 600, t - 1, 600)[0].points.size(), 600u);
    }
    EXPECT_EQ(Pragma(path, "PRAGMA integrity_check"), "ok");
    ::umount(dir.Path().c_str());
}

}  // namespace
}  // namespace hidvarnok::history

namespace hidvarnok::history {
namespace {

// The logs of a thermometer whose name needs its folder escaped, in both
// units, a garbled row, a NUL tail, across the night the clocks go back
// (2026-10-25 in Berlin: 02:00-02:59 comes twice).
TEST(HistoryImport, LogsComeInOnceInOrderWithTheirFaultsCounted)
{
    test::TempDir dir;
    const auto folder = dir / "Temperature" / "K%2Fühl ❄";
    std::filesystem::create_directories(folder);
    test::WriteBytes(folder / "2026Y10m25d1H30M0S.csv",
                     "NO,DateTime,Temp\r\n"
                     "1,2026-10-25 01:30:00,4.00 C\r\n"
                     "2,2026-10-25 02:30:00,39.20 F\r\n"   // 4.00 °C, the first 02:30 (CEST)
                     "3,2026-10-25 02:59:59,4.50 C\r\n"
                     "4,2026-10-25 02:00:00,5.00 C\r\n"    // the second 02:00 (CET)
                     "5,2026-10-25 02:30:00,5.50 C\r\n"
                     "6,garbled\r\n"
                     "7,2026-10-25 03:00:00,6.00 C\r\n"
                     + std::string(480, '\0'));
    test::WriteBytes(dir / "Temperature" / "2026Y10m24d12H0M0S.csv", "NO,DateTime,Temp\r\n1,2026-10-24 12:00:00,20.00 C\r\n");
    auto store = OpenOrFail((dir / "history.sqlite").string());
    for (int start = 0; start < 2; ++start) {
        ImportCounts counts;
        std::string error;
        int progress = 0;
        ASSERT_TRUE(ImportLogsOnce(*store, (dir / "Temperature").string(), true, "HID Device 01", 1793000000,
                                   [&](const ImportCounts&) { ++progress; }, counts, error))
            << error;
        EXPECT_EQ(counts.rows, start == 0 ? 7 : 0) << ImportText(counts);
        EXPECT_EQ(counts.garbled, start == 0 ? 1 : 0);
        EXPECT_EQ(counts.nulBytes, start == 0 ? 480 : 0);
        EXPECT_EQ(progress, start == 0 ? 2 : 0);
    }
    // 01:30 CEST = 23:30 UTC; the second 02:00 is 01:00 UTC.
    const auto series = store->Query("K/ühl ❄", 1792884600, 1792897200, 100);
    ASSERT_EQ(series.size(), 1u);
    std::vector<std::int64_t> times;
    std::vector<double> values;
    for (const Point& point : series[0].points) {
        times.push_back(point.when);
        values.push_back(point.mean);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{1792884600, 1792888200, 1792889999, 1792890000, 1792891800, 1792893600}));
    EXPECT_EQ(values, (std::vector<double>{4.0, 4.0, 4.5, 5.0, 5.5, 6.0}));
    EXPECT_EQ(store->Query("HID Device 01", 1792836000, 1792836000, 10).at(0).points.size(), 1u);
    // Its day closed by the import: a summary from the tier.
    EXPECT_EQ(store->Figures().dayRows, 2);
}

}  // namespace
}  // namespace hidvarnok::history
