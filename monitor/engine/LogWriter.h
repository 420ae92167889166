// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the reading log on a thread of its own, so that a slow or stalled
// disk never holds up the thread that reads and shows the temperature. Rows
// go into their files in the order they were added, whole, and a row that
// cannot be written waits and goes first at the next try (CLogRows).
#pragma once

#include "ReadingLog.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace hidvarnok {

class CLogWriter
{
public:
    // The outcome of one try to write the waiting rows.
    struct Report {
        bool ok = true;        // false while rows wait
        std::string error;     // why they wait, with the rows dropped
        int written = 0;       // rows written by this try
        long long added = 0;   // rows added before the report: it covers them
    };
    // Called on the writer's thread after every try; it must not block.
    using ReportFunction = std::function<void(const Report&)>;

    // What Finish could not write.
    struct Leftover {
        CLogRows rows;
        std::string dir;
        std::string reason;
    };

    // Rows reach the disk (fdatasync) at most this long after their write:
    // the power-cut bound of the log.
    static constexpr std::chrono::seconds kSyncInterval{2};

    // How long a program waits for the disk at its end.
    static constexpr std::chrono::seconds kEndWait{5};

    explicit CLogWriter(ReportFunction report);
    // Ends the thread like Finish(kEndWait); rows that still wait are lost,
    // so owners call Finish first.
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // Hands a row over for the file in dir (the directory every waiting row
    // goes into from now on) and returns at once.
    void Add(const std::string& dir, const std::string& file, const std::string& row);

    // Asks for the last try without waiting for it, so that several
    // writers make theirs at the same time; Finish then waits.
    void BeginFinish();

    // At the end: lets the try in progress end, tries once more to write
    // every waiting row and ends the thread, waiting at most `wait` for the
    // disk. Gives the rows that could not be written, with the reason (the
    // write's error, or that the disk did not answer in time). No report
    // comes after it, and rows added later are not written.
    Leftover Finish(std::chrono::milliseconds wait);
    // The same, waiting until deadline: several writers end within one wait.
    Leftover Finish(std::chrono::milliseconds wait, std::chrono::steady_clock::time_point deadline);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);

    // Shared with the thread, which may outlive this object when the disk
    // never answers.
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// What a program prints when rows are lost at its end: a line that says how
// many and why, then for each file a line naming it and its rows as CSV lines
// (without the CR). Each line but the rows starts with prefix.
std::string LostRowsText(const CLogWriter::Leftover& leftover, const std::string& prefix);

}  // namespace hidvarnok
