// SPDX-License-Identifier: GPL-3.0-or-later
// The history rebuilt from the reading log: which rows parse, which files
// are read (by the time in their names and their modification times), and
// that a folder larger than the bound is read only as far as the bound.
// Real files in a temporary directory.
#include "HistoryRestore.h"

#include "ReadingLog.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <sys/time.h>

namespace hidvarnok {
namespace {

using test::TempDir;
using test::WriteBytes;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

std::string Row(int number, std::int64_t when, const std::string& temperature)
{
    return std::to_string(number) + "," + TimeStampText(static_cast<std::time_t>(when)) + "," + temperature + "\r\n";
}

// A log file begun at `begun`, last written at `written`.
std::filesystem::path WriteLog(const std::filesystem::path& dir, std::int64_t begun, std::int64_t written,
                               const std::string& rows)
{
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / CReadingLog::MakeLogFileName(static_cast<std::time_t>(begun));
    WriteBytes(file, "NO,DateTime,Temp\r\n" + rows);
    const timeval times[2] = {{static_cast<time_t>(written), 0}, {static_cast<time_t>(written), 0}};
    EXPECT_EQ(::utimes(file.c_str(), times), 0);
    return file;
}

TEST(HistoryRestore, ReadsRowsAsTheLogWritesThem)
{
    const std::int64_t when = 1262844303;  // the stamp below, read back as local time
    const std::string stamp = TimeStampText(static_cast<std::time_t>(when));
    struct Case {
        std::string line;
        bool shownCelsius;
        std::optional<double> celsius;
    } cases[] = {
        {"1," + stamp + ",23.50 C", true, 23.5},
        {"7," + stamp + ",-3.25 C", false, -3.25},
        {"10001," + stamp + ",74.30 F", true, (74.3 - 32) / 1.8},
        {"2," + stamp + ",74.30", false, (74.3 - 32) / 1.8},  // no letter: the unit shown now
        {"2," + stamp + ",23.50", true, 23.5},
        {"", true, std::nullopt},
        {"NO,DateTime,Temp", true, std::nullopt},
        {"1," + stamp, true, std::nullopt},
        {"1," + stamp + ",", true, std::nullopt},
        {"x," + stamp + ",23.50 C", true, std::nullopt},
        {"," + stamp + ",23.50 C", true, std::nullopt},
        {"1,2010-13-07 06:05:03,23.50 C", true, std::nullopt},
        {"1,2010-02-30 06:05:03,23.50 C", true, std::nullopt},
        {"1,2010-01-07 6:05:03,23.50 C", true, std::nullopt},
        {"1,2010-01-07T06:05:03,23.50 C", true, std::nullopt},
        {"1,2010-01-07 06: 5:03,23.50 C", true, std::nullopt},
        {"1,2010-01-07 06:+5:03,23.50 C", true, std::nullopt},
        {"1," + stamp + ",abc C", true, std::nullopt},
        {"1," + stamp + ",23.50 K", true, std::nullopt},
        {"1," + stamp + ",23.50 C,x", true, std::nullopt},
        {"1," + stamp + ",nan C", true, std::nullopt},
        {"1," + stamp + ",1e999 C", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<LogRow> row = ParseLogRow(c.line, c.shownCelsius);
        ASSERT_EQ(row.has_value(), c.celsius.has_value());
        if (row) {
            EXPECT_EQ(row->when, when);
            EXPECT_NEAR(row->celsius, *c.celsius, 1e-9);
        }
    }
}

TEST(HistoryRestore, KnowsTheLogsFileNames)
{
    const std::time_t begun = 1262844303;
    EXPECT_EQ(LogFileBegun(CReadingLog::MakeLogFileName(begun)), std::int64_t{begun});
    for (const char* name : {"2010Y01m7d6H5M3S.csv", "2010Y1m7d6H5M3S.csv.bak", "2010Y13m7d6H5M3S.csv",
                             "2010Y2m30d6H5M3S.csv", "Config.ini", "x2010Y1m7d6H5M3S.csv", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LogFileBegun(name));
    }
}

// A folder as years of running leave it: old files, files that span the
// start of the day asked for, a garbled row, Fahrenheit rows, a file this
// run began, and files that are not the log's.
TEST(HistoryRestore, ReadsTheFilesThatCanHoldTheLastDay)
{
    TempDir dir;
    const std::int64_t until = static_cast<std::int64_t>(std::time(nullptr)) / 60 * 60;
    const std::int64_t from = until - kDay;
    // Rows that would count, in a file last written before the day: never opened.
    WriteLog(dir.Path(), from - 3 * kDay, from - 1, Row(1, from + kHour, "99.00 C"));
    // Begun before the day, written on into it: the rows from `from` on count.
    std::string spanning;
    for (int i = 0; i < 6; ++i)
        spanning += Row(i + 1, from - 3 * 60 + i * 60, "10.00 C");  // three before, three within
    WriteLog(dir.Path(), from - 3 * 60, from + 2 * 60, spanning);
    // Fahrenheit, a row that does not parse, a row that goes back in time.
    WriteLog(dir.Path(), until - 2 * kHour, until - 2 * kHour + 120,
             Row(1, until - 2 * kHour, "50.00 F") + "2,garbled\r\n" + Row(3, until - 2 * kHour + 60, "14.00 F")
                 + Row(4, until - 3 * kHour, "20.00 C"));
    // The last half hour, every 10 s, in Celsius.
    std::string recent;
    for (int i = 0; i < 180; ++i)
        recent += Row(i + 1, until - 1800 + i * 10, "21.00 C");
    WriteLog(dir.Path(), until - 1800, until - 10, recent);
    // Begun by this run, and files of other names.
    WriteLog(dir.Path(), until, until + 5, Row(1, until, "99.00 C"));
    WriteBytes(dir.Path() / "notes.csv", Row(1, until - 60, "99.00 C"));
    std::filesystem::create_directories(dir.Path() / (CReadingLog::MakeLogFileName(until - 60) + ".d"));

    const RestoredHistory restored = RestoreHistory(dir.Path().string(), from, until, true);
    EXPECT_EQ(restored.counts.files, 3);
    EXPECT_EQ(restored.counts.rows, 3 + 2 + 180);
    EXPECT_EQ(restored.counts.skipped, 2);

    const CReadingHistory::Selection day =
        CReadingHistory::Select(restored.history.Share(), until, CReadingHistory::kMaxMinutes);
    ASSERT_EQ(day.minutes.size(), 3u + 2u);
    EXPECT_EQ(day.minutes[0].minute, from);
    EXPECT_FLOAT_EQ(day.minutes[0].avg, 10.0f);
    EXPECT_FLOAT_EQ(day.minutes[3].avg, 10.0f);  // 50 F
    EXPECT_FLOAT_EQ(day.minutes[4].avg, -10.0f);  // 14 F
    ASSERT_EQ(day.readings.size(), 180u);
    EXPECT_EQ(day.readings.front().when, until - 1800);
    EXPECT_FLOAT_EQ(day.readings.back().celsius, 21.0f);
}

// However large the folder, at most kMaxRestoreBytes are read, from the
// newest rows back; a missing folder gives an empty history.
TEST(HistoryRestore, ReadsNoMoreThanItsBound)
{
    TempDir dir;
    const std::int64_t until = static_cast<std::int64_t>(std::time(nullptr));
    const std::string filler = "filler that is no row, written by something else\r\n";
    std::string big;
    while (big.size() < kMaxRestoreBytes + (1u << 20))
        big += filler;
    WriteLog(dir.Path(), until - 2 * kHour, until - kHour, big);
    WriteLog(dir.Path(), until - kHour, until - 60, Row(1, until - 120, "20.00 C") + Row(2, until - 60, "20.50 C"));

    const RestoredHistory restored = RestoreHistory(dir.Path().string(), until - kDay, until, true);
    EXPECT_EQ(restored.counts.rows, 2);
    EXPECT_EQ(restored.counts.files, 2);
    EXPECT_LT(restored.counts.skipped, static_cast<long long>(kMaxRestoreBytes / filler.size()));
    EXPECT_GT(restored.counts.skipped, static_cast<long long>(kMaxRestoreBytes / filler.size()) - 10);

    const RestoredHistory none = RestoreHistory((dir.Path() / "missing").string(), until - kDay, until, true);
    EXPECT_EQ(none.counts.files, 0);
    EXPECT_EQ(none.history.ReadingPoints(), 0u);
}

TEST(HistoryRestore, LaterReadingsFollowOnTheRebuiltOnes)
{
    const std::int64_t start = 1262844300;
    CReadingHistory rebuilt, live;
    for (int i = 0; i < 120; ++i)
        rebuilt.Add(start + i * 60, 10.0);
    for (int i = 0; i < 30; ++i)
        live.Add(start + 120 * 60 + i, 20.0);
    live.FollowOn(rebuilt);
    const CReadingHistory::Selection s = CReadingHistory::Select(live.Share(), start + 121 * 60, 180);
    EXPECT_EQ(s.minutes.size(), 61u);  // before the last hour, a point a minute
    EXPECT_EQ(s.readings.size(), 59u + 30u);  // and every reading of the last hour
    EXPECT_FLOAT_EQ(s.readings.back().celsius, 20.0f);
}

}  // namespace
}  // namespace hidvarnok
