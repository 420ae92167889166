// SPDX-License-Identifier: GPL-3.0-or-later
// The log writer thread: rows in order while the disk stalls, the waiting
// rows written first at the next try, and what the end of a program gets
// back when the disk does not answer or refuses.
#include "LogWriter.h"

#include "stalled_fifo.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace hidvarnok {
namespace {

using test::ReadBytes;
using test::StalledFifo;
using test::TempDir;
using test::WriteBytes;

// Collects the writer's reports, which come on its own thread.
class Reports
{
public:
    CLogWriter::ReportFunction Function()
    {
        return [this](const CLogWriter::Report& report) {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(report);
            m_changed.notify_all();
        };
    }
    // Waits for the report that covers the first `added` rows.
    CLogWriter::Report WaitFor(long long added)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_reports.empty() && m_reports.back().added >= added; });
        return m_reports.back();
    }
    int Written()
    {
        std::lock_guard lock(m_mutex);
        int written = 0;
        for (const CLogWriter::Report& report : m_reports)
            written += report.written;
        return written;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CLogWriter::Report> m_reports;
};

std::string Row(int number)
{
    return std::to_string(number) + ",2010-01-07 06:05:03,2" + std::to_string(number) + ".00 C\r\n";
}

TEST(LogWriter, RowsAddedWhileTheDiskStallsFollowInOrder)
{
    TempDir dir;
    const std::string logs = dir.Path().string() + "/";
    StalledFifo disk(dir / "stalled.csv");
    ASSERT_TRUE(disk.Made());
    Reports reports;
    CLogWriter writer(reports.Function());
    for (int i = 1; i <= 5; ++i)
        writer.Add(logs, "stalled.csv", Row(i));  // returns while the first waits for the disk
    EXPECT_FALSE(disk.ReleasedByWatchdog());

    disk.Release();
    EXPECT_TRUE(reports.WaitFor(5).ok);
    EXPECT_EQ(reports.Written(), 5);
    EXPECT_EQ(disk.Received(), Row(1) + Row(2) + Row(3) + Row(4) + Row(5));
    EXPECT_TRUE(writer.Finish(CLogWriter::kEndWait).rows.Empty());
}

TEST(LogWriter, WaitingRowsGoFirstAtTheNextTry)
{
    TempDir dir;
    WriteBytes(dir / "logs", "a file where the directory belongs");
    const std::string logs = (dir / "logs").string() + "/";
    Reports reports;
    CLogWriter writer(reports.Function());
    writer.Add(logs, "a.csv", Row(1));
    const CLogWriter::Report failed = reports.WaitFor(1);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "create directory " + logs + ": Not a directory");

    std::filesystem::remove(dir / "logs");
    writer.Add(logs, "a.csv", Row(2));
    EXPECT_TRUE(reports.WaitFor(2).ok);
    EXPECT_EQ(ReadBytes(dir / "logs" / "a.csv"), "NO,DateTime,Temp\r\n" + Row(1) + Row(2));
    EXPECT_TRUE(writer.Finish(CLogWriter::kEndWait).rows.Empty());
}

TEST(LogWriter, FinishTriesOnceMore)
{
    TempDir dir;
    WriteBytes(dir / "logs", "a file where the directory belongs");
    const std::string logs = (dir / "logs").string() + "/";
    Reports reports;
    CLogWriter writer(reports.Function());
    writer.Add(logs, "a.csv", Row(1));
    EXPECT_FALSE(reports.WaitFor(1).ok);

    std::filesystem::remove(dir / "logs");
    EXPECT_TRUE(writer.Finish(CLogWriter::kEndWait).rows.Empty());
    EXPECT_EQ(ReadBytes(dir / "logs" / "a.csv"), "NO,DateTime,Temp\r\n" + Row(1));
}

TEST(LogWriter, FinishGivesBackWhatTheDiskRefused)
{
    TempDir dir;
    WriteBytes(dir / "logs", "a file where the directory belongs");
    const std::string logs = (dir / "logs").string() + "/";
    Reports reports;
    CLogWriter writer(reports.Function());
    writer.Add(logs, "a.csv", Row(1));
    writer.Add(logs, "a.csv", Row(2));
    writer.Add(logs, "b.csv", Row(1));
    const CLogWriter::Leftover leftover = writer.Finish(CLogWriter::kEndWait);
    EXPECT_EQ(leftover.rows.Count(), 3);
    EXPECT_EQ(leftover.reason, "create directory " + logs + ": Not a directory");
    EXPECT_EQ(LostRowsText(leftover, "p: "),
              "p: 3 log rows not written, because create directory " + logs
                  + ": Not a directory; they follow as CSV lines\n"
                    "p: rows of " + logs + "a.csv:\n"
                    "1,2010-01-07 06:05:03,21.00 C\n"
                    "2,2010-01-07 06:05:03,22.00 C\n"
                    "p: rows of " + logs + "b.csv:\n"
                    "1,2010-01-07 06:05:03,21.00 C\n");
}

TEST(LogWriter, FinishDoesNotWaitForAStalledDiskForEver)
{
    TempDir dir;
    const std::string logs = dir.Path().string() + "/";
    StalledFifo disk(dir / "stalled.csv");
    ASSERT_TRUE(disk.Made());
    CLogWriter writer([](const CLogWriter::Report&) {});
    writer.Add(logs, "stalled.csv", Row(1));
    writer.Add(logs, "stalled.csv", Row(2));
    const CLogWriter::Leftover leftover = writer.Finish(std::chrono::milliseconds(100));
    EXPECT_FALSE(disk.ReleasedByWatchdog());
    EXPECT_EQ(leftover.rows.Count(), 2);
    EXPECT_EQ(leftover.reason, "writing " + logs + "stalled.csv did not end within 100 ms");
}

}  // namespace
}  // namespace hidvarnok
