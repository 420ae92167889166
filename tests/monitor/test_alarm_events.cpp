// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm events of one thermometer: the band rule, and the lifecycle of
// each alarm (inside -> pending -> firing -> resolved) with its holds,
// hysteresis, reminders, acknowledgements, silences and the minutes outside
// over 24 hours, replayed second by second with the time passed in.
#include "AlarmEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace hidvarnok;
using Kind = AlarmEventKind;

namespace {

TEST(OutsideBand, LimitsAreInside)
{
    // Both limits belong to the band, so the comparison has to be strict on either side.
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

TEST(OutsideBand, ASideWithoutALimitHasNoAlarm)
{
    // A missing limit is an empty optional, not an extreme number: -80 is inside a band that has
    // only an upper limit, and a band with neither limit holds every temperature tried here.
    const BandCelsius freezer{std::nullopt, -15.0};
    EXPECT_FALSE(OutsideBand(-80.0, freezer));
    EXPECT_TRUE(OutsideBand(-14.9, freezer));
    EXPECT_FALSE(OutsideBand(1000.0, BandCelsius{}));
    // The text leaves out the missing side and converts the limits to the unit asked for: 0 C is
    // shown as 32.00 F.
    EXPECT_EQ(BandText(freezer, true), "up to -15.00 C");
    EXPECT_EQ(BandText({2.0, 8.0}, true), "2.00 to 8.00 C");
    EXPECT_EQ(BandText({0.0, std::nullopt}, false), "from 32.00 F");
}

// The rule of the old immediate crossings: no hold, no hysteresis.
AlarmRule Immediate()
{
    // The fields not set here keep the defaults of AlarmRule. A test that needs one of them, such
    // as the limit on minutes outside, sets it on the returned copy.
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    rule.hysteresis = 0.0;
    rule.holdSeconds = 0;
    rule.lostHoldSeconds = 0;
    rule.noReadingHoldSeconds = 0;
    rule.reminderMinutes = 0;
    return rule;
}

// Reduces events to their kinds, in order, so that one comparison checks number, kind and sequence
// together.
std::vector<Kind> Kinds(const std::vector<AlarmEvent>& events)
{
    std::vector<Kind> kinds;
    for (const AlarmEvent& event : events)
        kinds.push_back(event.kind);
    return kinds;
}

// One step of a thermometer's life and the events it must give.
struct Step {
    // `celsius` counts for Read only; the other steps carry a 0 there just to reach `expected`.
    enum What { Read, Stale, Lose, Find } what;
    double celsius = 0.0;
    std::vector<Kind> expected;
};

struct ImmediateCase {
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// ImmediateCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const ImmediateCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImmediateCases : public ::testing::TestWithParam<ImmediateCase> {};

// With hold and hysteresis 0 every crossing is an event at once.
TEST_P(ImmediateCases, EachChangeOnce)
{
    const AlarmRule rule = Immediate();
    // One tracker lives through all steps of a case, so each expectation depends on the steps
    // before it. A fresh tracker per step could not show that a second Stale or Lose stays silent.
    CAlarmTracker tracker;
    std::int64_t now = 1000;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        std::vector<AlarmEvent> got;
        switch (step.what) {
        case Step::Read:
            got = tracker.TakeReading(rule, now, step.celsius);
            break;
        case Step::Stale:
            got = tracker.NoReadingArrives(rule, now);
            break;
        case Step::Lose:
            got = tracker.Lose(rule, now);
            break;
        case Step::Find:
            got = tracker.Find(rule, now);
            break;
        }
        // Checked after every step, so a step with an empty list fails if it gives any event at
        // all.
        EXPECT_EQ(Kinds(got), step.expected) << "step " << n;
        ++n;
        // Time moves on by one second a step. With all holds at 0 an event must still come in the
        // very step that causes it.
        ++now;
    }
}

// A reading well inside the band that must give no event. Where the same reading has to end an
// alarm, the case spells out its own step with the expected kind.
const Step R20{Step::Read, 20, {}};

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and made of letters, digits and underscores. Where one reading gives two events their
// order counts: ReadingAgain comes before OutsideBand.
INSTANTIATE_TEST_SUITE_P(
    Readings, ImmediateCases,
    ::testing::Values(
        ImmediateCase{"StaysInside", {R20, {Step::Read, 30, {}}, {Step::Read, 10, {}}}},
        ImmediateCase{"LeavesAboveStaysReturns",
                      {R20, {Step::Read, 35, {Kind::OutsideBand}}, {Step::Read, 40, {}}, {Step::Read, 30, {Kind::InsideBand}}}},
        ImmediateCase{"FirstReadingOutside", {{Step::Read, 5, {Kind::OutsideBand}}, {Step::Read, 15, {Kind::InsideBand}}}},
        // From above to below in one step stays outside: no second crossing.
        ImmediateCase{"JumpsAcrossTheBand",
                      {{Step::Read, 40, {Kind::OutsideBand}}, {Step::Read, 0, {}}, {R20.what, 20, {Kind::InsideBand}}}},
        ImmediateCase{"StaleOnceThenAReadingAgain",
                      {R20, {Step::Stale, 0, {Kind::NoReading}}, {Step::Stale, 0, {}}, {Step::Read, 20, {Kind::ReadingAgain}}}},
        ImmediateCase{"AReadingAgainOutsideTellsBoth",
                      {R20, {Step::Stale, 0, {Kind::NoReading}}, {Step::Read, 40, {Kind::ReadingAgain, Kind::OutsideBand}}}},
        ImmediateCase{"FoundOnlyAfterALoss",
                      {{Step::Find, 0, {}}, {Step::Lose, 0, {Kind::Lost}}, {Step::Lose, 0, {}}, {Step::Find, 0, {Kind::Found}}, {Step::Find, 0, {}}}},
        // A loss ends a stale spell: the reading after the return is no "again".
        ImmediateCase{"ALossEndsAStaleSpell",
                      {R20, {Step::Stale, 0, {Kind::NoReading}}, {Step::Lose, 0, {Kind::Lost}}, {Step::Find, 0, {Kind::Found}}, R20}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AlarmTracker, TakesTheBandInForceAtEachReading)
{
    // The rule is handed over with each call, so a changed band takes effect at the next reading.
    // The temperature stays at 40 throughout: outside with an upper limit of 30, inside with 50,
    // outside again with 35.
    AlarmRule rule = Immediate();
    CAlarmTracker tracker;
    EXPECT_EQ(Kinds(tracker.TakeReading(rule, 1, 40)), std::vector<Kind>{Kind::OutsideBand});
    rule.band.upper = 50;  // widened
    EXPECT_EQ(Kinds(tracker.TakeReading(rule, 2, 40)), std::vector<Kind>{Kind::InsideBand});
    rule.band.upper = 35;
    EXPECT_EQ(Kinds(tracker.TakeReading(rule, 3, 40)), std::vector<Kind>{Kind::OutsideBand});
}

// A replay: one reading a second from t = 0, the value of each second given
// by a function, and what happens at chosen seconds (an acknowledgement).
struct ReplayCase {
    // An empty `rule` keeps the defaults, and -1 for `acknowledgeAt` means no acknowledgement,
    // since the replay starts at second 0. As `check` comes last, the cases have to write out that
    // -1.
    const char* name;
    std::function<void(AlarmRule&)> rule;  // changes to the defaults, band 10..30
    int seconds;
    std::function<double(int)> celsius;
    int acknowledgeAt = -1;
    std::function<void(const std::vector<AlarmEvent>&)> check;
};

void PrintTo(const ReplayCase& c, std::ostream* os)
{
    *os << c.name;
}

// Only readings drive the tracker here, Tick is not called, so a hold can run out only at the
// second of a reading. With one reading a second that costs no precision.
std::vector<AlarmEvent> Replay(const ReplayCase& c)
{
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    // Calling an empty std::function would throw, and several cases pass nullptr here.
    if (c.rule)
        c.rule(rule);
    CAlarmTracker tracker;
    std::vector<AlarmEvent> all;
    for (int t = 0; t < c.seconds; ++t) {
        for (AlarmEvent& event : tracker.TakeReading(rule, t, c.celsius(t)))
            all.push_back(std::move(event));
        // The acknowledgement follows the reading of the same second, so it would also reach an
        // alarm that this very reading set off.
        if (t == c.acknowledgeAt)
            for (AlarmEvent& event : tracker.Acknowledge(t, "alice"))
                all.push_back(std::move(event));
    }
    return all;
}

int Count(const std::vector<AlarmEvent>& events, Kind kind)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [kind](const AlarmEvent& e) { return e.kind == kind; }));
}

// 1/16 degree above and below the upper limit, one after the other, for 10
// minutes; then well inside for 3 minutes.
double NoisyAtLimit(int t)
{
    // Even seconds give 30.0625 and odd ones 29.9375. Sixteenths are exact in binary, so the peak
    // can be compared without a tolerance.
    return t < 600 ? 30.0 + (t % 2 ? -1.0 : 1.0) / 16 : 25.0;
}

// Inside for a minute, then `outside` seconds at 35 (36 once, at its middle), then inside.
std::function<double(int)> Excursion(int outside)
{
    // `outside` is captured by value because the returned function outlives this call.
    // Excursion(600) is outside from second 60 to 659, back inside at 660, and has its peak of 36
    // at second 360.
    return [outside](int t) {
        if (t < 60 || t >= 60 + outside)
            return 25.0;
        return t == 60 + outside / 2 ? 36.0 : 35.0;
    };
}

class Replays : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replays, GiveTheirEvents)
{
    // The case brings its own assertions. A failing ASSERT inside `check` leaves only that lambda,
    // which is enough here because nothing follows it.
    GetParam().check(Replay(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, Replays,
    ::testing::Values(
        ReplayCase{"NoisyAtTheLimitWithTheDefaultsFiresOnceAndResolvesOnce", nullptr, 780, NoisyAtLimit, -1,
                   [](const std::vector<AlarmEvent>& events) {
                       // Asserted, not just expected: with fewer events the indexing below would
                       // read past the end of the vector.
                       ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::OutsideBand, Kind::InsideBand}));
                       EXPECT_EQ(events[0].since, 0);
                       EXPECT_EQ(events[0].when, 60);  // the first reading outside once the hold is over
                       EXPECT_TRUE(events[0].above);
                       // The odd seconds at 29.9375 are inside the band but not by more than the
                       // hysteresis, so they neither restart the hold nor end the alarm. The first
                       // reading that counts as inside is the 25 at second 600; the alarm is
                       // resolved once that has lasted 60 seconds, at 660.
                       EXPECT_EQ(events[1].ended, 600);
                       EXPECT_EQ(events[1].when, 660);
                       EXPECT_DOUBLE_EQ(*events[1].peakCelsius, 30.0625);
                   }},
        ReplayCase{"NoisyAtTheLimitWithoutHoldOrHysteresisFiresAtEachCrossing",
                   [](AlarmRule& r) {
                       r.holdSeconds = 0;
                       r.hysteresis = 0;
                   },
                   780, NoisyAtLimit, -1,
                   [](const std::vector<AlarmEvent>& events) {
                       // Every even second below 600 fires and every odd one resolves, 300 times
                       // each. The total of 600 shows that there are no other events, neither
                       // reminders nor anything from the quiet minutes at the end.
                       EXPECT_EQ(Count(events, Kind::OutsideBand), 300);
                       EXPECT_EQ(Count(events, Kind::InsideBand), 300);
                       EXPECT_EQ(events.size(), 600u);
                   }},
        ReplayCase{"FortySecondsOutsideWithASixtySecondHoldSendNothing", nullptr, 300, Excursion(40), -1,
                   [](const std::vector<AlarmEvent>& events) { EXPECT_TRUE(events.empty()); }},
        ReplayCase{"TenMinutesOutsideFireAfterTheHoldRemindAndResolveWithDurationAndPeak",
                   [](AlarmRule& r) { r.reminderMinutes = 3; }, 900, Excursion(600), -1,
                   [](const std::vector<AlarmEvent>& events) {
                       // It fires at 120 and reminds at 300, 480 and 660. The last reminder still
                       // goes out although the reading at 660 is back inside, because the alarm is
                       // not resolved before 720.
                       ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::OutsideBand, Kind::Reminder, Kind::Reminder,
                                                                   Kind::Reminder, Kind::InsideBand}));
                       EXPECT_EQ(events[0].since, 60);
                       EXPECT_LE(events[0].when, 60 + 60 + 1);  // within hold + one reading interval
                       EXPECT_EQ(events[1].when - events[0].when, 180);
                       EXPECT_EQ(events[2].when - events[1].when, 180);
                       EXPECT_EQ(events[3].when - events[2].when, 180);
                       EXPECT_EQ(events[1].condition, Kind::OutsideBand);
                       const AlarmEvent& resolved = events[4];
                       EXPECT_EQ(resolved.condition, Kind::OutsideBand);
                       EXPECT_EQ(resolved.since, 60);
                       EXPECT_EQ(resolved.ended, 660);
                       // The duration runs from the first reading outside to the first one back
                       // inside, 660 - 60 = 600 seconds. Neither hold is part of it, though the
                       // messages themselves come at 120 and 720.
                       EXPECT_EQ(resolved.ended - resolved.since, 600);
                       EXPECT_EQ(resolved.when, 720);  // inside for the hold time
                       EXPECT_DOUBLE_EQ(*resolved.peakCelsius, 36.0);
                       EXPECT_TRUE(resolved.above);
                       EXPECT_EQ(resolved.minutesOutside24h, 10);
                   }},
        ReplayCase{"NoReminderAfterAnAcknowledgement", [](AlarmRule& r) { r.reminderMinutes = 3; }, 900, Excursion(600),
                   60 + 60 + 200,
                   [](const std::vector<AlarmEvent>& events) {
                       // It fires at 120, reminds at 300 and is acknowledged at 320, so the
                       // reminders due at 480 and 660 stay away. The resolving event still comes
                       // and names who acknowledged.
                       ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::OutsideBand, Kind::Reminder, Kind::Acknowledged,
                                                                   Kind::InsideBand}));
                       EXPECT_EQ(events[2].by, "alice");
                       EXPECT_EQ(events[2].condition, Kind::OutsideBand);
                       EXPECT_EQ(events[3].by, "alice");
                   }},
        ReplayCase{"BelowTheBandPeaksAtItsLowest",
                   [](AlarmRule& r) { r.holdSeconds = 0; }, 10,
                   [](int s) { return s == 0 || s > 5 ? 20.0 : 9.0 - s; }, -1,
                   [](const std::vector<AlarmEvent>& events) {
                       // Seconds 1 to 5 read 8, 7, 6, 5 and 4. Below the band the peak is the
                       // lowest value, so 4 is expected and not the 8 that a maximum would give.
                       ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::OutsideBand, Kind::InsideBand}));
                       EXPECT_FALSE(events[0].above);
                       EXPECT_DOUBLE_EQ(*events[1].peakCelsius, 4.0);
                   }},
        // Back inside, but not by more than the hysteresis: still firing.
        ReplayCase{"InsideWithinTheHysteresisDoesNotResolve", [](AlarmRule& r) { r.holdSeconds = 0; }, 100,
                   [](int s) { return s < 10 ? 31.0 : 29.6; }, -1,
                   [](const std::vector<AlarmEvent>& events) {
                       // 29.6 is only 0.4 below the upper limit, less than the default hysteresis,
                       // so 90 such readings do not resolve the alarm even with a hold of 0.
                       EXPECT_EQ(Kinds(events), std::vector<Kind>{Kind::OutsideBand});
                   }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AlarmTracker, AThermometerReplugWithinItsHoldRaisesNothing)
{
    const AlarmRule rule;  // lost hold 60 s
    CAlarmTracker tracker;
    EXPECT_TRUE(tracker.TakeReading(rule, 0, 20).empty());
    EXPECT_TRUE(tracker.Lose(rule, 10).empty());
    // Tick lets time pass without a reading, which is the only way to follow a hold while the
    // thermometer is away.
    for (int t = 11; t < 50; ++t)
        EXPECT_TRUE(tracker.Tick(rule, t).empty());
    EXPECT_TRUE(tracker.Find(rule, 50).empty());
    // The loss at 10 would have fired at 70. Ticking well past that shows that Find dropped the
    // pending alarm and did not merely delay it, and that a loss never told brings no Found.
    for (int t = 51; t < 200; ++t)
        EXPECT_TRUE(tracker.Tick(rule, t).empty());
}

TEST(AlarmTracker, ALossBeyondItsHoldFiresThenResolvesWhenFound)
{
    const AlarmRule rule;
    CAlarmTracker tracker;
    tracker.TakeReading(rule, 0, 20);
    tracker.Lose(rule, 10);
    std::vector<AlarmEvent> events;
    // Ticks go on for 30 seconds after the firing, so the single Lost expected below also shows
    // that it is not repeated.
    for (int t = 11; t <= 100; ++t)
        for (AlarmEvent& e : tracker.Tick(rule, t))
            events.push_back(e);
    ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::Lost});
    EXPECT_EQ(events[0].when, 70);
    // `since` is the moment of the loss, 10, while `when` is the moment of telling, 10 + 60 = 70.
    EXPECT_EQ(events[0].since, 10);
    // A return ends the alarm in the same call: unlike a temperature back inside the band, it does
    // not have to last for a hold first.
    const std::vector<AlarmEvent> found = tracker.Find(rule, 130);
    ASSERT_EQ(Kinds(found), std::vector<Kind>{Kind::Found});
    EXPECT_EQ(found[0].condition, Kind::Lost);
    EXPECT_EQ(found[0].since, 10);
    EXPECT_EQ(found[0].ended, 130);
}

TEST(AlarmTracker, NoReadingHasItsOwnHold)
{
    AlarmRule rule;
    rule.noReadingHoldSeconds = 30;
    CAlarmTracker tracker;
    tracker.TakeReading(rule, 0, 20);
    EXPECT_TRUE(tracker.NoReadingArrives(rule, 5).empty());
    // Stale since 5 with a hold of 30: nothing yet at 34, fired at 35. The hold ends on the exact
    // second, not one later.
    EXPECT_TRUE(tracker.Tick(rule, 34).empty());
    EXPECT_EQ(Kinds(tracker.Tick(rule, 35)), std::vector<Kind>{Kind::NoReading});
    EXPECT_EQ(Kinds(tracker.TakeReading(rule, 40, 20)), std::vector<Kind>{Kind::ReadingAgain});
    // Stale for less than the hold: nothing either way.
    EXPECT_TRUE(tracker.NoReadingArrives(rule, 50).empty());
    EXPECT_TRUE(tracker.TakeReading(rule, 60, 20).empty());
}

TEST(AlarmTracker, ASilenceHoldsBackFiringAndRemindersAndTellsWhatStillFiresAtItsEnd)
{
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    rule.holdSeconds = 0;
    rule.reminderMinutes = 1;
    CAlarmTracker tracker;
    // Starting a silence is itself an event. It is checked here and kept out of `events`, so that
    // the Silenced found there can only be the one for its end.
    ASSERT_EQ(Kinds(tracker.Silence(rule, 0, 600, "bob")), std::vector<Kind>{Kind::Silenced});
    std::vector<AlarmEvent> events;
    for (int t = 1; t <= 700; ++t) {
        for (AlarmEvent& e : tracker.TakeReading(rule, t, 40))
            events.push_back(e);
        // Reading and Tick both run in each second. Whichever of them notices first that something
        // is due, it must be told only once.
        for (AlarmEvent& e : tracker.Tick(rule, t))
            events.push_back(e);
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Silenced);
    EXPECT_EQ(events[0].until, 0);  // the silence ended
    EXPECT_EQ(events[0].when, 600);
    // The end of the silence is told first, then the alarm that is still firing. That alarm keeps
    // its true start, `since` 1, although it is first told at 600.
    EXPECT_EQ(events[1].kind, Kind::OutsideBand);
    EXPECT_EQ(events[1].when, 600);
    EXPECT_EQ(events[1].since, 1);
    // The minute until a reminder counts from the telling at 600, not from the start at 1. The
    // next one would be due at 720, after the loop has ended.
    EXPECT_EQ(Count(events, Kind::Reminder), 1);  // at 660
    EXPECT_FALSE(tracker.Silence(rule, 700, 0, "bob").size());  // no silence to lift
}

TEST(AlarmTracker, AnAlarmThatEndsWithinASilenceIsNeverTold)
{
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    rule.holdSeconds = 0;
    CAlarmTracker tracker;
    // With a hold of 0 the alarm begins at 1 and is over at 2, both within the silence. Lifting it
    // at 3, by an end of 0, therefore gives the Silenced event alone: no late OutsideBand, and no
    // InsideBand for an alarm nobody heard of.
    tracker.Silence(rule, 0, 600, "bob");
    EXPECT_TRUE(tracker.TakeReading(rule, 1, 40).empty());
    EXPECT_TRUE(tracker.TakeReading(rule, 2, 20).empty());
    EXPECT_EQ(Kinds(tracker.Silence(rule, 3, 0, "bob")), std::vector<Kind>{Kind::Silenced});
}

TEST(AlarmTracker, AcknowledgingNothingFiringGivesNothing)
{
    CAlarmTracker tracker;
    EXPECT_TRUE(tracker.Acknowledge(0, "alice").empty());
    AlarmRule rule = Immediate();
    tracker.TakeReading(rule, 1, 40);
    EXPECT_EQ(tracker.Acknowledge(2, "alice").size(), 1u);
    // The lookup goes by the kind of the condition that fires, not by Kind::Acknowledged.
    EXPECT_EQ(tracker.AcknowledgedBy(Kind::OutsideBand), "alice");
    EXPECT_TRUE(tracker.Acknowledge(3, "bob").empty());  // once
    tracker.TakeReading(rule, 4, 20);
    EXPECT_EQ(tracker.AcknowledgedBy(Kind::OutsideBand), "");  // until it resolves
}

TEST(AlarmTracker, MinutesOutsideOverADayAndTheirRule)
{
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    rule.holdSeconds = 0;
    rule.hysteresis = 0;
    rule.outsideMinutesLimit = 30;
    CAlarmTracker tracker;
    std::vector<AlarmEvent> events;
    // Collects the events of all readings in one list, so that the rule on minutes can be looked
    // for among the ordinary crossings.
    auto read = [&](std::int64_t t, double c) {
        for (AlarmEvent& e : tracker.TakeReading(rule, t, c))
            events.push_back(e);
    };
    // Three 12-minute excursions an hour apart, a reading every 10 s.
    for (int spell = 0; spell < 3; ++spell) {
        const std::int64_t from = spell * 3600;
        // The last step reads 20 at from + 720. The 10 seconds before it still count, since time
        // is outside from a reading outside until the next reading: 720 seconds, or 12 minutes,
        // per spell.
        for (std::int64_t at = from; at <= from + 720; at += 10)
            read(at, at < from + 720 ? 40 : 20);
        read(from + 730, 20);
    }
    EXPECT_EQ(tracker.MinutesOutside24h(3 * 3600), 36);
    EXPECT_EQ(Count(events, Kind::OutsideTooLong), 1);
    const auto tooLong = std::find_if(events.begin(), events.end(), [](const AlarmEvent& e) { return e.kind == Kind::OutsideTooLong; });
    // Two full spells make 24 minutes, so the 30th is complete 6 minutes into the third, which
    // starts at 7200: 7200 + 360 = 7560.
    EXPECT_EQ(tooLong->when, 2 * 3600 + 360);  // the 30th minute, in the third spell
    EXPECT_EQ(tooLong->minutesOutside24h, 30);
    // A day after the first spell it has aged out: 24 minutes remain.
    events.clear();
    // The 24 hours now begin at second 800, after the first spell's end at 720. Time alone brings
    // the sum under the limit of 30, so a Tick without any reading has to end this alarm.
    for (AlarmEvent& e : tracker.Tick(rule, 24 * 3600 + 800))
        events.push_back(e);
    EXPECT_EQ(tracker.MinutesOutside24h(24 * 3600 + 800), 24);
    EXPECT_EQ(Kinds(events), std::vector<Kind>{Kind::InsideLongEnough});
}

TEST(AlarmTracker, ReadingsFarApartCountNothingOutsideBetweenThem)
{
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    rule.longestGapSeconds = 12;
    CAlarmTracker tracker;
    tracker.TakeReading(rule, 0, 40);
    tracker.TakeReading(rule, 10, 40);
    tracker.TakeReading(rule, 1000, 40);  // away in between
    // The 10 seconds between the first two readings count. The 990 up to the third exceed the
    // longest gap of 12 and count nothing, although the readings at both ends are outside: what
    // happened in between is not known.
    EXPECT_EQ(tracker.SecondsOutside24h(1000), 10);
}

TEST(AlarmTracker, AnAcknowledgementCarriedOverARestartHoldsForTheFirstFiring)
{
    AlarmRule rule;
    rule.band = {10.0, 30.0};
    rule.holdSeconds = 0;
    rule.reminderMinutes = 1;
    CAlarmTracker tracker;
    // Handed over before the first reading, when nothing fires yet, so the tracker has to keep it
    // until it sees whether the excursion still lasts.
    tracker.CarryAcknowledgement(Kind::OutsideBand, "alice");
    const std::vector<AlarmEvent> events = tracker.TakeReading(rule, 0, 40);
    // The alarm is told again after the restart, and the carried acknowledgement follows in the
    // same call, after the event it belongs to.
    ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::OutsideBand, Kind::Acknowledged}));
    EXPECT_EQ(events[1].by, "alice");
    EXPECT_TRUE(tracker.Tick(rule, 300).empty());  // no reminder

    CAlarmTracker ended;
    ended.CarryAcknowledgement(Kind::OutsideBand, "alice");
    // One reading inside uses up the carried acknowledgement. Otherwise a new excursion would
    // start out acknowledged and its reminders would be held back.
    ended.TakeReading(rule, 0, 20);  // seen inside: the excursion ended meanwhile
    EXPECT_EQ(Kinds(ended.TakeReading(rule, 1, 40)), std::vector<Kind>{Kind::OutsideBand});
}

// The spells outside carried over a restart count with those seen after
// it, the rule on them included, and age out of the 24 hours alike.
TEST(AlarmTracker, SpellsOutsideCarriedOverARestartCountOn)
{
    AlarmRule rule = Immediate();
    rule.outsideMinutesLimit = 10;
    const std::int64_t t0 = 1767225600;
    CAlarmTracker tracker;
    // Only the first spell counts, 600 - 60 = 540 seconds. The second ended 25 hours ago, outside
    // the 24 hours, and the third ends before it begins.
    tracker.CarryOutside({{t0 - 600, t0 - 60}, {t0 - 30 * 3600, t0 - 25 * 3600}, {t0 - 5, t0 - 9}});
    EXPECT_EQ(tracker.SecondsOutside24h(t0), 540);
    EXPECT_EQ(tracker.SecondsOutsideCounted(), 0);  // nothing of it seen in this run
    std::vector<AlarmEvent> events;
    // The limit of 10 minutes is 600 seconds, so with 540 carried over it is reached 60 seconds
    // into this run. At t0 + 61 the sum is 601, of which 61 were seen by this tracker.
    for (std::int64_t t = t0; t <= t0 + 61; ++t)
        for (AlarmEvent& e : tracker.TakeReading(rule, t, 31.0))
            events.push_back(e);
    EXPECT_EQ(Kinds(events), (std::vector<Kind>{Kind::OutsideBand, Kind::OutsideTooLong}));
    EXPECT_EQ(tracker.SecondsOutside24h(t0 + 61), 601);
    EXPECT_EQ(tracker.SecondsOutsideCounted(), 61);
    // A day on, only this run's minute is left: under the rule's limit again.
    EXPECT_EQ(Kinds(tracker.Tick(rule, t0 - 60 + 24 * 3600)), (std::vector<Kind>{Kind::InsideLongEnough}));
    // The 24 hours begin exactly at t0 here, so the 61 seconds of this run are still counted in
    // full. The day without readings adds nothing, although the last reading was outside.
    EXPECT_EQ(tracker.SecondsOutside24h(t0 + 24 * 3600), 61);
}

TEST(AlarmEventName, EveryKindHasItsName)
{
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(AlarmEventName(Kind::OutsideBand), "outside_band");
    EXPECT_STREQ(AlarmEventName(Kind::InsideBand), "inside_band");
    EXPECT_STREQ(AlarmEventName(Kind::Lost), "lost");
    EXPECT_STREQ(AlarmEventName(Kind::Found), "found");
    EXPECT_STREQ(AlarmEventName(Kind::NoReading), "no_reading");
    EXPECT_STREQ(AlarmEventName(Kind::ReadingAgain), "reading_again");
    EXPECT_STREQ(AlarmEventName(Kind::Reminder), "reminder");
    EXPECT_STREQ(AlarmEventName(Kind::OutsideTooLong), "outside_too_long");
}

}  // namespace
