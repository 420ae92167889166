// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded history of a thermometer: the last hour at full rate, a point
// per minute before it, 24 hours at most, and views that stay as they were
// taken. Readings are fed with their times; nothing waits.
#include "ReadingHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace hidvarnok;

namespace {

constexpr std::int64_t kStart = 1700000040;  // the start of a minute

// Readings every `step` seconds from kStart for `seconds`, the temperature
// a function of the time.
CReadingHistory Fed(std::int64_t seconds, std::int64_t step, const std::function<double(std::int64_t)>& celsius)
{
    CReadingHistory history;
    for (std::int64_t when = kStart; when < kStart + seconds; when += step)
        history.Add(when, celsius(when));
    return history;
}

double Ramp(std::int64_t when)
{
    return static_cast<double>((when - kStart) % 60);  // 0 .. 59 within each minute
}

double Steady(std::int64_t)
{
    return 21.5;
}

}  // namespace

TEST(ReadingHistory, SelectsFullRateForTheLastHourAndMinutesBeforeIt)
{
    struct Case {
        const char* what;
        std::int64_t seconds, step;   // what was fed
        std::int64_t nowAfter;        // now: seconds after the last reading's second
        int minutes;                  // asked for
        std::size_t readings, minutePoints;
        std::int64_t firstReading;    // seconds after kStart, -1: none
    } cases[] = {
        {"ten minutes at 1 Hz, asked for 5", 600, 1, 0, 5, 301, 0, 299},
        {"ten minutes at 1 Hz, asked for 60", 600, 1, 0, 60, 600, 0, 0},
        {"less than a minute is asked as one", 600, 1, 0, 0, 61, 0, 539},
        {"a negative count is asked as one", 600, 1, 0, -20, 61, 0, 539},
        {"two hours at 1 Hz, asked for 60", 7200, 1, 0, 60, 3601, 0, 3599},
        {"two hours at 1 Hz, asked for 120: an hour of minutes before", 7200, 1, 0, 120, 3601, 60, 3599},
        {"three days at 1 Hz, asked for all", 3 * 86400, 1, 0, 1440, 3601, 1381, 3 * 86400 - 3601},
        {"more than a day is asked as a day", 3 * 86400, 1, 0, 5000, 3601, 1381, 3 * 86400 - 3601},
        {"every 10 s for two hours, asked for 90", 7200, 10, 0, 90, 361, 31, 3590},
        {"nothing for the last two hours: minutes only", 7200, 1, 7200, 240, 0, 120, -1},
        {"nothing for a day: nothing", 7200, 1, 86400 + 7200, 1440, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const CReadingHistory history = Fed(c.seconds, c.step, Ramp);
        const std::int64_t last = kStart + c.seconds - c.step;
        const CReadingHistory::Selection s = CReadingHistory::Select(history.Share(), last + c.nowAfter, c.minutes);
        EXPECT_EQ(s.readings.size(), c.readings) << c.what;
        EXPECT_EQ(s.minutes.size(), c.minutePoints) << c.what;
        if (c.firstReading >= 0 && !s.readings.empty()) {
            EXPECT_EQ(s.readings.front().when - kStart, c.firstReading) << c.what;
        }
        for (std::size_t i = 1; i < s.readings.size(); ++i)
            ASSERT_LT(s.readings[i - 1].when, s.readings[i].when) << c.what;
        for (std::size_t i = 1; i < s.minutes.size(); ++i)
            ASSERT_EQ(s.minutes[i].minute - s.minutes[i - 1].minute, 60) << c.what;
        if (!s.minutes.empty() && !s.readings.empty()) {
            EXPECT_LE(s.minutes.back().minute, s.readings.front().when) << c.what;
        }
    }
}

TEST(ReadingHistory, AMinuteKeepsItsMinimumAverageAndMaximum)
{
    struct Case {
        const char* what;
        std::int64_t step;
        std::function<double(std::int64_t)> celsius;
        float min, avg, max;
    } cases[] = {
        {"1 Hz ramp", 1, Ramp, 0.0f, 29.5f, 59.0f},
        {"every 20 s", 20, Ramp, 0.0f, 20.0f, 40.0f},
        {"steady", 1, Steady, 21.5f, 21.5f, 21.5f},
        {"below zero", 30, [](std::int64_t when) { return -18.0 - static_cast<double>((when - kStart) % 60) / 30; },
         -19.0f, -18.5f, -18.0f},
    };
    for (const Case& c : cases) {
        const CReadingHistory history = Fed(3 * 3600, c.step, c.celsius);
        const CReadingHistory::Selection s =
            CReadingHistory::Select(history.Share(), kStart + 3 * 3600, 180);
        ASSERT_FALSE(s.minutes.empty()) << c.what;
        for (const MinutePoint& p : s.minutes) {
            EXPECT_EQ((p.minute - kStart) % 60, 0) << c.what;
            EXPECT_FLOAT_EQ(p.min, c.min) << c.what;
            EXPECT_FLOAT_EQ(p.avg, c.avg) << c.what;
            EXPECT_FLOAT_EQ(p.max, c.max) << c.what;
        }
    }
}

TEST(ReadingHistory, StaysBoundedHowEverLongItRuns)
{
    struct Case {
        std::int64_t seconds, step;
        std::size_t readingsAtLeast, minutesAtLeast;
    } cases[] = {
        {600, 1, 600, 9},
        {2 * 86400, 1, CReadingHistory::kFullRatePoints, CReadingHistory::kMinutePoints},
        {7 * 86400, 1, CReadingHistory::kFullRatePoints, CReadingHistory::kMinutePoints},
        {7 * 86400, 30, CReadingHistory::kFullRatePoints, CReadingHistory::kMinutePoints},
    };
    constexpr std::size_t block = CBlockSeries<HistoryPoint>::kBlockPoints;
    for (const Case& c : cases) {
        const CReadingHistory history = Fed(c.seconds, c.step, Steady);
        EXPECT_GE(history.ReadingPoints(), c.readingsAtLeast) << c.seconds << " s";
        EXPECT_LE(history.ReadingPoints(), CReadingHistory::kFullRatePoints + block) << c.seconds << " s";
        EXPECT_GE(history.MinutePoints(), c.minutesAtLeast) << c.seconds << " s";
        EXPECT_LE(history.MinutePoints(), CReadingHistory::kMinutePoints + block) << c.seconds << " s";
    }
    // The figures the memory note in ReadingHistory.h counts with.
    static_assert(sizeof(HistoryPoint) == 16 && sizeof(MinutePoint) == 24);
}

TEST(ReadingHistory, AViewStaysAsItWasTaken)
{
    CReadingHistory history;
    for (std::int64_t when = kStart; when < kStart + 90; ++when)
        history.Add(when, 20.0);
    const CReadingHistory::View view = history.Share();
    for (std::int64_t when = kStart + 90; when < kStart + 400; ++when)
        history.Add(when, 30.0);
    const CReadingHistory::Selection then = CReadingHistory::Select(view, kStart + 400, 60);
    ASSERT_EQ(then.readings.size(), 90u);
    for (const HistoryPoint& p : then.readings)
        EXPECT_EQ(p.celsius, 20.0f);
    EXPECT_EQ(CReadingHistory::Select(history.Share(), kStart + 400, 60).readings.size(), 400u);
}
