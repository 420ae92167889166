// SPDX-License-Identifier: GPL-3.0-or-later
// The overview's rows: value, band and state from a thermometer's figures
// and the state of its alarms.
#include <gtest/gtest.h>

#include "OverviewRows.h"

namespace {

// 2009-06-01 14:03:07 UTC.
constexpr qint64 kWhen = 1243864987;

// The band is in Celsius whatever unit value is in: the Fahrenheit case passes 41.9 as it is to be
// shown, while 2.0 and 8.0 come out as 2.0 * 1.8 + 32 = 35.60 F and 46.40 F.
OverviewFacts Facts(bool present, std::optional<double> value, qint64 lastReading)
{
    OverviewFacts facts;
    facts.present = present;
    facts.value = value;
    facts.lastReading = lastReading;
    facts.band = {2.0, 8.0};
    return facts;
}

// outsideSince lies 600 s before kWhen, so the expected texts say 13:53:07, and the same ten
// minutes are in minutesOutside24h.
OverviewFacts Outside(bool above, std::optional<double> value, const char* by = "")
{
    OverviewFacts facts = Facts(true, value, kWhen);
    facts.outside = true;
    facts.above = above;
    facts.outsideSince = kWhen - 600;
    facts.acknowledgedBy = QString::fromUtf8(by);
    facts.minutesOutside24h = 10;
    return facts;
}

}  // namespace

TEST(OverviewRows, StateFromTheFiguresAndTheAlarms)
{
    // The expected texts hold UTC clock times, so the zone of the machine must not shift them;
    // tzset makes the C library take up the new TZ.
    setenv("TZ", "UTC", 1);
    tzset();
    OverviewFacts silenced = Facts(true, 5.0, kWhen);
    silenced.silencedUntil = kWhen + 3600;
    OverviewFacts freezer = Facts(true, -18.0, kWhen);
    freezer.band = {std::nullopt, -15.0};
    OverviewFacts tooLong = Facts(true, 5.0, kWhen);
    // The value 5.0 lies within the band, so this flag alone has to turn the state into
    // OutsideBand.
    tooLong.outsideTooLong = true;
    const struct {
        const char* what;
        OverviewFacts facts;
        bool celsius;
        const char* value;
        const char* band;
        OverviewState state;
        const char* text;
    } cases[] = {
        {"reading", Facts(true, 5.5, kWhen), true, "5.50 C", "2.00 to 8.00 C", OverviewState::Reading, "Reading"},
        {"in Fahrenheit", Facts(true, 41.9, kWhen), false, "41.90 F", "35.60 to 46.40 F", OverviewState::Reading,
         "Reading"},
        {"a band of one side", freezer, true, "-18.00 C", "up to -15.00 C", OverviewState::Reading, "Reading"},
        {"above the band", Outside(true, 9.0), true, "9.00 C", "2.00 to 8.00 C", OverviewState::OutsideBand,
         "Above the alarm band since 2009-06-01 13:53:07"},
        {"below, acknowledged", Outside(false, 1.0, "alice"), true, "1.00 C", "2.00 to 8.00 C",
         OverviewState::OutsideBand, "Below the alarm band since 2009-06-01 13:53:07, acknowledged by alice"},
        {"silenced", silenced, true, "5.00 C", "2.00 to 8.00 C", OverviewState::Reading,
         "Reading, silenced until 2009-06-01 15:03:07"},
        {"too long outside", tooLong, true, "5.00 C", "2.00 to 8.00 C", OverviewState::OutsideBand,
         "Too long outside the alarm band over 24 hours"},
        {"stale", Facts(true, std::nullopt, kWhen), true, "", "2.00 to 8.00 C", OverviewState::NoReading,
         "No reading arrives since 2009-06-01 14:03:07"},
        {"none since found", Facts(true, std::nullopt, 0), true, "", "2.00 to 8.00 C", OverviewState::NoReading,
         "No reading yet"},
        {"lost, last outside", [] {
             // The outside flag stays set, which shows that Lost takes precedence over
             // OutsideBand.
             OverviewFacts f = Outside(true, std::nullopt);
             f.present = false;
             return f;
         }(), true, "", "2.00 to 8.00 C", OverviewState::Lost, "Lost"},
    };
    for (const auto& c : cases) {
        // Every case runs through the same checks, so a failure is told apart only by this name.
        SCOPED_TRACE(c.what);
        const OverviewRow row = COverviewStates::Row(QStringLiteral("Fridge"), c.facts, c.celsius);
        EXPECT_EQ(row.name, "Fridge");
        EXPECT_EQ(row.value, c.value);
        EXPECT_EQ(row.band.toStdString(), c.band);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.stateText.toStdString(), c.text);
        // The minutes are taken from the facts: 10 for the cases built by Outside, and for the
        // others whatever OverviewFacts starts with.
        EXPECT_EQ(row.outside24h, QString::number(c.facts.minutesOutside24h) + " min");
    }
}
