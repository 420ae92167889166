// The reading log: CSV files named after the local time at which each was
// begun ("2010Y1m7d6H5M3S.csv"), holding "NO,DateTime,Temp" and one numbered
// row per save, with CR LF line ends.
#pragma once

#include <ctime>
#include <deque>
#include <string>

namespace hidvarnok {

// Local time as "%Y-%m-%d %H:%M:%S", the time stamp of rows, lists and reports.
std::string TimeStampText(std::time_t when);

class CReadingLog
{
public:
    // Directory of the log files. A save appends "/" when it does not end in
    // one, and the member keeps it.
    std::string m_saveDir;
    std::string m_saveFile;  // name (without directory) of the current file; empty before the first save
    int m_saveRow = 0;       // number of the last row of the current file
    int m_saveItems = 1000;  // a file takes rows 1 to m_saveItems + 1

    CReadingLog();

    // Appends one row: the next row number, the local time of now, the
    // temperature with two decimals and " C" or " F". The first save, and
    // the save after row m_saveItems + 1, begins a new file named after now;
    // a file that does not exist yet gets the header first. The directory is
    // created with all missing levels. Each row is written with one write and
    // the file is closed again.
    //
    // A row that cannot be written keeps its number, time and file name and
    // waits in memory; every later save writes the waiting rows first, in
    // order, so the file ends up as if nothing had failed. The result is
    // false, with the operation and the reason in error
    // ("open /x/y.csv: Permission denied"), while any row is still waiting.
    // At most kMaxWaitingRows rows wait; rows beyond that are dropped, which
    // the error then says, and their numbers stay unused.
    bool SaveReading(double temperature, bool celsius, std::time_t now,
                     std::string* error = nullptr);

    // The name of a file begun at the local time when: "%dY%dm%dd%dH%dM%dS.csv".
    static std::string MakeLogFileName(std::time_t when);

    // Rows that could not be written yet.
    int WaitingRows() const { return m_waitingRows; }

    static constexpr int kMaxWaitingRows = 100000;

private:
    // Rows for one file, as the text that goes into it.
    struct Pending {
        std::string file;
        std::string rows;
        int count = 0;
    };

    // Writes the waiting rows in order; false at the first that fails.
    bool WriteWaiting(std::string* error);
    bool WritePending(const Pending& pending, std::string* error);

    std::deque<Pending> m_pending;
    int m_waitingRows = 0;
    long long m_droppedRows = 0;
};

}  // namespace hidvarnok
