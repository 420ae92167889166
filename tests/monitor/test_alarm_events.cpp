// The alarm events of one thermometer: the band rule, the crossings, and the
// loss, return and stale spells, as every output that alarms takes them.
#include "AlarmEvents.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace hidvarnok;
using Kind = AlarmEventKind;

namespace {

TEST(OutsideBand, LimitsAreInside)
{
    const BandCelsius band{10.0, 30.0};
    EXPECT_FALSE(OutsideBand(10.0, band));
    EXPECT_FALSE(OutsideBand(30.0, band));
    EXPECT_FALSE(OutsideBand(20.0, band));
    EXPECT_TRUE(OutsideBand(30.01, band));
    EXPECT_TRUE(OutsideBand(9.99, band));
}

TEST(OutsideBand, ALimitGivenInFahrenheitStaysInside)
{
    // The limit and a reading equal to it take the same way to Celsius.
    const BandCelsius band{CelsiusOf(32.0, false), CelsiusOf(50.0, false)};
    EXPECT_FALSE(OutsideBand(CelsiusOf(50.0, false), band));
    EXPECT_FALSE(OutsideBand(CelsiusOf(32.0, false), band));
    EXPECT_TRUE(OutsideBand(CelsiusOf(50.01, false), band));
}

// One step of a thermometer's life and the events it must give.
struct Step {
    enum What { Read, Stale, Lose, Find } what;
    double celsius = 0.0;
    std::vector<Kind> expected;
};

struct TrackerCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const TrackerCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrackerCases : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(TrackerCases, EachChangeOnce)
{
    const BandCelsius band{10.0, 30.0};
    CAlarmTracker tracker;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        std::vector<Kind> got;
        switch (step.what) {
        case Step::Read:
            got = tracker.TakeReading(step.celsius, band);
            break;
        case Step::Stale:
            got = tracker.NoReadingArrives();
            break;
        case Step::Lose:
            got = tracker.Lose();
            break;
        case Step::Find:
            got = tracker.Find();
            break;
        }
        EXPECT_EQ(got, step.expected) << "step " << n;
        ++n;
    }
}

const Step R20{Step::Read, 20, {}};

INSTANTIATE_TEST_SUITE_P(
    Readings, TrackerCases,
    ::testing::Values(
        TrackerCase{"StaysInside", {R20, {Step::Read, 30, {}}, {Step::Read, 10, {}}}},
        TrackerCase{"LeavesAboveStaysReturns",
                    {R20, {Step::Read, 35, {Kind::OutsideBand}}, {Step::Read, 40, {}}, {Step::Read, 30, {Kind::InsideBand}}}},
        TrackerCase{"FirstReadingOutside", {{Step::Read, 5, {Kind::OutsideBand}}, {Step::Read, 15, {Kind::InsideBand}}}},
        // From above to below in one step stays outside: no second crossing.
        TrackerCase{"JumpsAcrossTheBand", {{Step::Read, 40, {Kind::OutsideBand}}, {Step::Read, 0, {}}, {R20.what, 20, {Kind::InsideBand}}}},
        TrackerCase{"StaleOnceThenAReadingAgain",
                    {R20, {Step::Stale, 0, {Kind::NoReading}}, {Step::Stale, 0, {}}, {Step::Read, 20, {Kind::ReadingAgain}}}},
        TrackerCase{"AReadingAgainOutsideTellsBoth",
                    {R20, {Step::Stale, 0, {Kind::NoReading}}, {Step::Read, 40, {Kind::ReadingAgain, Kind::OutsideBand}}}},
        TrackerCase{"FoundOnlyAfterALoss",
                    {{Step::Find, 0, {}}, {Step::Lose, 0, {Kind::Lost}}, {Step::Lose, 0, {}}, {Step::Find, 0, {Kind::Found}}, {Step::Find, 0, {}}}},
        // A loss ends a stale spell: the reading after the return is no "again".
        TrackerCase{"ALossEndsAStaleSpell",
                    {R20, {Step::Stale, 0, {Kind::NoReading}}, {Step::Lose, 0, {Kind::Lost}}, {Step::Find, 0, {Kind::Found}}, R20}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AlarmTracker, TakesTheBandInForceAtEachReading)
{
    CAlarmTracker tracker;
    EXPECT_EQ(tracker.TakeReading(40, {10, 30}), std::vector<Kind>{Kind::OutsideBand});
    EXPECT_EQ(tracker.TakeReading(40, {10, 50}), std::vector<Kind>{Kind::InsideBand});  // the band was widened
    EXPECT_EQ(tracker.TakeReading(40, {10, 35}), std::vector<Kind>{Kind::OutsideBand});
}

TEST(AlarmEventName, EveryKindHasItsName)
{
    EXPECT_STREQ(AlarmEventName(Kind::OutsideBand), "outside_band");
    EXPECT_STREQ(AlarmEventName(Kind::InsideBand), "inside_band");
    EXPECT_STREQ(AlarmEventName(Kind::Lost), "lost");
    EXPECT_STREQ(AlarmEventName(Kind::Found), "found");
    EXPECT_STREQ(AlarmEventName(Kind::NoReading), "no_reading");
    EXPECT_STREQ(AlarmEventName(Kind::ReadingAgain), "reading_again");
}

}  // namespace
