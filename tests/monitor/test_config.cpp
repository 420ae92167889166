// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "Config.ini": defaults, load conversions, save formats,
// key order of a new file, and what an existing file keeps.
#include "Config.h"

#include "temp_dir.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace hidvarnok {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The build supplies this macro with the folder of the sample files. Tests copy a sample out of it
// before they load or save, because a save writes into the file it is given.
const std::filesystem::path kFixtures = HIDVARNOK_FIXTURES;

// Gives each test a directory of its own, since GoogleTest builds a new fixture object for every
// test. Config.ini is therefore absent until the test writes or copies one, and no test sees what
// another has saved.
class ConfigTest : public ::testing::Test
{
protected:
    // The default log directory is built from HOME, so the expected "/home/tester/HIDVarnok/"
    // holds only with this value. The last argument 1 replaces a HOME that is already set;
    // DefaultSaveDirectory below leaves it unset, and this puts it back for any later test of the
    // fixture.
    void SetUp() override { ::setenv("HOME", "/home/tester", 1); }
    TempDir m_dir;
    // Only builds the path; nothing is created by asking for it.
    std::filesystem::path File() const { return m_dir / "Config.ini"; }
};

// A missing file is no failure: the load returns true, leaves the error text empty and fills in
// each default. The defaults come from the load and not only from a new Config, whose curve box
// starts unticked and ends up ticked here.
TEST_F(ConfigTest, MissingFileGivesTheDefaults)
{
    Config config;
    std::string error;
    EXPECT_TRUE(LoadConfig(File(), config, &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(config.m_unitCelsius);
    EXPECT_EQ(config.m_readInterval, 5);
    EXPECT_EQ(config.m_saveDir, "/home/tester/HIDVarnok/");
    EXPECT_EQ(config.m_saveItems, 10000);
    EXPECT_EQ(config.m_saveInterval, 5);
    EXPECT_EQ(config.m_smtp, "");
    EXPECT_EQ(config.m_email, "");
    EXPECT_EQ(config.m_userName, "");
    EXPECT_EQ(config.m_reciveEmail, "");
    EXPECT_EQ(config.m_subjectPrefix, "HidVarnok");
    EXPECT_EQ(config.m_emailInterval, 1);
    EXPECT_FALSE(config.m_sending);
    EXPECT_FALSE(config.m_periodic);
    EXPECT_EQ(config.m_upper, 50.0);
    EXPECT_EQ(config.m_lower, 0.0);
    EXPECT_TRUE(config.m_curveInner);  // a missing "CurveInner" counts as "1"
    EXPECT_FALSE(std::filesystem::exists(File())) << "loading creates nothing";
}

// Compares the whole file byte for byte, so the order, the odd spelling of some keys and the
// number formats are all fixed: limits carry two decimals, switches are 0 or 1. Existing files use
// these spellings, so correcting one would lose the stored value. m_smtpPlainLogin is not among
// the keys a new file gets.
TEST_F(ConfigTest, NewFileListsTheSixteenKeysInOrder)
{
    Config config;
    // Loading from the missing file first is what brings in the defaults. A Config saved straight
    // away would still have the curve's box unticked, and the last line would not be CurveInner=1.
    ASSERT_TRUE(LoadConfig(File(), config));
    std::string error;
    ASSERT_TRUE(SaveConfig(File(), config, &error)) << error;
    EXPECT_EQ(ReadBytes(File()),
              "[ConfigInfo]\n"
              "Unit=C\n"
              "ReadInterval=5\n"
              "SaveFileDirectroy=/home/tester/HIDVarnok/\n"
              "SaveItems=10000\n"
              "SaveInterval=5\n"
              "m_smtp=\n"
              "m_email=\n"
              "m_userName=\n"
              "m_reciveEmail=\n"
              "m_subjectPrefix=HidVarnok\n"
              "EmailInterval=1\n"
              "mode=0\n"
              "sendMode=0\n"
              "m_AUpper=50.00\n"
              "m_ALower=0.00\n"
              "CurveInner=1\n");
}

// Login without TLS only where the file says exactly 1; a file without the key
// (every file written before it existed) means no.
TEST_F(ConfigTest, PlainLoginOnlyWhenTheFileAllowsIt)
{
    // The first row leaves the key out. The last shows that key names match in any case and that
    // blanks around the equals sign do not count.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"m_smtpPlainLogin=1\n", true}, {"m_smtpPlainLogin=0\n", false},
        {"m_smtpPlainLogin=yes\n", false}, {"M_SMTPPLAINLOGIN = 1\n", true},
    };
    for (const auto& [line, allowed] : cases) {
        WriteBytes(File(), std::string("[ConfigInfo]\n") + line);
        // A new Config for each row, so that an allowed login from one row cannot carry over into
        // the next.
        Config config;
        ASSERT_TRUE(LoadConfig(File(), config));
        EXPECT_EQ(config.m_smtpPlainLogin, allowed) << line;
    }
}

// A stored value, and the value the same key holds after a load and a save.
struct ConversionCase {
    // The key is used twice: to write the one line of the test file and to look up the result
    // after the save.
    const char* key;
    const char* stored;
    const char* savedBack;
};

// Takes the directory and HOME from ConfigTest and adds only the parameter. TestWithParam would
// not do here, as it brings a second ::testing::Test base besides the one of ConfigTest.
class ConfigConversion : public ConfigTest, public ::testing::WithParamInterface<ConversionCase>
{
};

// The file holds just the one key, so every other setting is at its default while the row is
// converted. That decides the row with m_AUpper=-2.75: it is held against the default lower limit
// 0, lies below it, and the band falls back to 50.00.
TEST_P(ConfigConversion, LoadThenSave)
{
    const ConversionCase& c = GetParam();
    WriteBytes(File(), std::string("[ConfigInfo]\n") + c.key + "=" + c.stored + "\n");
    Config config;  // the curve's box starts unticked
    ASSERT_TRUE(LoadConfig(File(), config));
    ASSERT_TRUE(SaveConfig(File(), config));
    // The result is read as plain ini text and not through LoadConfig, which would convert it
    // again and hide what the save wrote.
    CIniFile saved;
    ASSERT_TRUE(saved.Load(File()));
    // The fallback "<missing>" tells an absent key from an empty value; the row with the empty
    // m_subjectPrefix expects the key to be there with nothing after it.
    EXPECT_EQ(saved.GetString(kConfigSection, c.key, "<missing>"), c.savedBack)
        << c.key << "=" << c.stored;
}

// Intervals may carry a unit and are turned into the key's own: ReadInterval counts seconds, so
// "1.5 min" gives 90; EmailInterval counts minutes, so "2h" gives 120 and "90s", one and a half
// minutes, rounds to 2. SaveItems is cut instead, 5000.9 to 5000, and stops at 2147483647. The
// degree sign is a literal of its own because C and F are hex digits and would be read as part of
// the escape before them.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigConversion,
    ::testing::Values(
        ConversionCase{"Unit", "C", "C"},
        ConversionCase{"Unit", "c", "C"},            // either letter in any case, or the words
        ConversionCase{"Unit", "F", "F"},
        ConversionCase{"Unit", "f", "F"},
        ConversionCase{"Unit", "Celsius", "C"},
        ConversionCase{"Unit", "\xC2\xB0" "C", "C"},
        ConversionCase{"Unit", "FAHRENHEIT", "F"},
        ConversionCase{"Unit", "\xC2\xB0" "F", "F"},
        ConversionCase{"Unit", "K", "C"},            // anything else: the default, named by SettingsNotes
        ConversionCase{"Unit", "  C  ", "C"},        // blanks around a value do not count
        ConversionCase{"ReadInterval", "12", "12"},
        ConversionCase{"ReadInterval", " 12 seconds", "12"},
        ConversionCase{"ReadInterval", "abc", "5"},  // no number: the default
        ConversionCase{"ReadInterval", "-3", "1"},   // 0 and less tick like 1: its range starts there
        ConversionCase{"ReadInterval", "1m", "60"},
        ConversionCase{"ReadInterval", "1.5 min", "90"},
        ConversionCase{"ReadInterval", "2.9", "3"},
        ConversionCase{"ReadInterval", "5x", "5"},
        ConversionCase{"SaveInterval", "1h", "3600"},
        ConversionCase{"EmailInterval", "2h", "120"},
        ConversionCase{"EmailInterval", "90s", "2"},
        ConversionCase{"SaveFileDirectroy", "D:\\logs", "D:\\logs"},  // taken as it is
        ConversionCase{"SaveFileDirectroy", "relative/logs", "relative/logs"},
        ConversionCase{"SaveItems", "5000.9", "5000"},
        ConversionCase{"SaveItems", "99999999999", "2147483647"},
        ConversionCase{"SaveInterval", "+60", "60"},
        ConversionCase{"m_smtp", " smtp.example.com:587 ", "smtp.example.com:587"},
        ConversionCase{"m_reciveEmail", "a@example.com;b@example.com", "a@example.com;b@example.com"},
        ConversionCase{"m_subjectPrefix", "", ""},
        ConversionCase{"EmailInterval", "30", "30"},
        ConversionCase{"mode", "1", "0"},            // sending is always off after a load
        ConversionCase{"sendMode", "0", "0"},
        ConversionCase{"sendMode", "1", "1"},
        ConversionCase{"sendMode", "2", "1"},        // anything but "0" is periodic
        ConversionCase{"sendMode", "00", "1"},
        ConversionCase{"sendMode", "", "1"},
        ConversionCase{"m_AUpper", "37.50", "37.50"},  // limits keep the decimals the file writes
        ConversionCase{"m_ALower", "-2.75", "-2.75"},
        ConversionCase{"m_ALower", "-0.5", "-0.50"},
        ConversionCase{"m_AUpper", "-2.75", "50.00"},  // below the lower limit 0: the default band
        ConversionCase{"m_ALower", "abc", "0.00"},
        ConversionCase{"m_ALower", "-10", "-10.00"},
        ConversionCase{"CurveInner", "1", "1"},
        ConversionCase{"CurveInner", "0", "0"},      // left unticked
        ConversionCase{"CurveInner", "yes", "0"},
        ConversionCase{"CurveInner", " 1 ", "1"}));

// Looks at the fields themselves, where the table above sees only the saved text. Both limits are
// set together, as a band is checked as a pair: -2.75 is below 37.50, so both are taken with their
// decimals.
TEST_F(ConfigTest, LoadConversionsReachTheFields)
{
    WriteBytes(File(), "[ConfigInfo]\nUnit=f\nm_AUpper=37.50\nm_ALower=-2.75\nmode=1\nsendMode=1\n");
    Config config;
    // Set beforehand so that the false expected below proves the load clears it; a new Config
    // might have been off anyway.
    config.m_sending = true;
    ASSERT_TRUE(LoadConfig(File(), config));
    EXPECT_FALSE(config.m_unitCelsius);
    EXPECT_EQ(config.m_upper, 37.5);
    EXPECT_EQ(config.m_lower, -2.75);
    EXPECT_FALSE(config.m_sending);
    EXPECT_TRUE(config.m_periodic);
}

// Only the value 1 changes the box, by ticking it; with 0 the field keeps what the caller had. The
// result of a load therefore depends on the Config passed in, and a caller that reuses one must
// not expect 0 to untick it.
TEST_F(ConfigTest, CurveInnerOtherThanOneLeavesTheBoxAsItWas)
{
    WriteBytes(File(), "[ConfigInfo]\nCurveInner=0\n");
    Config ticked;
    ticked.m_curveInner = true;
    ASSERT_TRUE(LoadConfig(File(), ticked));
    EXPECT_TRUE(ticked.m_curveInner);  // a load never unticks

    Config unticked;
    ASSERT_TRUE(LoadConfig(File(), unticked));
    EXPECT_FALSE(unticked.m_curveInner);

    WriteBytes(File(), "[ConfigInfo]\nCurveInner=1\n");
    // The same object again: it was unticked by the load before, so the tick can only come from
    // the file's 1.
    ASSERT_TRUE(LoadConfig(File(), unticked));
    EXPECT_TRUE(unticked.m_curveInner);
}

// The stored mode reports what was on at the save but does not switch sending on again. A load
// followed by a save thus turns mode=1 into 0 unless sending was switched on in between.
TEST_F(ConfigTest, SendingSwitchedOnAfterTheLoadIsSavedAsOne)
{
    WriteBytes(File(), "[ConfigInfo]\nmode=1\n");
    Config config;
    ASSERT_TRUE(LoadConfig(File(), config));
    EXPECT_FALSE(config.m_sending);
    config.m_sending = true;
    ASSERT_TRUE(SaveConfig(File(), config));
    CIniFile saved;
    ASSERT_TRUE(saved.Load(File()));
    EXPECT_EQ(saved.GetString(kConfigSection, "mode", ""), "1");
}

// Runs a complete file of the other platform through a load and a save. The path D:\logs stays as
// written, with no translation to a local one, and the expected bytes lie in a second sample
// beside the first.
TEST_F(ConfigTest, FileOfTheWindowsProgramLoadsAndIsSavedInItsOwnStyle)
{
    std::filesystem::copy_file(kFixtures / "windows_config.ini", File());
    Config config;
    ASSERT_TRUE(LoadConfig(File(), config));
    EXPECT_FALSE(config.m_unitCelsius);
    EXPECT_EQ(config.m_readInterval, 10);
    EXPECT_EQ(config.m_saveDir, "D:\\logs");
    EXPECT_EQ(config.m_saveItems, 5000);
    EXPECT_EQ(config.m_saveInterval, 60);
    EXPECT_EQ(config.m_smtp, "smtp.example.com");
    EXPECT_EQ(config.m_email, "thermo@example.com");
    EXPECT_EQ(config.m_userName, "thermo");
    EXPECT_EQ(config.m_reciveEmail, "ops@example.com;lab@example.com");
    EXPECT_EQ(config.m_subjectPrefix, "HidVarnok");
    EXPECT_EQ(config.m_emailInterval, 30);
    EXPECT_FALSE(config.m_sending);
    EXPECT_TRUE(config.m_periodic);
    EXPECT_EQ(config.m_upper, 37.5);
    EXPECT_EQ(config.m_lower, -2.75);
    EXPECT_FALSE(config.m_curveInner);

    std::string error;
    ASSERT_TRUE(SaveConfig(File(), config, &error)) << error;
    EXPECT_EQ(ReadBytes(File()), ReadBytes(kFixtures / "windows_config.saved.ini"));
}

// A save edits the text in place. A known key that is already there changes on its own line, the
// missing ones follow at the end of the section in the order of a new file, and keys that Config
// has no field for, such as m_passwordFile, stay where they were.
TEST_F(ConfigTest, SaveKeepsOtherSectionsKeysAndComments)
{
    WriteBytes(File(),
               "; written by hand\n"
               "[Window]\n"
               "WindowPos=10,20\n"
               "[ConfigInfo]\n"
               "; the unit\n"
               "Unit=F\n"
               "m_passwordFile=/home/tester/.hidvarnok-password\n");
    Config config;
    ASSERT_TRUE(LoadConfig(File(), config));
    // Changing the unit makes the save rewrite an existing line, from F to C, which shows that the
    // comment above it survives.
    config.m_unitCelsius = true;
    ASSERT_TRUE(SaveConfig(File(), config));
    EXPECT_EQ(ReadBytes(File()),
              "; written by hand\n"
              "[Window]\n"
              "WindowPos=10,20\n"
              "[ConfigInfo]\n"
              "; the unit\n"
              "Unit=C\n"
              "m_passwordFile=/home/tester/.hidvarnok-password\n"
              "ReadInterval=5\n"
              "SaveFileDirectroy=/home/tester/HIDVarnok/\n"
              "SaveItems=10000\n"
              "SaveInterval=5\n"
              "m_smtp=\n"
              "m_email=\n"
              "m_userName=\n"
              "m_reciveEmail=\n"
              "m_subjectPrefix=HidVarnok\n"
              "EmailInterval=1\n"
              "mode=0\n"
              "sendMode=0\n"
              "m_AUpper=50.00\n"
              "m_ALower=0.00\n"
              "CurveInner=1\n");
}

// ReadConfig and WriteConfig work on an ini object the caller holds, so a program can set keys of
// its own on the same object and save everything in one write. Separate ini objects would each
// save their own copy of the text, and the later save would undo the earlier.
TEST_F(ConfigTest, FurtherKeysGoThroughTheSameIniObject)
{
    WriteBytes(File(), "[ConfigInfo]\nMetricsFile=/tmp/metrics.prom\nUnit=F\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(File()));
    Config config;
    ReadConfig(ini, config);
    EXPECT_FALSE(config.m_unitCelsius);
    EXPECT_EQ(ini.GetString(kConfigSection, "MetricsFile", ""), "/tmp/metrics.prom");

    ASSERT_TRUE(WriteConfig(ini, config));
    ASSERT_TRUE(ini.SetString(kConfigSection, "MetricsFile", "/var/lib/hidvarnok.prom"));
    ASSERT_TRUE(ini.SetString(kConfigSection, "Notify", "1"));
    ASSERT_TRUE(ini.Save(File()));

    CIniFile saved;
    ASSERT_TRUE(saved.Load(File()));
    EXPECT_EQ(saved.GetString(kConfigSection, "MetricsFile", ""), "/var/lib/hidvarnok.prom");
    EXPECT_EQ(saved.GetString(kConfigSection, "Notify", ""), "1");
    EXPECT_EQ(saved.GetString(kConfigSection, "Unit", ""), "F");
    EXPECT_EQ(saved.GetString(kConfigSection, "CurveInner", ""), "1");
}

// A false result does not mean that nothing was saved. The value with the line break is refused
// and its key keeps the old text, while the other settings still reach the file: ReadInterval is 7
// afterwards.
TEST_F(ConfigTest, TextWithALineBreakIsNotWrittenTheRestIs)
{
    WriteBytes(File(), "[ConfigInfo]\nm_smtp=old.example.com\n");
    Config config;
    ASSERT_TRUE(LoadConfig(File(), config));
    // Written as it stands, the part after the break would become a line of its own in the file.
    config.m_smtp = "new.example.com\nRCPT TO:<x@example.com>";
    config.m_readInterval = 7;
    std::string error;
    EXPECT_FALSE(SaveConfig(File(), config, &error));
    EXPECT_EQ(error, "set [ConfigInfo] m_smtp: the value holds a line break");
    CIniFile saved;
    ASSERT_TRUE(saved.Load(File()));
    EXPECT_EQ(saved.GetString(kConfigSection, "m_smtp", ""), "old.example.com");
    EXPECT_EQ(saved.GetString(kConfigSection, "ReadInterval", ""), "7");
    // Searches the raw bytes, as the ini reader would not show a stray line that belongs to no
    // key.
    EXPECT_EQ(ReadBytes(File()).find("RCPT"), std::string::npos);
}

// A directory in the file's place makes reading fail for every user, root included, which taking
// away permissions would not. The load returns false but still fills in the defaults.
TEST_F(ConfigTest, UnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    std::filesystem::create_directories(File() / "inside");
    Config config;
    // A value that is not the default, so that the 5 below shows the failed load replaced it.
    config.m_readInterval = 42;
    std::string error;
    EXPECT_FALSE(LoadConfig(File(), config, &error));
    EXPECT_EQ(error, "read " + File().string() + ": Is a directory");
    EXPECT_EQ(config.m_readInterval, 5);
    EXPECT_FALSE(SaveConfig(File(), config, &error));
    EXPECT_TRUE(std::filesystem::is_directory(File() / "inside"));
}

// Files that give the defaults although they were read: why, and whether
// a save may go into them.
struct DefaultsCase {
    // Name of a sample in the "hostile" folder.
    const char* fixture;
    const char* why;  // after the file's path; empty: the file's settings are taken
    bool saved;       // whether SaveConfig writes into it
};

class ConfigDefaults : public ConfigTest, public ::testing::WithParamInterface<DefaultsCase>
{
};

// Loading the ini succeeds for each of these files; whether its settings can be taken is a
// separate question that WhyDefaults answers, with an empty text for yes. SaveConfig refuses a
// file that is not text and leaves its bytes alone, but writes into one that only lacks the
// section.
TEST_P(ConfigDefaults, AreAnnouncedAndOnlyTextIsSavedInto)
{
    const DefaultsCase& c = GetParam();
    std::filesystem::copy_file(kFixtures / "hostile" / c.fixture, File());
    const std::string before = ReadBytes(File());
    CIniFile ini;
    ASSERT_TRUE(ini.Load(File()));
    const std::string why = WhyDefaults(ini, File());
    // Tests the first character of the expected reason: when it is the terminator the row expects
    // no reason, and the path is not put in front.
    EXPECT_EQ(why, *c.why ? File().string() + c.why : "");
    Config config;
    ReadConfig(ini, config);
    // Celsius is the default and the samples say F, so the unit alone tells whether the file's
    // settings were taken.
    EXPECT_EQ(config.m_unitCelsius, *c.why != '\0') << "every fixture holds Unit=F";

    std::string error;
    EXPECT_EQ(SaveConfig(File(), config, &error), c.saved) << error;
    if (c.saved) {
        CIniFile saved;
        ASSERT_TRUE(saved.Load(File()));
        // The save has added the section where it was missing, so the next load has nothing to
        // announce.
        EXPECT_EQ(WhyDefaults(saved, File()), "");
    } else {
        EXPECT_EQ(error, File().string() + " is not text; it is left as it is");
        EXPECT_EQ(ReadBytes(File()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConfigDefaults,
                         ::testing::Values(DefaultsCase{"binary.ini", " is not text", false},
                                           DefaultsCase{"utf16.ini", " is not text", false},
                                           DefaultsCase{"keys_outside.ini", " has no [ConfigInfo] section", true},
                                           DefaultsCase{"cr_cr_lf.ini", "", true},
                                           DefaultsCase{"gbk.ini", "", true}));

// A missing file counts as loaded and gives no reason, so a first start, before any settings
// exist, is not reported as a problem.
TEST_F(ConfigTest, NoFileGivesTheDefaultsWithoutAWord)
{
    CIniFile ini;
    ASSERT_TRUE(ini.Load(File()));
    EXPECT_EQ(WhyDefaults(ini, File()), "");
}

// A value before "\r\r\n" is read without a CR (a CR in the log directory
// made a folder named by it) and the file keeps its line ends.
TEST_F(ConfigTest, CarriageReturnsEndTheLineAndStayInTheFile)
{
    std::filesystem::copy_file(kFixtures / "hostile" / "cr_cr_lf.ini", File());
    Config config;
    ASSERT_TRUE(LoadConfig(File(), config));
    EXPECT_EQ(config.m_saveDir, "/var/log/hidvarnok");
    EXPECT_FALSE(config.m_unitCelsius);
    ASSERT_TRUE(SaveConfig(File(), config));
    const std::string saved = ReadBytes(File());
    // Finding the text at position 0 means the file starts with it. The two old lines keep their
    // double CR, while the line added by the save ends in a plain CR LF.
    EXPECT_EQ(saved.rfind("[ConfigInfo]\r\r\nUnit=F\r\r\nSaveFileDirectroy=/var/log/hidvarnok\r\r\nReadInterval=5\r\n", 0),
              0u)
        << saved;
    Config again;
    ASSERT_TRUE(LoadConfig(File(), again));
    EXPECT_EQ(again.m_saveDir, "/var/log/hidvarnok");
}

// The path must be asked for while the test's directory is the current one, as it is built from
// that. The old directory is put back before the check because it belongs to the whole process.
// The expected path is made canonical since the temporary directory may be reached through a
// symbolic link.
TEST_F(ConfigTest, FileIsInTheCurrentDirectory)
{
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    std::filesystem::path file = ConfigFilePath();
    std::filesystem::current_path(before);
    EXPECT_EQ(file, std::filesystem::canonical(m_dir.Path()) / "Config.ini");
}

TEST(DefaultSaveDirectory, IsUnderHome)
{
    ::setenv("HOME", "/home/tester/", 1);
    // HOME ends in a slash here, and the result must not hold two in a row.
    EXPECT_EQ(DefaultSaveDirectory(), "/home/tester/HIDVarnok/");
    ::unsetenv("HOME");
    std::string fallback = DefaultSaveDirectory();
    EXPECT_EQ(fallback.front(), '/');
    // Without HOME the start of the path depends on the system, so only its first character and
    // its last 11, the length of "/HIDVarnok/", are checked.
    EXPECT_EQ(fallback.substr(fallback.size() - 11), "/HIDVarnok/");
}

struct LeadingIntCase {
    const char* text;
    int value;
};

class LeadingIntTable : public ::testing::TestWithParam<LeadingIntCase>
{
};

// The text is quoted in the failure message so that blanks and the empty string can be seen.
TEST_P(LeadingIntTable, Reads)
{
    EXPECT_EQ(LeadingInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading white space is skipped, then one sign and the digits up to the first other character
// count. Decimals are cut and not rounded, so "-2.75" gives -2. A sign without a digit right after
// it gives 0, as in "- 1", and a number too large for int stops at the nearest limit: "2147483648"
// gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingIntTable,
    ::testing::Values(LeadingIntCase{"50", 50}, LeadingIntCase{"50.00", 50},
                      LeadingIntCase{"-2.75", -2}, LeadingIntCase{"+7x", 7},
                      LeadingIntCase{" \t\n12", 12}, LeadingIntCase{"1 2", 1},
                      LeadingIntCase{"", 0}, LeadingIntCase{"abc", 0}, LeadingIntCase{"-", 0},
                      LeadingIntCase{"--1", 0}, LeadingIntCase{"- 1", 0},
                      LeadingIntCase{"007", 7}, LeadingIntCase{"2147483647", INT_MAX},
                      LeadingIntCase{"2147483648", INT_MAX},
                      LeadingIntCase{"99999999999999999999", INT_MAX},
                      LeadingIntCase{"-2147483648", INT_MIN},
                      LeadingIntCase{"-99999999999999999999", INT_MIN}));

TEST(FormatFixed2, TwoDecimalsWithAPoint)
{
    EXPECT_EQ(FormatFixed2(37.0), "37.00");
    EXPECT_EQ(FormatFixed2(-3.25), "-3.25");
    EXPECT_EQ(FormatFixed2(23.456), "23.46");
    EXPECT_EQ(FormatFixed2(2.675), "2.67");  // as printf: the double lies below 2.675
    EXPECT_EQ(FormatFixed2(0.0), "0.00");
    EXPECT_EQ(FormatFixed2(1e6), "1000000.00");
}

TEST(FormatFixed2, IgnoresTheLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer leads
    // to.
    std::string saved = previous ? previous : "C";
    // scripts/setup.sh generates de_DE.UTF-8.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        << "no locale with a decimal comma installed; run scripts/setup.sh";
    std::string text = FormatFixed2(37.5);
    // The locale belongs to the whole process, so it is put back before the check and does not
    // reach the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "37.50");
}

}  // namespace
}  // namespace hidvarnok
