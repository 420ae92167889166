// SPDX-License-Identifier: GPL-3.0-or-later
// The example Config.ini and the man pages that the build made list every key
// of the settings table, with its meaning and default; a key added to the
// table without a meaning fails here.
#include "IniFile.h"
#include "SettingsTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace hidvarnok {
namespace {

// Checks the built Config.ini and both man pages against the rows of the settings and alarm
// tables. The files come from the directory that HIDVARNOK_BUILT_DIST fixes at compile time, so
// the build must have written them before the tests run. The expected lines are put together from
// each row and looked up as plain text, so the exact layout of the generated files matters too.
const std::string kDist = HIDVARNOK_BUILT_DIST;

// A file that can't be opened records a failure but doesn't end the test; the text is then empty,
// and searches in it fail as well.
std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How roff shows text: hyphens as "\-".
std::string Roff(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(SettingsDocs, EveryKeyHasAMeaning)
{
    for (const Setting& setting : AllSettings())
        EXPECT_FALSE(setting.meaning.empty()) << setting.key << " has no meaning in the settings table";
}

TEST(SettingsDocs, TheExampleConfigHoldsEveryKeyWithItsDefault)
{
    CIniFile example;
    ASSERT_TRUE(example.Load(kDist + "/Config.ini"));
    const std::string text = Read(kDist + "/Config.ini");
    for (const Setting& setting : AllSettings()) {
        const std::string key(setting.key);
        if (setting.def) {
            EXPECT_TRUE(example.HasKey("ConfigInfo", key)) << key;
            EXPECT_EQ(example.GetString("ConfigInfo", key, "<missing>"), *setting.def) << key;
        } else {
            // The leading line break ties the match to the start of a line, so a mention of the
            // key inside other text doesn't count.
            EXPECT_NE(text.find("\n;" + key + "="), std::string::npos) << key;  // the program computes it
        }
    }
    EXPECT_NE(text.find(";[Thermometers]"), std::string::npos);
    // The alarm rules, commented: a thermometer's own one under a name.
    EXPECT_NE(text.find("\n;[Alarms]\n"), std::string::npos);
    for (const AlarmSetting& setting : AlarmSettingsTable()) {
        EXPECT_FALSE(setting.meaning.empty()) << "[Alarms] " << setting.key << " has no meaning";
        // A plain rule is expected as ;key=default, the others as ;Freezer A.key=default.
        const std::string line = ";" + std::string(setting.plain ? "" : "Freezer A.") + std::string(setting.key) + "="
            + std::string(setting.def) + "\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(SettingsNotes(example).empty());
}

class ManPageKeys : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ManPageKeys, ListEveryKeyWithItsDefault)
{
    const std::string page = Read(kDist + "/man/" + GetParam());
    const size_t keys = page.find(".SH KEYS\n");
    ASSERT_NE(keys, std::string::npos) << GetParam();
    // Runs from the heading to the next .SH, searched from keys + 1 to skip this one. In a last
    // section find gives npos, and substr cuts the huge length down to the end of the page.
    const std::string section = page.substr(keys, page.find("\n.SH ", keys + 1) - keys);
    for (const Setting& setting : AllSettings()) {
        const std::string entry = ".TP\n.B " + std::string(setting.key) + "\n";
        const size_t at = section.find(entry);
        ASSERT_NE(at, std::string::npos) << GetParam() << " lacks " << setting.key;
        const std::string paragraph = section.substr(at, section.find(".TP\n", at + 1) - at);
        if (setting.def && !setting.def->empty()) {
            EXPECT_NE(paragraph.find("Default: " + Roff(*setting.def)), std::string::npos) << paragraph;
        }
    }
    // Searching from here on keeps an entry of the same name above the heading from counting.
    const size_t alarms = section.find(".SS [Alarms]\n");
    ASSERT_NE(alarms, std::string::npos) << GetParam();
    for (const AlarmSetting& setting : AlarmSettingsTable())
        EXPECT_NE(section.find(".TP\n.B " + std::string(setting.key) + "\n", alarms), std::string::npos)
            << GetParam() << " lacks [Alarms] " << setting.key;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageKeys, ::testing::Values("hid-varnok.1", "hid-varnok-service.8"));

}  // namespace
}  // namespace hidvarnok
