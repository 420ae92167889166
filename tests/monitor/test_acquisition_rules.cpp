// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the acquisition cycle: ticks, units, statistics, texts and
// the calibration record.
#include "AcquisitionRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hidvarnok;

namespace {

// Ticks (1-based) on which the work falls due, out of the first `ticks`.
std::vector<int> DueTicks(int counter, int interval, int ticks)
{
    // `counter` is this function's own copy, and TickDue has to move it on between calls: the
    // interval stays the same, so nothing else could make one tick differ from the next.
    std::vector<int> due;
    for (int tick = 1; tick <= ticks; ++tick)
        if (TickDue(counter, interval))
            due.push_back(tick);
    return due;
}

}  // namespace

TEST(TickRule, WorkFallsDueEveryIntervalTicks)
{
    // A start of 1 with interval 5 is due on tick 5 and then every 5 ticks. A start of 0 needs one
    // tick more, hence 6, 11, 16; a start of 4 needs only two. An interval of 1, 0 or below is due
    // on every tick.
    struct Case {
        int start, interval;
        std::vector<int> due;
    } cases[] = {
        {0, 5, {6, 11, 16}},            // reading timer: first reading on tick interval + 1
        {1, 5, {5, 10, 15}},            // save and e-mail timers
        {1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {1, -3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {4, 5, {2, 7, 12}},             // a counter left part-way carries on
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueTicks(c.start, c.interval, 16), c.due) << "start " << c.start << ", interval " << c.interval;
}

// The offset is added after the conversion: 20 C is 68 F, and 68 + 1 = 69. Added before it, 21 C
// would come out as 69.80 F.
TEST(Conversion, CalibrationCountsInTheDisplayUnit)
{
    EXPECT_EQ(FormatTemperature(ToDisplayUnit(20.0, true, 1.0), true), "TEMP:21.00 C");
    EXPECT_EQ(FormatTemperature(ToDisplayUnit(20.0, false, 1.0), false), "TEMP:69.00 F");
    EXPECT_EQ(FormatTemperature(ToDisplayUnit(-3.25, true, 0.0), true), "TEMP:-3.25 C");
    // The flag names the unit wanted, true for Celsius; the value is taken to be in the other one.
    EXPECT_DOUBLE_EQ(ConvertUnit(20.0, false), 68.0);
    EXPECT_DOUBLE_EQ(ConvertUnit(68.0, true), 20.0);
}

// Each reading is averaged with the average so far: 20, then (20 + 30) / 2 = 25, then (25 + 30) /
// 2 = 27.5. A plain mean of the three would be 26.67.
TEST(Statistics, RestartThenHalvingAverage)
{
    Statistics s;
    bool noReading = true;
    FoldStatistics(s, noReading, 20.0);
    EXPECT_FALSE(noReading);
    FoldStatistics(s, noReading, 30.0);
    EXPECT_DOUBLE_EQ(s.avg, 25.0);
    FoldStatistics(s, noReading, 30.0);
    const auto texts = FormatStatistics(s);
    EXPECT_EQ(texts[0], "Max Temp:30.00");
    EXPECT_EQ(texts[1], "Min Temp:20.00");
    EXPECT_EQ(texts[2], "Avg Temp:27.50");

    // The flag makes the next reading the new maximum and minimum; otherwise the old maximum of 30
    // would remain.
    noReading = true;  // thermometer found again
    FoldStatistics(s, noReading, 5.0);
    EXPECT_EQ(FormatStatistics(s)[1], "Min Temp:5.00");
    EXPECT_EQ(FormatStatistics(s)[0], "Max Temp:5.00");
}

TEST(Calibration, DecodeTakesByteTwoFrom10To29Only)
{
    // The offset is b2 - 20 degrees plus b3 tenths: 18 and 5 give -2 + 0.5 = -1.5.
    struct Case {
        uint8_t b2, b3;
        bool taken;
        double offset;
    } cases[] = {
        {10, 0, true, -10.0}, {29, 9, true, 9.9}, {18, 5, true, -1.5}, {20, 0, true, 0.0},
        {9, 0, false, 0}, {30, 0, false, 0}, {255, 0, false, 0},
    };
    for (const Case& c : cases) {
        // No record decodes to 42, so this value shows that a refused record leaves the caller's
        // offset as it was.
        double offset = 42.0;
        EXPECT_EQ(DecodeCalibration({'R', 'X', c.b2, c.b3, 0, 0}, offset), c.taken) << int(c.b2);
        EXPECT_DOUBLE_EQ(offset, c.taken ? c.offset : 42.0) << int(c.b2);
    }
}

// The degrees are rounded down so that the tenths are not negative: -15 is -2 degrees and 5
// tenths, sent as 18 and 5. The pair is sent twice.
TEST(Calibration, EncodeTenthsThatReadBack)
{
    using Bytes = std::array<uint8_t, 5>;
    EXPECT_EQ(EncodeCalibration(50, 'X'), (Bytes{'X', 25, 0, 25, 0}));
    EXPECT_EQ(EncodeCalibration(-100, 'X'), (Bytes{'X', 10, 0, 10, 0}));
    EXPECT_EQ(EncodeCalibration(99, 'Q'), (Bytes{'Q', 29, 9, 29, 9}));
    EXPECT_EQ(EncodeCalibration(0, 'X'), (Bytes{'X', 20, 0, 20, 0}));
    EXPECT_EQ(EncodeCalibration(15, 'X'), (Bytes{'X', 21, 5, 21, 5}));
    EXPECT_EQ(EncodeCalibration(-15, 'X'), (Bytes{'X', 18, 5, 18, 5}));
    // Every offset the record holds comes back from it as written.
    for (int tenths = kLowestCalibrationTenths; tenths <= kHighestCalibrationTenths; ++tenths) {
        // The record read back has one more byte in front, so sent[1] lands at index 2, where the
        // decoder looks for the degrees.
        const Bytes sent = EncodeCalibration(tenths, 'X');
        double offset = 99.0;
        ASSERT_TRUE(DecodeCalibration({'R', 'X', sent[1], sent[2], sent[3], sent[4]}, offset)) << tenths;
        EXPECT_NEAR(offset, tenths / 10.0, 1e-9) << tenths;
    }
    // +10 would go out as 30, which a later decode does not take over.
    double offset = 1.0;
    EXPECT_FALSE(DecodeCalibration({'R', 'X', 30, 0, 30, 0}, offset));
}

TEST(Calibration, EntriesAreNumbersInTenthsOrNothing)
{
    // Further decimals are rounded to the nearest tenth, halves away from zero: -0.05 becomes -1
    // and 9.94 becomes 99. "10" still parses to 100, although the record cannot hold it, so the
    // range is not this function's concern.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"5", 50}, {"-10", -100}, {"2.7", 27}, {" +1.5 ", 15}, {"1,5", 15}, {"-0.05", -1}, {"9.94", 99},
        {"10", 100}, {".5", 5}, {"abc", std::nullopt}, {"", std::nullopt}, {"2.7x", std::nullopt},
        {"-", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt}, {"99999999999999", std::nullopt},
    };
    for (const auto& [entry, tenths] : cases)
        EXPECT_EQ(CalibrationTenths(entry), tenths) << '"' << entry << '"';
}

TEST(ReadingFreshness, ThreeEmptyStepsInARowMakeTheReadingStaleUntilTheNextValidOne)
{
    // Steps: true = a valid reading, false = an answer without a temperature.
    // Expected after each step: stale or not, and whether the step changed it.
    struct Step {
        bool valid, stale, changed;
    } steps[] = {
        {true, false, false},  {false, false, false}, {false, false, false}, {true, false, false},
        {false, false, false}, {false, false, false}, {false, true, true},   {false, true, false},
        {false, true, false},  {true, false, true},   {false, false, false},
    };
    // The valid fourth step restarts the count, so the two empty steps before it do not add to
    // those after it; only step 7, the third in a row, changes the state.
    ReadingFreshness freshness;
    int n = 0;
    for (const Step& s : steps) {
        ++n;
        EXPECT_EQ(freshness.StepEnded(s.valid), s.changed) << "step " << n;
        EXPECT_EQ(freshness.Stale(), s.stale) << "step " << n;
    }
}

TEST(ReadingFreshness, ForgettingEndsStalenessAndStartsCountingAfresh)
{
    ReadingFreshness freshness;
    for (int i = 0; i < 3; ++i)
        freshness.StepEnded(false);
    ASSERT_TRUE(freshness.Stale());
    EXPECT_TRUE(freshness.Forget());
    EXPECT_FALSE(freshness.Stale());
    EXPECT_FALSE(freshness.Forget());
    // Had Forget kept the old count of three, the first of these steps would already make the
    // reading stale again.
    freshness.StepEnded(false);
    freshness.StepEnded(false);
    EXPECT_FALSE(freshness.Stale());  // two empty steps since: not yet
}
