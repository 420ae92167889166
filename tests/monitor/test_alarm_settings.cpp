// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm rules of [Alarms]: each thermometer's own band and times under
// its name, the section's unit, the refusals that name the entry; and the
// acknowledgements and silences kept over a restart.
#include "AlarmSettings.h"
#include "AlarmState.h"
#include "SettingsTable.h"
#include "Thermometer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hidvarnok;

namespace {

CIniFile Ini(const std::string& text)
{
    CIniFile ini;
    ini.Parse(text);
    return ini;
}

constexpr char kThree[] =
    "[ConfigInfo]\nm_ALower=15.5\nm_AUpper=30.25\n"
    "[Alarms]\nUnit=C\nHold=120\n"
    "Fridge.Lower=2\nFridge.Upper=8\nFridge.Hold=900\n"
    "Freezer A.Upper=-15\nFreezer A.Hysteresis=1\n"
    "1-1.3.OutsideMinutes=60\n";

TEST(AlarmSettings, EachThermometerHasItsOwnRuleUnderItsNameOrLocation)
{
    CycleSettings settings;
    settings.alarmLower = 15.5;
    settings.alarmUpper = 30.25;
    settings.alarms = ReadAlarmSettings(Ini(kThree));
    EXPECT_TRUE(settings.alarms.problems.empty());

    const AlarmRule fridge = settings.RuleFor({"fridge", "1-1.1", "HID Device 01"});  // names match in any case
    EXPECT_EQ(fridge.band.lower, 2.0);
    EXPECT_EQ(fridge.band.upper, 8.0);
    EXPECT_EQ(fridge.holdSeconds, 900);
    EXPECT_EQ(fridge.hysteresis, 0.5);

    const AlarmRule freezer = settings.RuleFor({"Freezer A", "1-1.2", "HID Device 02"});
    EXPECT_FALSE(freezer.band.lower.has_value());  // a side it does not set has no limit
    EXPECT_EQ(freezer.band.upper, -15.0);
    EXPECT_EQ(freezer.holdSeconds, 120);  // the section's own
    EXPECT_EQ(freezer.hysteresis, 1.0);

    // The room has no band of its own: the default band, with its decimals.
    const AlarmRule room = settings.RuleFor({"", "1-1.3", "HID Device 03"});
    EXPECT_EQ(room.band.lower, 15.5);
    EXPECT_EQ(room.band.upper, 30.25);
    EXPECT_EQ(room.outsideMinutesLimit, 60);
    EXPECT_EQ(room.reminderMinutes, 60);
    EXPECT_EQ(room.lostHoldSeconds, 60);
}

TEST(AlarmSettings, ALimitMeansTheSameTemperatureInEitherUnit)
{
    CycleSettings settings;
    settings.unitCelsius = false;  // shown in Fahrenheit: the section's limits stay in its own unit
    settings.alarms = ReadAlarmSettings(Ini("[Alarms]\nUnit=F\nFridge.Lower=35.6\nFridge.Upper=46.4\nHysteresis=0.9\n"));
    const AlarmRule fridge = settings.RuleFor({"Fridge"});
    EXPECT_NEAR(*fridge.band.lower, 2.0, 1e-9);
    EXPECT_NEAR(*fridge.band.upper, 8.0, 1e-9);
    EXPECT_NEAR(fridge.hysteresis, 0.5, 1e-9);
    settings.unitCelsius = true;
    EXPECT_NEAR(*settings.RuleFor({"Fridge"}).band.upper, 8.0, 1e-9);
}

TEST(AlarmSettings, BadEntriesAreRefusedWithTheEntryNamed)
{
    const CIniFile ini = Ini(
        "[ConfigInfo]\n[Alarms]\nUnit=K\nHold=1.5\nReminder=99999\nLostHold=-1\nLower=2\n"
        "Fridge.Upper=abc\nFridge.Uper=8\nFridge.Lower=2\nFridge.Hysteresis=0.25\n");
    const AlarmSettings alarms = ReadAlarmSettings(ini);
    const std::vector<std::string> expected{
        "[Alarms] Unit=K is neither C nor F; C used",
        "[Alarms] Hold=1.5 is not a whole number from 0 to 86400; the entry is not used",
        "[Alarms] Reminder=99999 is not a whole number from 0 to 10080; the entry is not used",
        "[Alarms] LostHold=-1 is not a whole number from 0 to 86400; the entry is not used",
        "unknown key Lower in [Alarms], ignored",
        "[Alarms] Fridge.Upper=abc is not a number from -500.00 to 2000.00; the entry is not used",
        "unknown key Fridge.Uper in [Alarms], ignored",
    };
    EXPECT_EQ(alarms.problems, expected);
    // The programs announce them with the other settings' notes.
    const std::vector<std::string> notes = SettingsNotes(ini);
    for (const std::string& line : expected)
        EXPECT_NE(std::find(notes.begin(), notes.end(), line), notes.end()) << line;
    // What was refused is not used; the rest is.
    const AlarmEntries* fridge = alarms.For({"Fridge"});
    ASSERT_NE(fridge, nullptr);
    EXPECT_FALSE(fridge->upper.has_value());
    EXPECT_EQ(fridge->lower->value, 2.0);
    EXPECT_EQ(fridge->hysteresis, 0.25);
    EXPECT_FALSE(alarms.defaults.holdSeconds.has_value());
}

TEST(AlarmSettings, ABandWrittenFromTheWindowReadsBack)
{
    CIniFile ini = Ini("[ConfigInfo]\nUnit=C\n");
    ASSERT_TRUE(WriteAlarmBand(ini, "Freezer A", std::nullopt, -15.5));
    EXPECT_EQ(ini.Text(), "[ConfigInfo]\nUnit=C\n[Alarms]\nUnit=C\nFreezer A.Lower=\nFreezer A.Upper=-15.50\n");
    CycleSettings settings;
    settings.alarms = ReadAlarmSettings(ini);
    const AlarmRule freezer = settings.RuleFor({"Freezer A"});
    EXPECT_FALSE(freezer.band.lower.has_value());
    EXPECT_EQ(freezer.band.upper, -15.5);
}

TEST(AlarmSettings, EveryKeyOfTheTableHasItsDefaultAndRange)
{
    EXPECT_EQ(DefaultAlarmNumber("Hysteresis"), 0.5);
    EXPECT_EQ(DefaultAlarmNumber("Hold"), 60);
    EXPECT_EQ(DefaultAlarmNumber("Reminder"), 60);
    EXPECT_EQ(DefaultAlarmNumber("OutsideMinutes"), 0);
    for (const AlarmSetting& setting : AlarmSettingsTable()) {
        SCOPED_TRACE(std::string(setting.key));
        EXPECT_EQ(FindAlarmSetting(setting.key), &setting);
        EXPECT_LE(setting.min, setting.max);
        EXPECT_TRUE(setting.plain || setting.own);
    }
}

TEST(ParseDecimal, TakesOnlyANumber)
{
    EXPECT_EQ(ParseDecimal("28.75"), 28.75);
    EXPECT_EQ(ParseDecimal(" -2 "), -2.0);
    EXPECT_EQ(ParseDecimal("+0.5"), 0.5);
    EXPECT_EQ(ParseDecimal(".5"), 0.5);
    EXPECT_FALSE(ParseDecimal("8C"));
    EXPECT_FALSE(ParseDecimal(""));
    EXPECT_FALSE(ParseDecimal("-"));
    EXPECT_FALSE(ParseDecimal("1e3"));
    EXPECT_FALSE(ParseDecimal("1.2.3"));
}

TEST(AlarmStates, AcknowledgementsAndSilencesOutliveARestart)
{
    test::TempDir dir;
    const auto file = dir / kAlarmStateFileName;
    AlarmStates states;
    states["Freezer A"].acknowledged = {{AlarmEventKind::OutsideBand, "alice"}, {AlarmEventKind::Lost, "bob"}};
    states["Fridge"].silencedUntil = 1767312000;
    states["Fridge"].silencedBy = "carol smith";
    std::string error;
    ASSERT_TRUE(SaveAlarmStates(file, states, &error)) << error;
    const AlarmStates read = LoadAlarmStates(file, &error);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("Freezer A").acknowledged, states["Freezer A"].acknowledged);
    EXPECT_EQ(read.at("Fridge").silencedUntil, 1767312000);
    EXPECT_EQ(read.at("Fridge").silencedBy, "carol smith");
    EXPECT_TRUE(LoadAlarmStates(dir / "none", &error).empty());
}

// The spells outside of the last day go into a section of their own: a file
// written before it existed loads as it did, and a spell that is not two
// numbers is left out.
TEST(AlarmStates, SpellsOutsideOutliveARestartAndAnOlderFileStillLoads)
{
    test::TempDir dir;
    const auto file = dir / kAlarmStateFileName;
    AlarmStates states;
    states["Fridge"].outside = {{1767308400, 1767309000}, {1767310000, 1767310090}};
    states["Freezer A"].silencedUntil = 1767312000;
    std::string error;
    ASSERT_TRUE(SaveAlarmStates(file, states, &error)) << error;
    EXPECT_NE(test::ReadBytes(file).find("[Outside]\nFridge=1767308400-1767309000 1767310000-1767310090\n"),
              std::string::npos)
        << test::ReadBytes(file);
    AlarmStates read = LoadAlarmStates(file, &error);
    EXPECT_EQ(read.at("Fridge").outside, states["Fridge"].outside);
    EXPECT_TRUE(read.at("Freezer A").outside.empty());

    test::WriteBytes(file, "[Acknowledged]\nFridge.outside_band=alice\n[Silenced]\nFridge=1767312000 bob\n");
    read = LoadAlarmStates(file, &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at("Fridge").acknowledged.size(), 1u);
    EXPECT_EQ(read.at("Fridge").silencedUntil, 1767312000);
    EXPECT_TRUE(read.at("Fridge").outside.empty());

    // A thermometer that flickered at its limit: a second outside in every
    // two for an hour, then a spell a minute later, keeps its seconds in two.
    states.clear();
    for (std::int64_t t = 0; t < 3600; t += 2)
        states["Rack"].outside.push_back({1767300000 + t, 1767300000 + t + 1});
    states["Rack"].outside.push_back({1767303659, 1767303700});
    ASSERT_TRUE(SaveAlarmStates(file, states, &error)) << error;
    EXPECT_EQ(LoadAlarmStates(file, &error).at("Rack").outside,
              (std::vector<OutsideSpell>{{1767303599 - 1800, 1767303599}, {1767303659, 1767303700}}));

    test::WriteBytes(file, "[Outside]\nFridge=abc 100-200 300-250 400- 500-600x 700-800\n");
    EXPECT_EQ(LoadAlarmStates(file, &error).at("Fridge").outside,
              (std::vector<OutsideSpell>{{100, 200}, {700, 800}}));
}

}  // namespace
