// SPDX-License-Identifier: GPL-3.0-or-later
// The reading log: file names, header and rows, rotation, the directory, and
// rows that wait when the file cannot be written.
#include "ReadingLog.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace hidvarnok {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string kHeader = "NO,DateTime,Temp\r\n";

std::time_t Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

const std::time_t kStart = Local(2010, 1, 7, 6, 5, 3);
const std::string kStartName = "2010Y1m7d6H5M3S.csv";

class ReadingLogTest : public ::testing::Test
{
protected:
    ReadingLogTest() { m_log.m_saveDir = (m_dir / "logs").string() + "/"; }

    // Saves at kStart + seconds, expecting success.
    void Save(double temperature, bool celsius, int seconds)
    {
        std::string error;
        ASSERT_TRUE(m_log.SaveReading(temperature, celsius, kStart + seconds, &error)) << error;
    }
    std::string Log(const std::string& name) const { return ReadBytes(m_dir / "logs" / name); }

    TempDir m_dir;
    CReadingLog m_log;
};

TEST_F(ReadingLogTest, FirstSaveBeginsAFileNamedAfterTheTime)
{
    Save(23.5, true, 0);
    EXPECT_EQ(m_log.m_saveFile, kStartName);
    EXPECT_EQ(m_log.m_saveRow, 1);
    EXPECT_EQ(Log(kStartName), kHeader + "1,2010-01-07 06:05:03,23.50 C\r\n");
}

// A power cut left the file with a NUL tail: later rows go into the file
// begun a second later, every one of them, and the damaged file stays as it was.
TEST_F(ReadingLogTest, AFileEndingInNulBytesIsNeverAppendedTo)
{
    Save(23.5, true, 0);
    const std::string damaged = Log(kStartName) + std::string(480, '\0');
    WriteBytes(m_dir / "logs" / kStartName, damaged);
    Save(24.0, true, 1);
    Save(24.5, true, 2);
    EXPECT_EQ(Log(kStartName), damaged);
    EXPECT_EQ(Log("2010Y1m7d6H5M4S.csv"), kHeader + "2,2010-01-07 06:05:04,24.00 C\r\n3,2010-01-07 06:05:05,24.50 C\r\n");
}

struct NameCase {
    int year, month, day, hour, minute, second;
    const char* name;
};

class LogFileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(LogFileName, IsTheLocalTimeWithoutPadding)
{
    const NameCase& c = GetParam();
    std::time_t when = Local(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(CReadingLog::MakeLogFileName(when), c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, LogFileName,
                         ::testing::Values(NameCase{2010, 1, 7, 6, 5, 3, "2010Y1m7d6H5M3S.csv"},
                                           NameCase{2023, 12, 31, 23, 59, 59, "2023Y12m31d23H59M59S.csv"},
                                           NameCase{2000, 10, 10, 0, 0, 0, "2000Y10m10d0H0M0S.csv"}));

TEST(TimeStampText, IsZeroPaddedLocalTime)
{
    EXPECT_EQ(TimeStampText(Local(2010, 1, 7, 6, 5, 3)), "2010-01-07 06:05:03");
    EXPECT_EQ(TimeStampText(Local(2023, 12, 31, 23, 59, 59)), "2023-12-31 23:59:59");
}

TEST_F(ReadingLogTest, FileTakesRowsUpToSaveItemsPlusOne)
{
    m_log.m_saveItems = 3;
    for (int i = 0; i < 6; ++i)
        Save(20.0 + i, true, i);
    EXPECT_EQ(Log(kStartName), kHeader
                                   + "1,2010-01-07 06:05:03,20.00 C\r\n"
                                     "2,2010-01-07 06:05:04,21.00 C\r\n"
                                     "3,2010-01-07 06:05:05,22.00 C\r\n"
                                     "4,2010-01-07 06:05:06,23.00 C\r\n");
    EXPECT_EQ(m_log.m_saveFile, "2010Y1m7d6H5M7S.csv");
    EXPECT_EQ(Log("2010Y1m7d6H5M7S.csv"), kHeader
                                              + "1,2010-01-07 06:05:07,24.00 C\r\n"
                                                "2,2010-01-07 06:05:08,25.00 C\r\n");
}

TEST_F(ReadingLogTest, LowerSaveItemsBeginsANewFileAtTheNextSave)
{
    for (int i = 0; i < 3; ++i)
        Save(20.0, true, i);
    m_log.m_saveItems = 1;
    Save(21.0, true, 3);
    EXPECT_EQ(m_log.m_saveFile, "2010Y1m7d6H5M6S.csv");
    EXPECT_EQ(Log("2010Y1m7d6H5M6S.csv"), kHeader + "1,2010-01-07 06:05:06,21.00 C\r\n");
}

TEST_F(ReadingLogTest, RowsCarryTheUnitOfTheMomentAndNegativeValues)
{
    Save(74.3, false, 0);
    Save(-3.25, true, 1);
    Save(-0.5, false, 2);
    Save(100.005, true, 3);
    EXPECT_EQ(Log(kStartName), kHeader
                                   + "1,2010-01-07 06:05:03,74.30 F\r\n"
                                     "2,2010-01-07 06:05:04,-3.25 C\r\n"
                                     "3,2010-01-07 06:05:05,-0.50 F\r\n"
                                     "4,2010-01-07 06:05:06,100.00 C\r\n");
}

TEST_F(ReadingLogTest, ExistingFileGetsNoSecondHeader)
{
    std::filesystem::create_directory(m_dir / "logs");
    const std::string earlier = kHeader + "1,2010-01-07 06:05:00,19.00 C\r\n";
    WriteBytes(m_dir / "logs" / kStartName, earlier);
    Save(23.5, true, 0);
    EXPECT_EQ(Log(kStartName), earlier + "1,2010-01-07 06:05:03,23.50 C\r\n");
}

TEST_F(ReadingLogTest, DirectoryGetsATrailingSlashThatStays)
{
    m_log.m_saveDir = (m_dir / "logs").string();
    Save(23.5, true, 0);
    EXPECT_EQ(m_log.m_saveDir, (m_dir / "logs").string() + "/");
    EXPECT_EQ(Log(kStartName), kHeader + "1,2010-01-07 06:05:03,23.50 C\r\n");
}

TEST_F(ReadingLogTest, AllMissingLevelsOfTheDirectoryAreCreated)
{
    m_log.m_saveDir = (m_dir / "a" / "b" / "c").string();
    Save(23.5, true, 0);
    EXPECT_EQ(ReadBytes(m_dir / "a" / "b" / "c" / kStartName),
              kHeader + "1,2010-01-07 06:05:03,23.50 C\r\n");
}

TEST_F(ReadingLogTest, NewDirectoryContinuesTheFileUnderItsName)
{
    Save(20.0, true, 0);
    m_log.m_saveDir = (m_dir / "other").string();
    Save(21.0, true, 1);
    EXPECT_EQ(ReadBytes(m_dir / "other" / kStartName),
              kHeader + "2,2010-01-07 06:05:04,21.00 C\r\n");
}

TEST_F(ReadingLogTest, UncreatableDirectoryIsReportedAndTheRowWaits)
{
    WriteBytes(m_dir / "blocker", "a file where a directory should be");
    m_log.m_saveDir = (m_dir / "blocker" / "logs").string();
    std::string error;
    EXPECT_FALSE(m_log.SaveReading(23.5, true, kStart, &error));
    EXPECT_EQ(error, "create directory " + (m_dir / "blocker" / "logs").string()
                         + "/: Not a directory");
    EXPECT_EQ(m_log.WaitingRows(), 1);
    EXPECT_EQ(m_log.m_saveRow, 1);

    EXPECT_FALSE(m_log.SaveReading(24.0, true, kStart + 1, &error));
    EXPECT_EQ(m_log.WaitingRows(), 2);

    std::filesystem::remove(m_dir / "blocker");
    error.clear();
    EXPECT_TRUE(m_log.SaveReading(24.5, true, kStart + 2, &error)) << error;
    EXPECT_EQ(m_log.WaitingRows(), 0);
    EXPECT_EQ(ReadBytes(m_dir / "blocker" / "logs" / kStartName),
              kHeader
                  + "1,2010-01-07 06:05:03,23.50 C\r\n"
                    "2,2010-01-07 06:05:04,24.00 C\r\n"
                    "3,2010-01-07 06:05:05,24.50 C\r\n");
}

TEST_F(ReadingLogTest, UnopenableFileIsReportedAndRetried)
{
    std::filesystem::create_directories(m_dir / "logs" / kStartName);
    std::string error;
    EXPECT_FALSE(m_log.SaveReading(23.5, true, kStart, &error));
    EXPECT_EQ(error, "open " + (m_dir / "logs" / kStartName).string() + ": Is a directory");

    std::filesystem::remove(m_dir / "logs" / kStartName);
    Save(24.0, true, 1);
    EXPECT_EQ(Log(kStartName), kHeader
                                   + "1,2010-01-07 06:05:03,23.50 C\r\n"
                                     "2,2010-01-07 06:05:04,24.00 C\r\n");
}

TEST_F(ReadingLogTest, WaitingRowsKeepTheirFilesAcrossARotation)
{
    m_log.m_saveItems = 1;
    WriteBytes(m_dir / "logs", "blocks the directory");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(m_log.SaveReading(20.0 + i, true, kStart + i));
    EXPECT_EQ(m_log.WaitingRows(), 3);

    std::filesystem::remove(m_dir / "logs");
    Save(23.0, true, 3);
    EXPECT_EQ(Log(kStartName), kHeader
                                   + "1,2010-01-07 06:05:03,20.00 C\r\n"
                                     "2,2010-01-07 06:05:04,21.00 C\r\n");
    EXPECT_EQ(Log("2010Y1m7d6H5M5S.csv"), kHeader
                                              + "1,2010-01-07 06:05:05,22.00 C\r\n"
                                                "2,2010-01-07 06:05:06,23.00 C\r\n");
}

TEST_F(ReadingLogTest, FailedWriteToAnExistingFileLeavesNoPartialRow)
{
    Save(20.0, true, 0);
    const std::string before = Log(kStartName);
    std::string error;
    bool ok = true;
    {
        // Room for a part of the next row only.
        test::FileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.Active());
        ok = m_log.SaveReading(21.0, true, kStart + 1, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "write " + (m_dir / "logs" / kStartName).string() + ": File too large");
    EXPECT_EQ(Log(kStartName), before);

    Save(22.0, true, 2);
    EXPECT_EQ(Log(kStartName), before
                                   + "2,2010-01-07 06:05:04,21.00 C\r\n"
                                     "3,2010-01-07 06:05:05,22.00 C\r\n");
}

TEST_F(ReadingLogTest, FailedWriteToANewFileRemovesItSoTheHeaderComesAgain)
{
    std::filesystem::create_directory(m_dir / "logs");
    std::string error;
    bool ok = true;
    {
        test::FileSizeLimit limit(5);  // a part of the header only
        ASSERT_TRUE(limit.Active());
        ok = m_log.SaveReading(20.0, true, kStart, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "logs" / kStartName));

    Save(21.0, true, 1);
    EXPECT_EQ(Log(kStartName), kHeader
                                   + "1,2010-01-07 06:05:03,20.00 C\r\n"
                                     "2,2010-01-07 06:05:04,21.00 C\r\n");
}

TEST_F(ReadingLogTest, RowsBeyondTheWaitingLimitAreDroppedAndSaid)
{
    m_log.m_saveItems = 1000000;
    WriteBytes(m_dir / "logs", "blocks the directory");
    std::string error;
    for (int i = 0; i < CReadingLog::kMaxWaitingRows; ++i)
        ASSERT_FALSE(m_log.SaveReading(20.0, true, kStart, &error));
    EXPECT_EQ(error.find("dropped"), std::string::npos);
    EXPECT_FALSE(m_log.SaveReading(20.0, true, kStart, &error));
    EXPECT_EQ(error, "create directory " + (m_dir / "logs").string()
                         + "/: Not a directory (1 row dropped)");
    EXPECT_EQ(m_log.WaitingRows(), CReadingLog::kMaxWaitingRows);

    std::filesystem::remove(m_dir / "logs");
    EXPECT_TRUE(m_log.SaveReading(21.0, true, kStart + 1, &error)) << error;
    EXPECT_EQ(m_log.WaitingRows(), 0);
    std::string log = Log(kStartName);
    std::string last = "100002,2010-01-07 06:05:04,21.00 C\r\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    EXPECT_NE(log.find("\r\n100000,"), std::string::npos);
    EXPECT_EQ(log.find("\r\n100001,"), std::string::npos);  // the dropped row's number stays unused
}

}  // namespace
}  // namespace hidvarnok
