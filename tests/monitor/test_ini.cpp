// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader and writer: lookups as the Windows profile functions do
// them, updates that keep the rest of the file, and safe replacement on disk.
#include "IniFile.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace hidvarnok {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::filesystem::path kFixtures = HIDVARNOK_FIXTURES;

struct LookupCase {
    const char* section;
    const char* key;
    const char* expected;  // with the default "<default>"
};

class IniLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(IniLookup, ReadsLikeTheProfileFunctions)
{
    CIniFile ini;
    ASSERT_TRUE(ini.Load(kFixtures / "profile.ini"));
    const LookupCase& c = GetParam();
    EXPECT_EQ(ini.GetString(c.section, c.key, "<default>"), c.expected)
        << "[" << c.section << "] " << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Profile, IniLookup,
    ::testing::Values(
        LookupCase{"ConfigInfo", "Unit", "C"},               // "[ ConfigInfo ]", "  unit =  C  \t"
        LookupCase{"CONFIGINFO", "UNIT", "C"},
        LookupCase{" configinfo ", " unit ", "C"},
        LookupCase{"ConfigInfo", "ReadInterval", "12"},      // first section of the name only
        LookupCase{"ConfigInfo", "m_smtp", "mail.example.org:587"},
        LookupCase{"ConfigInfo", "m_subjectPrefix", "  spaced  "},  // quotes keep the blanks
        LookupCase{"ConfigInfo", "m_reciveEmail", "a@example.org; b@example.org"},  // ';' is no comment here
        LookupCase{"ConfigInfo", "emptyvalue", ""},
        LookupCase{"ConfigInfo", "quoted", "single"},
        LookupCase{"ConfigInfo", "extra", "<default>"},       // in the second [configinfo]
        LookupCase{"ConfigInfo", "missing", "<default>"},
        LookupCase{"ConfigInfo", "keep", "<default>"},        // belongs to [Other]
        LookupCase{"Other", "unit", "F"},
        LookupCase{"Other", "keep", "this line"},
        LookupCase{"Last", "X", "1"},
        LookupCase{"Missing", "Unit", "<default>"},
        LookupCase{"ConfigInfo", "top", "<default>"}));     // before any section

TEST(IniFile, HasKeyTellsAnEmptyValueFromAMissingKey)
{
    CIniFile ini;
    ASSERT_TRUE(ini.Load(kFixtures / "profile.ini"));
    EXPECT_TRUE(ini.HasKey("configinfo", "EmptyValue"));
    EXPECT_FALSE(ini.HasKey("configinfo", "missing"));
    EXPECT_FALSE(ini.HasKey("missing", "EmptyValue"));
}

TEST(IniFile, MissingFileLoadsEmptyAndGivesDefaults)
{
    TempDir dir;
    CIniFile ini;
    std::string error;
    EXPECT_TRUE(ini.Load(dir / "none.ini", &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ini.Text(), "");
    EXPECT_EQ(ini.GetString("ConfigInfo", "Unit", "C"), "C");
}

TEST(IniFile, UnreadableFileIsAFailureNamingTheOperation)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Config.ini");
    CIniFile ini;
    ini.Parse("[S]\nk=v\n");
    std::string error;
    EXPECT_FALSE(ini.Load(dir / "Config.ini", &error));
    EXPECT_EQ(error, "read " + (dir / "Config.ini").string() + ": Is a directory");
    EXPECT_EQ(ini.Text(), "");
}

TEST(IniFile, UpdatesInPlaceAndKeepsEverythingElse)
{
    TempDir dir;
    std::filesystem::copy_file(kFixtures / "profile.ini", dir / "profile.ini");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(dir / "profile.ini"));
    EXPECT_TRUE(ini.SetString("ConfigInfo", "Unit", "F"));
    EXPECT_TRUE(ini.SetString("configINFO", "READINTERVAL", "3"));  // the file's spelling stays
    EXPECT_TRUE(ini.SetString("ConfigInfo", "m_subjectPrefix", "HidVarnok"));
    EXPECT_TRUE(ini.SetString("ConfigInfo", "SaveItems", "5000"));  // new keys, in this order,
    EXPECT_TRUE(ini.SetString("ConfigInfo", "CurveInner", "0"));    // after the section's last key
    EXPECT_TRUE(ini.SetString("Other", "keep", "changed"));
    EXPECT_TRUE(ini.SetString("New", "a", "1"));                    // a new section at the end
    std::string error;
    ASSERT_TRUE(ini.Save(dir / "profile.ini", &error)) << error;
    EXPECT_EQ(ReadBytes(dir / "profile.ini"), ReadBytes(kFixtures / "profile.updated.ini"));
}

TEST(IniFile, RoundTripKeepsEveryValue)
{
    const std::vector<std::pair<std::string, std::string>> values = {
        {"plain", "value"},
        {"empty", ""},
        {"blanks", "  two blanks each side  "},
        {"tab", "\tafter a tab"},
        {"doubleQuoted", "\"quoted\""},
        {"singleQuoted", "'quoted'"},
        {"halfQuoted", "\"open"},
        {"equals", "a=b=c"},
        {"semicolon", "a;b; ;c"},
        {"brackets", "[not a section]"},
        {"utf8", "温度报告 ÄÖÜ"},
        {"path", "/home/user/HIDVarnok/"},
    };
    TempDir dir;
    CIniFile written;
    for (const auto& [key, value] : values)
        ASSERT_TRUE(written.SetString("ConfigInfo", key, value)) << key;
    ASSERT_TRUE(written.SetString("Second", "plain", "other"));
    std::string error;
    ASSERT_TRUE(written.Save(dir / "round.ini", &error)) << error;

    CIniFile read;
    ASSERT_TRUE(read.Load(dir / "round.ini"));
    for (const auto& [key, value] : values)
        EXPECT_EQ(read.GetString("ConfigInfo", key, "<default>"), value) << key;
    EXPECT_EQ(read.GetString("Second", "plain", "<default>"), "other");
    EXPECT_EQ(read.Text(), written.Text());
}

TEST(IniFile, NewFileIsWrittenWithLineFeeds)
{
    CIniFile ini;
    ini.SetString("ConfigInfo", "Unit", "C");
    ini.SetString("ConfigInfo", "ReadInterval", "5");
    EXPECT_EQ(ini.Text(), "[ConfigInfo]\nUnit=C\nReadInterval=5\n");
}

TEST(IniFile, CarriageReturnLineFeedIsReadAndKept)
{
    CIniFile ini;
    ini.Parse("[ConfigInfo]\r\nUnit = F \r\n\r\n[Other]\r\nx=1");
    EXPECT_EQ(ini.GetString("ConfigInfo", "Unit", ""), "F");
    EXPECT_EQ(ini.GetString("Other", "x", ""), "1");
    ini.SetString("ConfigInfo", "Unit", "C");
    ini.SetString("ConfigInfo", "ReadInterval", "5");
    EXPECT_EQ(ini.Text(), "[ConfigInfo]\r\nUnit = C\r\nReadInterval=5\r\n\r\n[Other]\r\nx=1\r\n");
}

TEST(IniFile, ByteOrderMarkIsSkippedAndKept)
{
    CIniFile ini;
    ini.Parse("\xEF\xBB\xBF[ConfigInfo]\nUnit=F\n");
    EXPECT_EQ(ini.GetString("ConfigInfo", "Unit", ""), "F");
    EXPECT_EQ(ini.Text(), "\xEF\xBB\xBF[ConfigInfo]\nUnit=F\n");
}

TEST(IniFile, OnlyTheFirstOfTwoEqualKeysIsReadAndWritten)
{
    CIniFile ini;
    ini.Parse("[S]\nk=1\nK=2\n");
    EXPECT_EQ(ini.GetString("S", "k", ""), "1");
    ini.SetString("s", "k", "3");
    EXPECT_EQ(ini.Text(), "[S]\nk=3\nK=2\n");
}

TEST(IniFile, KeysOfTheFirstSectionInFileOrderAsGetStringReadsThem)
{
    CIniFile ini;
    ini.Parse("[Other]\nx=0\n[S]\n b = 2 \n; c=comment\na=\"1 \"\nB=3\n[s]\nd=4\n");
    using Keys = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.Keys("s"), (Keys{{"b", "2"}, {"a", "1 "}}));
    EXPECT_EQ(ini.Keys("none"), Keys{});
}

TEST(IniFile, ValueWithALineBreakIsRefused)
{
    CIniFile ini;
    ini.Parse("[ConfigInfo]\nm_smtp=old\n");
    for (const char* value : {"new\nRCPT TO:<x>", "new\r", "\n"}) {
        std::string error;
        EXPECT_FALSE(ini.SetString("ConfigInfo", "m_smtp", value, &error));
        EXPECT_EQ(error, "set [ConfigInfo] m_smtp: the value holds a line break");
        EXPECT_FALSE(ini.SetString("ConfigInfo", "newKey", value));
    }
    EXPECT_EQ(ini.Text(), "[ConfigInfo]\nm_smtp=old\n");
}

TEST(IniFile, BadNamesAreRefused)
{
    CIniFile ini;
    std::string error;
    EXPECT_FALSE(ini.SetString("ConfigInfo", "a=b", "v", &error));
    EXPECT_EQ(error, "set [ConfigInfo] a=b: invalid key name");
    EXPECT_FALSE(ini.SetString("ConfigInfo", "  ", "v"));
    EXPECT_FALSE(ini.SetString("ConfigInfo", "[k]", "v"));
    EXPECT_FALSE(ini.SetString("ConfigInfo", ";k", "v"));
    EXPECT_FALSE(ini.SetString("ConfigInfo", "k\n", "v"));
    EXPECT_FALSE(ini.SetString("", "k", "v", &error));
    EXPECT_EQ(error, "set [] k: invalid section name");
    EXPECT_FALSE(ini.SetString("a]b", "k", "v"));
    EXPECT_EQ(ini.Text(), "");
}

TEST(IniFile, SaveIntoAMissingDirectoryFails)
{
    TempDir dir;
    WriteBytes(dir / "plain-file", "not a directory");
    CIniFile ini;
    ini.SetString("S", "k", "v");
    std::string error;
    EXPECT_FALSE(ini.Save(dir / "plain-file" / "Config.ini", &error));
    EXPECT_EQ(error.rfind("create " + (dir / "plain-file").string() + "/.Config.ini.tmp-", 0), 0u)
        << error;
    EXPECT_NE(error.find(": Not a directory"), std::string::npos) << error;
}

// RLIMIT_FSIZE holds for root as well, so this failure needs no permissions.
TEST(IniFile, FailedWriteLeavesTheOldFileIntact)
{
    TempDir dir;
    const std::string old = "; keep me\n[ConfigInfo]\nUnit=F\n";
    WriteBytes(dir / "Config.ini", old);

    CIniFile ini;
    ASSERT_TRUE(ini.Load(dir / "Config.ini"));
    ini.SetString("ConfigInfo", "m_subjectPrefix", std::string(200, 'x'));

    std::string error;
    bool ok = true;
    {
        test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Active());
        ok = ini.Save(dir / "Config.ini", &error);
    }

    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("write ", 0), 0u) << error;
    EXPECT_NE(error.find(": File too large"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(dir / "Config.ini"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the temporary file is removed";
}

TEST(IniFile, FailedRenameLeavesNoTemporaryFile)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Config.ini" / "inside");
    CIniFile ini;
    ini.SetString("S", "k", "v");
    std::string error;
    EXPECT_FALSE(ini.Save(dir / "Config.ini", &error));
    EXPECT_EQ(error.rfind("rename ", 0), 0u) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Config.ini" / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(IniFile, SaveKeepsPermissionBits)
{
    TempDir dir;
    WriteBytes(dir / "Config.ini", "[S]\nk=1\n");
    ASSERT_EQ(::chmod((dir / "Config.ini").c_str(), 0640), 0);
    CIniFile ini;
    ASSERT_TRUE(ini.Load(dir / "Config.ini"));
    ini.SetString("S", "k", "2");
    ASSERT_TRUE(ini.Save(dir / "Config.ini"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Config.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(dir / "Config.ini"), "[S]\nk=2\n");
}

TEST(IniFile, SaveThroughALinkReplacesItsTarget)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteBytes(dir / "real" / "Config.ini", "[S]\nk=1\n");
    std::filesystem::create_symlink(dir / "real" / "Config.ini", dir / "Config.ini");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(dir / "Config.ini"));
    ini.SetString("S", "k", "2");
    std::string error;
    ASSERT_TRUE(ini.Save(dir / "Config.ini", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Config.ini"));
    EXPECT_EQ(ReadBytes(dir / "real" / "Config.ini"), "[S]\nk=2\n");
}

// Files a user or a broken disk can put where the settings file belongs. Each
// is refused without being read, and without waiting for anything.
struct RefusedCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;  // after "read <path>: "
};

class RefusedFile : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedFile, IsNotReadAndSaysWhy)
{
    TempDir dir;
    const RefusedCase& c = GetParam();
    const auto file = dir / "Config.ini";
    c.make(file);
    CIniFile ini;
    ini.Parse("[ConfigInfo]\nUnit=F\n");
    std::string error;
    EXPECT_FALSE(ini.Load(file, &error));
    EXPECT_EQ(error, "read " + file.string() + ": " + c.reason);
    EXPECT_EQ(ini.Text(), "");
    EXPECT_FALSE(ini.Found());
}

void MakeFifo(const std::filesystem::path& file)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
}

// A FIFO whose writer has put data in and keeps its end open: reading it
// would go on for as long as the writer lives. The end stays open until the
// process ends.
void MakeFifoWithWriter(const std::filesystem::path& file)
{
    MakeFifo(file);
    const int writer = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string chunk(4096, 'x');
    ASSERT_EQ(::write(writer, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
}

void MakeSocket(const std::filesystem::path& file)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, file.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedFile,
    ::testing::Values(
        RefusedCase{"FifoWithoutWriter", MakeFifo, "not a regular file (a FIFO)"},
        RefusedCase{"FifoWithAWriter", MakeFifoWithWriter, "not a regular file (a FIFO)"},
        RefusedCase{"LinkToADevice",
                    [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); },
                    "not a regular file (a character device)"},
        RefusedCase{"Socket", MakeSocket, "not a regular file (a socket)"},
        RefusedCase{"Directory", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
                    "Is a directory"},
        RefusedCase{"OneByteTooLarge",
                    [](const std::filesystem::path& file) {
                        WriteBytes(file, "[ConfigInfo]\nUnit=F\n" + std::string(CIniFile::kMaxFileSize, ';'));
                    },
                    "larger than 1 MiB, not a settings file"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

TEST(IniFile, FileOfTheLargestSizeIsRead)
{
    TempDir dir;
    std::string text = "[ConfigInfo]\nUnit=F\n;";
    text += std::string(CIniFile::kMaxFileSize - text.size() - 1, 'x') + "\n";
    WriteBytes(dir / "Config.ini", text);
    CIniFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(dir / "Config.ini", &error)) << error;
    EXPECT_TRUE(ini.Found());
    EXPECT_EQ(ini.GetString("ConfigInfo", "Unit", ""), "F");
}

// What the content of a file that was read is: text or not, with the
// settings' section or without.
struct ContentCase {
    const char* fixture;
    bool text;
    bool section;
};

class IniContent : public ::testing::TestWithParam<ContentCase>
{
};

TEST_P(IniContent, IsJudged)
{
    const ContentCase& c = GetParam();
    CIniFile ini;
    ASSERT_TRUE(ini.Load(kFixtures / "hostile" / c.fixture));
    EXPECT_TRUE(ini.Found());
    EXPECT_EQ(ini.IsText(), c.text);
    EXPECT_EQ(ini.HasSection("configinfo"), c.section);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IniContent,
                         ::testing::Values(ContentCase{"binary.ini", false, true},
                                           ContentCase{"utf16.ini", false, false},
                                           ContentCase{"keys_outside.ini", true, false},
                                           ContentCase{"empty.ini", true, false},
                                           ContentCase{"cr_cr_lf.ini", true, true},
                                           ContentCase{"gbk.ini", true, true}));  // another encoding is still text

// The CRs before a line feed end the line: no value keeps one, and every
// line is written back with the line end it had.
TEST(IniFile, CarriageReturnsBeforeTheLineEndBelongToIt)
{
    TempDir dir;
    std::filesystem::copy_file(kFixtures / "hostile" / "cr_cr_lf.ini", dir / "Config.ini");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(dir / "Config.ini"));
    EXPECT_EQ(ini.GetString("ConfigInfo", "SaveFileDirectroy", ""), "/var/log/hidvarnok");
    EXPECT_EQ(ini.GetString("ConfigInfo", "Unit", ""), "F");
    EXPECT_EQ(ini.Text(), ReadBytes(dir / "Config.ini"));

    ASSERT_TRUE(ini.SetString("ConfigInfo", "Unit", "C"));
    ASSERT_TRUE(ini.SetString("ConfigInfo", "SaveItems", "5000"));  // a new line
    ASSERT_TRUE(ini.Save(dir / "Config.ini"));
    EXPECT_EQ(ReadBytes(dir / "Config.ini"),
              "[ConfigInfo]\r\r\nUnit=C\r\r\nSaveFileDirectroy=/var/log/hidvarnok\r\r\nSaveItems=5000\r\n");

    ini.Parse("a=1\r\n\r\r\nb=2\r");  // a line of CRs only, a CR at the end of the file
    EXPECT_EQ(ini.Text(), "a=1\r\n\r\r\nb=2\r");
}

// However the file's last line ends, a key set after it is saved on a line of
// its own and reads back, and the keys before it keep their values.
struct LastLineCase {
    const char* name;
    const char* text;     // the file before
    const char* section;  // where "j=w" is set: "s" has a key already, "t" is new
    const char* saved;    // the file after
};

class IniLastLine : public ::testing::TestWithParam<LastLineCase>
{
};

TEST_P(IniLastLine, ASettingSavedReadsBack)
{
    const LastLineCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir / "Config.ini", c.text);
    CIniFile ini;
    ASSERT_TRUE(ini.Load(dir / "Config.ini"));
    const std::string before = ini.GetString("s", "k", "<default>");
    ASSERT_TRUE(ini.SetString(c.section, "j", "w"));
    std::string error;
    ASSERT_TRUE(ini.Save(dir / "Config.ini", &error)) << error;
    EXPECT_EQ(ReadBytes(dir / "Config.ini"), c.saved);

    CIniFile read;
    ASSERT_TRUE(read.Load(dir / "Config.ini"));
    EXPECT_EQ(read.GetString(c.section, "j", "<default>"), "w");
    EXPECT_EQ(read.GetString("s", "k", "<default>"), before);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, IniLastLine,
    ::testing::Values(
        LastLineCase{"LineFeed", "[s]\nk=v\n", "s", "[s]\nk=v\nj=w\n"},
        LastLineCase{"CarriageReturnLineFeed", "[s]\r\nk=v\r\n", "s", "[s]\r\nk=v\r\nj=w\r\n"},
        LastLineCase{"CarriageReturnAtTheEnd", "[s]\nk=v\r", "s", "[s]\nk=v\r\nj=w\n"},
        LastLineCase{"CarriageReturnAtTheEndOfACrLfFile", "[s]\r\nk=v\r", "s", "[s]\r\nk=v\r\nj=w\r\n"},
        LastLineCase{"TwoCarriageReturnsAtTheEnd", "[s]\nk=v\r\r", "s", "[s]\nk=v\r\r\nj=w\n"},
        LastLineCase{"SectionEndingInACarriageReturn", "[s]\r", "s", "[s]\r\nj=w\r\n"},
        LastLineCase{"CarriageReturnAtTheEndThenANewSection", "[s]\nk=v\r", "t", "[s]\nk=v\r\n[t]\nj=w\n"},
        LastLineCase{"NoLineEndAtTheEnd", "[s]\nk=v", "s", "[s]\nk=v\nj=w\n"},
        LastLineCase{"NoLineEndAtTheEndOfACrLfFile", "[s]\r\nk=v", "s", "[s]\r\nk=v\r\nj=w\r\n"},
        LastLineCase{"NoLineEndAtTheEndThenANewSection", "[s]\nk=v", "t", "[s]\nk=v\n[t]\nj=w\n"}),
    [](const ::testing::TestParamInfo<LastLineCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace hidvarnok
