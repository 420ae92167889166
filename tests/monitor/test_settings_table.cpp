// SPDX-License-Identifier: GPL-3.0-or-later
// The table of [ConfigInfo]'s keys: the notes on unknown keys and numbers out
// of range, the values then used, and one default per key wherever it is read.
#include "Config.h"
#include "ReadingLog.h"
#include "SettingsTable.h"
#include "Thermometer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <stdexcept>

namespace hidvarnok {
namespace {

CIniFile Parsed(const std::string& text)
{
    CIniFile ini;
    ini.Parse(text);
    return ini;
}

struct NotesCase {
    const char* file;
    std::vector<std::string> notes;
};

class SettingsNotesTable : public ::testing::TestWithParam<NotesCase>
{
};

TEST_P(SettingsNotesTable, NameEachProblemOnce)
{
    EXPECT_EQ(SettingsNotes(Parsed(GetParam().file)), GetParam().notes) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsNotesTable,
    ::testing::Values(
        NotesCase{"[ConfigInfo]\nSaveDir=/srv/logs\n",
                  {"unknown key SaveDir, ignored; did you mean SaveFileDirectroy?"}},
        // The file's own spelling of the key is the one it knows.
        NotesCase{"[ConfigInfo]\nSaveFileDirectory=/srv/logs\n",
                  {"unknown key SaveFileDirectory, ignored; did you mean SaveFileDirectroy?"}},
        NotesCase{"[ConfigInfo]\nUnitt=F\n", {"unknown key Unitt, ignored; did you mean Unit?"}},
        NotesCase{"[ConfigInfo]\nm_receiveEmail=a@example.com\n",
                  {"unknown key m_receiveEmail, ignored; did you mean m_reciveEmail?"}},
        NotesCase{"[ConfigInfo]\nReadInt=10\n", {"unknown key ReadInt, ignored; did you mean ReadInterval?"}},
        NotesCase{"[ConfigInfo]\nMqttPass=secret\n",
                  {"unknown key MqttPass, ignored; did you mean m_mqttPasswordFile?"}},
        // Two keys it could abbreviate, none near enough: no guess.
        NotesCase{"[ConfigInfo]\nm_password=hunter2\n", {"unknown key m_password, ignored"}},
        NotesCase{"[ConfigInfo]\nColour=red\n", {"unknown key Colour, ignored"}},
        NotesCase{"[ConfigInfo]\nsavedir=/srv/logs\n", {"unknown key savedir, ignored"}},
        // Known keys in any case, and values in range, are no problem.
        NotesCase{"[ConfigInfo]\nUNIT=F\nsavefiledirectroy=/srv\nm_smtpplainlogin=1\nmqtttopic=lab\n", {}},
        NotesCase{"[ConfigInfo]\nReadInterval=1\nSaveInterval=3600\nEmailInterval=0\nSaveItems=0\n", {}},
        NotesCase{"[ConfigInfo]\nSaveItems=99999999999\nm_AUpper=-40.50\nm_ALower=-50.25\n", {}},
        NotesCase{"[ConfigInfo]\nReadInterval=0\n", {"ReadInterval=0 is out of range 1 to 3600; 1 used"}},
        NotesCase{"[ConfigInfo]\nreadinterval=-5\n", {"readinterval=-5 is out of range 1 to 3600; 1 used"}},
        NotesCase{"[ConfigInfo]\nSaveInterval=abc\n", {"SaveInterval=abc is not a number; 5 used"}},
        NotesCase{"[ConfigInfo]\nReadInterval=7200\n", {"ReadInterval=7200 is out of range 1 to 3600; 3600 used"}},
        NotesCase{"[ConfigInfo]\nEmailInterval=-1\n", {"EmailInterval=-1 is out of range 0 to 3600; 0 used"}},
        NotesCase{"[ConfigInfo]\nSaveItems=-7\n", {"SaveItems=-7 is out of range 0 to 2147483647; 0 used"}},
        // Only [ConfigInfo] is looked at; a key given twice is named once, with the one that wins.
        NotesCase{"[Other]\nSaveDir=/srv\nReadInterval=0\n[Thermometers]\n1-2=Freezer\n[ConfigInfo]\nUnit=C\n", {}},
        NotesCase{"[ConfigInfo]\nColour=red\nReadInterval=0\ncolour=blue\nReadInterval=5\nSaveDir=/srv\n",
                  {"unknown key Colour, ignored", "ReadInterval=0 is out of range 1 to 3600; 1 used",
                   "unknown key SaveDir, ignored; did you mean SaveFileDirectroy?",
                   "Colour is given 2 times; the first is used", "ReadInterval is given 2 times; the first is used"}}));

// What a user writes for a value that the program would otherwise take as
// something else: the value used, and the note that says so.
struct ValueCase {
    const char* key;
    const char* value;
    const char* used;  // as the key's reader gives it
    std::vector<std::string> notes;
};

std::string UsedValue(const CIniFile& ini, const std::string& key)
{
    if (key == "Unit")
        return SettingCelsius(ini) ? "C" : "F";
    if (FindSetting(key)->range)
        return std::to_string(SettingNumber(ini, key));
    return SettingText(ini, key, "<computed>");
}

class SettingValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(SettingValues, UseWhatWasMeantOrNameTheRefusal)
{
    const ValueCase& c = GetParam();
    const CIniFile ini = Parsed(std::string("[ConfigInfo]\n") + c.key + "=" + c.value + "\n");
    EXPECT_EQ(UsedValue(ini, c.key), c.used) << c.key << "=" << c.value;
    EXPECT_EQ(SettingsNotes(ini), c.notes) << c.key << "=" << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Unit, SettingValues,
    ::testing::Values(ValueCase{"Unit", "C", "C", {}}, ValueCase{"Unit", "c", "C", {}},
                      ValueCase{"Unit", "celsius", "C", {}}, ValueCase{"Unit", "\xC2\xB0" "C", "C", {}},
                      ValueCase{"Unit", "\xE2\x84\x83", "C", {}}, ValueCase{"Unit", "f", "F", {}},
                      ValueCase{"Unit", "Fahrenheit", "F", {}}, ValueCase{"Unit", "\xC2\xB0" "f", "F", {}},
                      ValueCase{"Unit", "K", "C", {"Unit=K is neither C nor F; C used"}},
                      ValueCase{"Unit", "", "C", {"Unit= is neither C nor F; C used"}},
                      ValueCase{"Unit", "Cels", "C", {"Unit=Cels is neither C nor F; C used"}}));

INSTANTIATE_TEST_SUITE_P(
    Intervals, SettingValues,
    ::testing::Values(
        ValueCase{"ReadInterval", "1m", "60", {}}, ValueCase{"ReadInterval", "5s", "5", {}},
        ValueCase{"ReadInterval", "5 sec", "5", {}}, ValueCase{"ReadInterval", "2 MIN", "120", {}},
        ValueCase{"ReadInterval", "1h", "3600", {}}, ValueCase{"ReadInterval", "12 seconds", "12", {}},
        ValueCase{"ReadInterval", "2.9", "3", {"ReadInterval=2.9 is rounded to 3"}},
        ValueCase{"ReadInterval", "2.5s", "3", {"ReadInterval=2.5s is rounded to 3"}},
        ValueCase{"ReadInterval", "ten", "5", {"ReadInterval=ten is not a number; 5 used"}},
        ValueCase{"ReadInterval", "5x", "5", {"ReadInterval=5x: x is no unit (s, min or h); 5 used"}},
        ValueCase{"ReadInterval", "5 ms", "5", {"ReadInterval=5 ms: ms is no unit (s, min or h); 5 used"}},
        ValueCase{"ReadInterval", "2h", "3600", {"ReadInterval=2h is out of range 1 to 3600; 3600 used"}},
        ValueCase{"SaveInterval", "0.2", "1", {"SaveInterval=0.2 is out of range 1 to 3600; 1 used"}},
        ValueCase{"EmailInterval", "1h", "60", {}}, ValueCase{"EmailInterval", "120s", "2", {}},
        ValueCase{"EmailInterval", "90s", "2", {"EmailInterval=90s is rounded to 2"}},
        ValueCase{"EmailInterval", "ten", "1", {"EmailInterval=ten is not a number; 1 used"}}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, SettingValues,
    ::testing::Values(ValueCase{"SaveItems", "5000.9", "5000", {}},  // a decimal, as the program writes the limits
                      ValueCase{"SaveItems", "ten", "10000", {"SaveItems=ten is not a number; 10000 used"}},
                      ValueCase{"SaveItems", "50rows", "10000", {"SaveItems=50rows is not a number; 10000 used"}},
                      ValueCase{"m_AUpper", "37.50", "37", {}},
                      ValueCase{"m_AUpper", "hot", "50", {"m_AUpper=hot is not a number; 50 used"}}));

INSTANTIATE_TEST_SUITE_P(
    Choices, SettingValues,
    ::testing::Values(ValueCase{"JournalReadings", "changes", "changes", {}},
                      ValueCase{"JournalReadings", "every", "all",
                                {"JournalReadings=every is not one of all, changes; all used"}}));

// A control character refuses the value that holds it, and no other; the
// note never shows the value, which may be secret.
INSTANTIATE_TEST_SUITE_P(
    Control, SettingValues,
    ::testing::Values(ValueCase{"m_smtp", "mail\x7F.example.com", "", {"m_smtp holds a control character; refused, its default used"}},
                      ValueCase{"ReadInterval", "1\x1B" "0", "5",
                                {"ReadInterval holds a control character; refused, its default used"}},
                      ValueCase{"SaveFileDirectroy", "/srv/\x01logs", "<computed>",
                                {"SaveFileDirectroy holds a control character; refused, its default used"}}));

TEST(SettingsNotes, ALowerLimitAboveTheUpperIsRefusedWithBothNamed)
{
    const struct {
        const char* file;
        AlarmBand band;
        std::vector<std::string> notes;
    } cases[] = {
        {"m_ALower=-15.00\nm_AUpper=-25.00\n", {0, 50},
         {"m_ALower=-15.00 is above m_AUpper=-25.00; both refused, the band 0 to 50 used"}},
        {"m_ALower=60\n", {0, 50}, {"m_ALower=60 is above m_AUpper (default 50); both refused, the band 0 to 50 used"}},
        {"m_ALower=-25\nm_AUpper=-15\n", {-25, -15}, {}},
        {"m_ALower=5\nm_AUpper=5\n", {5, 5}, {}},
    };
    for (const auto& c : cases) {
        const CIniFile ini = Parsed(std::string("[ConfigInfo]\n") + c.file);
        const AlarmBand band = SettingAlarmBand(ini);
        EXPECT_EQ(band.lower, c.band.lower) << c.file;
        EXPECT_EQ(band.upper, c.band.upper) << c.file;
        EXPECT_EQ(SettingsNotes(ini), c.notes) << c.file;
    }
}

TEST(SettingsNotes, AControlCharacterRefusesItsValueAndNoOther)
{
    const CIniFile ini = Parsed("[ConfigInfo]\nm_smtp=smtp\x7F\nReadInterval=10\nWebListen=:8080\n"
                                "[Thermometers]\n1-1.2=Freezer\x7F\n");
    EXPECT_TRUE(ini.IsText());
    EXPECT_EQ(SettingText(ini, "m_smtp"), "");
    EXPECT_EQ(SettingNumber(ini, "ReadInterval"), 10);
    EXPECT_EQ(SettingText(ini, "WebListen"), ":8080");
}

TEST(SettingsNotes, NeverHoldAValueOfAnUnknownKey)
{
    for (const std::string& note : SettingsNotes(Parsed("[ConfigInfo]\nm_password=hunter2\nMqttPass=hunter2\n")))
        EXPECT_EQ(note.find("hunter2"), std::string::npos) << note;
}

TEST(SettingsNotes, NameALongUnknownKeyWithoutAGuess)
{
    const std::string key(5000, 'x');
    EXPECT_EQ(SettingsNotes(Parsed("[ConfigInfo]\n" + key + "=1\n")),
              std::vector<std::string>{"unknown key " + key + ", ignored"});
}

// The value a note says is used is the one the configuration takes.
TEST(SettingsRanges, OutOfRangeNumbersAreUsedAtTheNearerBound)
{
    Config config;
    ReadConfig(Parsed("[ConfigInfo]\nReadInterval=0\nSaveInterval=99999\nEmailInterval=-3\nSaveItems=-7\n"), config);
    EXPECT_EQ(config.m_readInterval, 1);
    EXPECT_EQ(config.m_saveInterval, 3600);
    EXPECT_EQ(config.m_emailInterval, 0);
    EXPECT_EQ(config.m_saveItems, 0);
}

// Everything the window can put into its lists and boxes stays as it is.
TEST(SettingsRanges, HoldEveryValueTheWindowWrites)
{
    const std::pair<const char*, SettingRange> written[] = {
        {"ReadInterval", {1, 3600}}, {"SaveInterval", {1, 3600}}, {"EmailInterval", {0, 3600}},
        {"SaveItems", {1, 65535}}, {"SaveItems", {50000, 50000}},
    };
    for (const auto& [key, values] : written) {
        const SettingRange& range = *FindSetting(key)->range;
        EXPECT_LE(range.min, values.min) << key;
        EXPECT_GE(range.max, values.max) << key;
    }
}

TEST(SettingsTable, KeysAreDistinctAndDefaultsLieInTheirRanges)
{
    const std::set<std::string> owners = {"engine", "log", "email", "metrics", "mqtt",
                                          "web", "alerts", "heartbeat", "history", "window", "service"};
    std::set<std::string> lowered;
    for (const Setting& setting : AllSettings()) {
        std::string key(setting.key);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lowered.insert(key).second) << setting.key;
        EXPECT_EQ(owners.count(std::string(setting.owner)), 1u) << setting.key;
        EXPECT_EQ(FindSetting(key), &setting);
        if (setting.range && setting.def) {
            EXPECT_GE(DefaultNumber(setting.key), setting.range->min) << setting.key;
            EXPECT_LE(DefaultNumber(setting.key), setting.range->max) << setting.key;
        }
    }
}

TEST(SettingsTable, KeysOutsideTheTableAreRefusedToTheProgram)
{
    const CIniFile ini = Parsed("[ConfigInfo]\nSaveDir=/srv\n");
    EXPECT_THROW(SettingText(ini, "SaveDir"), std::logic_error);
    EXPECT_THROW(SettingNumber(ini, "Unit"), std::logic_error);  // no number
    CIniFile written;
    EXPECT_THROW(SetSetting(written, "SaveDir", "/srv"), std::logic_error);
}

TEST(SettingsTable, TextIsTheFilesValueOrTheDefault)
{
    const CIniFile ini = Parsed("[ConfigInfo]\nmqtttopic=lab/freezers\n");
    EXPECT_EQ(SettingText(ini, "MqttTopic", "hidvarnok/host"), "lab/freezers");
    EXPECT_EQ(SettingText(ini, "SaveFileDirectroy", "/home/tester/HIDVarnok/"), "/home/tester/HIDVarnok/");
    EXPECT_EQ(SettingText(ini, "m_subjectPrefix"), "HidVarnok");
    EXPECT_EQ(SettingText(ini, "notify"), "1");
}

// A new line spells the key as the table does; an existing one keeps its own.
TEST(SettingsTable, SetSettingSpellsANewKeyAsTheTable)
{
    CIniFile ini = Parsed("[ConfigInfo]\nunit=C\n");
    ASSERT_TRUE(SetSetting(ini, "UNIT", "F"));
    ASSERT_TRUE(SetSetting(ini, "savefiledirectroy", "/srv"));
    EXPECT_EQ(ini.Text(), "[ConfigInfo]\nunit=F\nSaveFileDirectroy=/srv\n");
}

// Each key the configuration writes, read from a file without it, is the
// table's default (numbers by value: "50" is written "50.00").
TEST(SettingsDefaults, ReadConfigTakesTheTablesDefaultOfEveryKey)
{
    Config config;
    ReadConfig(CIniFile(), config);
    CIniFile written;
    ASSERT_TRUE(WriteConfig(written, config));
    const auto keys = written.Keys(kConfigSection);
    EXPECT_EQ(keys.size(), 16u);
    for (const auto& [key, value] : keys) {
        const Setting* setting = FindSetting(key);
        ASSERT_NE(setting, nullptr) << key;
        EXPECT_EQ(setting->key, key) << "spelt as the table spells it";
        if (!setting->def)
            EXPECT_EQ(value, DefaultSaveDirectory()) << key;
        else if (setting->range)
            EXPECT_EQ(LeadingInt(value), DefaultNumber(key)) << key;
        else
            EXPECT_EQ(value, *setting->def) << key;
    }
}

TEST(SettingsDefaults, ANewConfigHoldsWhatAnEmptyFileReadsAs)
{
    Config read;
    ReadConfig(CIniFile(), read);
    read.m_curveInner = false;  // the box alone starts unticked
    CIniFile fromRead;
    CIniFile fromNew;
    ASSERT_TRUE(WriteConfig(fromRead, read));
    ASSERT_TRUE(WriteConfig(fromNew, Config()));
    EXPECT_EQ(fromNew.Text(), fromRead.Text());
    EXPECT_EQ(Config().m_smtpPlainLogin, read.m_smtpPlainLogin);
}

TEST(SettingsDefaults, WrittenConfigReadsBackTheSame)
{
    Config config;
    config.m_unitCelsius = false;
    config.m_readInterval = 60;
    config.m_saveDir = "/srv/logs/";
    config.m_saveItems = 20000;
    config.m_saveInterval = 7;
    config.m_smtp = "smtp.example.com:587";
    config.m_email = "thermo@example.com";
    config.m_userName = "thermo";
    config.m_reciveEmail = "a@example.com; b@example.com";
    config.m_subjectPrefix = " Lab ";
    config.m_emailInterval = 0;
    config.m_periodic = true;
    config.m_upper = 37.0;
    config.m_lower = -20.0;
    config.m_curveInner = true;
    CIniFile written;
    ASSERT_TRUE(WriteConfig(written, config));
    Config back;
    ReadConfig(written, back);
    CIniFile again;
    ASSERT_TRUE(WriteConfig(again, back));
    EXPECT_EQ(again.Text(), written.Text());
    EXPECT_TRUE(SettingsNotes(written).empty());
}

// The rows per log file before any file is read: one default, the table's.
TEST(SettingsDefaults, SaveItemsIsTheSameEverywhere)
{
    const int rows = DefaultNumber("SaveItems");
    EXPECT_EQ(rows, 10000);
    EXPECT_EQ(Config().m_saveItems, rows);
    EXPECT_EQ(CycleSettings().saveItems, rows);
    EXPECT_EQ(CReadingLog().m_saveItems, rows);
}

}  // namespace
}  // namespace hidvarnok
