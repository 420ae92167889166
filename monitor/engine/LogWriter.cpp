// SPDX-License-Identifier: GPL-3.0-or-later
// The log writer thread; see LogWriter.h.
#include "LogWriter.h"

#include <pthread.h>
#include <set>

namespace hidvarnok {

struct CLogWriter::State {
    std::mutex mutex;
    std::condition_variable wake;     // rows came, or the end
    std::condition_variable stopped;  // the thread is done
    CLogRows rows;
    std::string dir;
    std::string lastError;
    long long added = 0;
    bool due = false;   // rows came since the last try
    // Files written since their last fdatasync, and when that was.
    std::set<std::string> unsynced;
    std::chrono::steady_clock::time_point synced{};
    bool finishing = false;
    bool done = false;
    ReportFunction report;  // cleared when the owner goes
};

CLogWriter::CLogWriter(ReportFunction report) : m_state(std::make_shared<State>())
{
    m_state->report = std::move(report);
    m_thread = std::thread(Run, m_state);
}

CLogWriter::~CLogWriter()
{
    if (m_thread.joinable())
        Finish(kEndWait);
}

void CLogWriter::Add(const std::string& dir, const std::string& file, const std::string& row)
{
    std::lock_guard lock(m_state->mutex);
    m_state->dir = dir;
    m_state->rows.Add(file, row);
    ++m_state->added;
    m_state->due = true;
    m_state->wake.notify_one();
}

void CLogWriter::Run(const std::shared_ptr<State>& state)
{
    // Named for top -H and for wear_figures.sh, which counts its device writes apart.
    pthread_setname_np(pthread_self(), "log");
    std::unique_lock lock(state->mutex);
    for (;;) {
        const auto woken = [&] { return state->due || state->finishing; };
        if (state->unsynced.empty())
            state->wake.wait(lock, woken);
        else
            state->wake.wait_until(lock, state->synced + kSyncInterval, woken);
        const bool last = state->finishing;
        state->due = false;
        Report report;
        while (!state->rows.Empty()) {
            // The disk is used without the lock, so rows can be added meanwhile.
            const CLogRows::Batch batch = state->rows.Front();
            const std::string dir = state->dir;
            lock.unlock();
            std::string error;
            std::string path;
            const bool ok = WriteLogBatch(dir, batch, &error, &path);
            lock.lock();
            if (ok)
                state->unsynced.insert(path);
            if (!ok) {
                report.ok = false;
                state->lastError = error;
                report.error = state->rows.WithDropped(error);
                break;
            }
            state->rows.RemoveFront(batch.count);
            report.written += batch.count;
        }
        // One fdatasync per file every kSyncInterval, not one per row.
        if (!state->unsynced.empty() && (last || std::chrono::steady_clock::now() >= state->synced + kSyncInterval)) {
            const std::set<std::string> files = std::move(state->unsynced);
            state->unsynced.clear();
            lock.unlock();
            // The rows are written; a disk that fails them here fails the next write too, which says so.
            for (const std::string& file : files)
                SyncLogFile(file, nullptr);
            lock.lock();
            state->synced = std::chrono::steady_clock::now();
        }
        if (report.ok)
            state->rows.ClearDropped();
        report.added = state->added;
        if (state->report)
            state->report(report);
        if (last)
            break;
    }
    state->done = true;
    state->stopped.notify_all();
}

void CLogWriter::BeginFinish()
{
    std::lock_guard lock(m_state->mutex);
    m_state->finishing = true;
    m_state->wake.notify_one();
}

CLogWriter::Leftover CLogWriter::Finish(std::chrono::milliseconds wait)
{
    return Finish(wait, std::chrono::steady_clock::now() + wait);
}

CLogWriter::Leftover CLogWriter::Finish(std::chrono::milliseconds wait, std::chrono::steady_clock::time_point deadline)
{
    BeginFinish();
    std::unique_lock lock(m_state->mutex);
    const bool ended = m_state->stopped.wait_until(lock, deadline, [this] { return m_state->done; });
    Leftover leftover{m_state->rows, m_state->dir, m_state->lastError};
    m_state->report = nullptr;
    if (!ended && !m_state->rows.Empty()) {
        const CLogRows::Batch& stalled = m_state->rows.Front();
        leftover.reason = "writing " + m_state->dir + stalled.file + " did not end within "
            + std::to_string(wait.count()) + " ms";
    }
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();  // stuck in the file system; it holds its own share of the state
    return leftover;
}

std::string LostRowsText(const CLogWriter::Leftover& leftover, const std::string& prefix)
{
    const CLogRows& rows = leftover.rows;
    if (rows.Empty())
        return {};
    std::string text = prefix + std::to_string(rows.Count()) + (rows.Count() == 1 ? " log row" : " log rows")
        + " not written, because " + leftover.reason + "; they follow as CSV lines\n";
    for (const CLogRows::Batch& batch : rows.Batches()) {
        text += prefix + "rows of " + leftover.dir + batch.file + ":\n";
        for (char c : batch.text)
            if (c != '\r')
                text += c;
    }
    return text;
}

}  // namespace hidvarnok
