// The overview's rows: value and state from a thermometer's figures and the
// band events the engine gave it.
#include <gtest/gtest.h>

#include "OverviewRows.h"

using hidvarnok::AlarmEvent;
using hidvarnok::AlarmEventKind;

namespace {

// 2009-06-01 14:03:07 UTC.
constexpr qint64 kWhen = 1243864987;

AlarmEvent Band(AlarmEventKind kind, bool above)
{
    AlarmEvent event;
    event.kind = kind;
    event.id = 3;
    event.above = above;
    return event;
}

}  // namespace

TEST(OverviewRows, StateFromTheFiguresAndTheBandEvents)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        const char* what;
        OverviewFacts facts;
        std::vector<AlarmEvent> events;
        bool celsius;
        const char* value;
        OverviewState state;
        const char* text;
    } cases[] = {
        {"reading", {true, 21.5, kWhen}, {}, true, "21.50 C", OverviewState::Reading, "Reading"},
        {"in Fahrenheit", {true, 70.7, kWhen}, {}, false, "70.70 F", OverviewState::Reading, "Reading"},
        {"above the band", {true, 31.0, kWhen}, {Band(AlarmEventKind::OutsideBand, true)}, true, "31.00 C",
         OverviewState::OutsideBand, "Above the alarm band"},
        {"below the band", {true, -3.0, kWhen}, {Band(AlarmEventKind::OutsideBand, false)}, true, "-3.00 C",
         OverviewState::OutsideBand, "Below the alarm band"},
        {"back inside", {true, 20.0, kWhen},
         {Band(AlarmEventKind::OutsideBand, true), Band(AlarmEventKind::InsideBand, false)}, true, "20.00 C",
         OverviewState::Reading, "Reading"},
        {"stale", {true, std::nullopt, kWhen}, {}, true, "", OverviewState::NoReading,
         "No reading arrives since 2009-06-01 14:03:07"},
        {"none since found", {true, std::nullopt, 0}, {}, true, "", OverviewState::NoReading, "No reading yet"},
        {"lost, last outside", {false, std::nullopt, kWhen}, {Band(AlarmEventKind::OutsideBand, true)}, true, "",
         OverviewState::Lost, "Lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COverviewStates states;
        for (const AlarmEvent& event : c.events)
            states.TakeEvent(event);
        const OverviewRow row = states.Row(3, QStringLiteral("Freezer A"), c.facts, c.celsius);
        EXPECT_EQ(row.name, "Freezer A");
        EXPECT_EQ(row.value, c.value);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.stateText, c.text);
        // Another thermometer's band events are its own.
        EXPECT_NE(states.Row(4, QString(), c.facts, c.celsius).state, OverviewState::OutsideBand);
    }
}
