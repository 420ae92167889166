// SPDX-License-Identifier: GPL-3.0-or-later
// Reading log writer. A file is opened and closed for every save, so other
// programs can read it at any time and nothing stays open between saves.
#include "ReadingLog.h"

#include "Config.h"
#include "HistoryRestore.h"
#include "PosixFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hidvarnok {
namespace {

constexpr std::string_view kHeader = "NO,DateTime,Temp\r\n";

std::tm LocalTime(std::time_t when)
{
    std::tm tm {};
    localtime_r(&when, &tm);
    return tm;
}

}  // namespace

std::string TimeStampText(std::time_t when)
{
    std::tm tm = LocalTime(when);
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text, n);
}

CReadingLog::CReadingLog() : m_saveDir(DefaultSaveDirectory())
{
}

std::string CReadingLog::MakeLogFileName(std::time_t when)
{
    std::tm tm = LocalTime(when);
    char name[128];
    std::snprintf(name, sizeof name, "%dY%dm%dd%dH%dM%dS.csv", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return name;
}

std::string CReadingLog::NextRow(double temperature, bool celsius, std::time_t now)
{
    if (m_saveFile.empty())
        m_saveFile = MakeLogFileName(now);
    // A file takes rows 1 to m_saveItems + 1; the next row begins a new one.
    if (m_saveRow > m_saveItems || m_saveRow == INT_MAX) {
        m_saveRow = 1;
        m_saveFile = MakeLogFileName(now);
    } else {
        ++m_saveRow;
    }
    if (m_saveDir.empty() || m_saveDir.back() != '/')
        m_saveDir += '/';
    return std::to_string(m_saveRow) + "," + TimeStampText(now) + "," + FormatFixed2(temperature)
        + (celsius ? " C\r\n" : " F\r\n");
}

bool CReadingLog::SaveReading(double temperature, bool celsius, std::time_t now,
                              std::string* error)
{
    const std::string row = NextRow(temperature, celsius, now);
    if (m_waiting.Count() >= kMaxWaitingRows)
        m_waiting.Write(m_saveDir, error);  // makes room if the file can be written again
    m_waiting.Add(m_saveFile, row);
    if (!m_waiting.Write(m_saveDir, error)) {
        if (error)
            *error = m_waiting.WithDropped(*error);
        return false;
    }
    m_waiting.ClearDropped();
    return true;
}

void CLogRows::Add(const std::string& file, const std::string& row)
{
    if (m_count >= kMaxRows) {
        ++m_dropped;
        return;
    }
    if (m_batches.empty() || m_batches.back().file != file)
        m_batches.push_back({file, {}, 0});
    m_batches.back().text += row;
    ++m_batches.back().count;
    ++m_count;
}

void CLogRows::RemoveFront(int count)
{
    Batch& front = m_batches.front();
    if (count >= front.count) {
        m_count -= front.count;
        m_batches.pop_front();
        return;
    }
    // Rows came in behind the ones written: keep those.
    size_t end = 0;
    for (int i = 0; i < count; ++i)
        end = front.text.find("\r\n", end) + 2;
    front.text.erase(0, end);
    front.count -= count;
    m_count -= count;
}

bool CLogRows::Write(const std::string& dir, std::string* error)
{
    while (!m_batches.empty()) {
        if (!WriteLogBatch(dir, Front(), error))
            return false;
        RemoveFront(Front().count);
    }
    return true;
}

std::string CLogRows::WithDropped(std::string error) const
{
    if (m_dropped > 0)
        error += " (" + std::to_string(m_dropped) + (m_dropped == 1 ? " row" : " rows") + " dropped)";
    return error;
}

namespace {

// Opened on its own for reading, without waiting: a FIFO in the file's
// place is no file that ends in anything.
bool EndsInNul(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    char last = 1;
    const bool nul = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\0';
    ::close(fd);
    return nul;
}

// The file that takes the rows meant for a damaged one: begun a second
// later, then two, ... (a name the log's readers know); one that is free,
// or that took them before and is healthy.
std::string HealthyFileAfter(const std::string& dir, const std::string& file)
{
    const std::optional<std::int64_t> begun = LogFileBegun(file);
    for (std::int64_t later = 1; begun && later <= 3600; ++later) {
        const std::string name = CReadingLog::MakeLogFileName(static_cast<std::time_t>(*begun + later));
        std::error_code ignored;
        if (!std::filesystem::exists(dir + name, ignored) || !EndsInNul(dir + name))
            return name;
    }
    return file + ".csv";
}

}  // namespace

bool SyncLogFile(const std::string& path, std::string* error)
{
    const auto sync = [error](const std::string& what) {
        const int fd = ::open(what.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))) {
            ::close(fd);  // a FIFO or a device: nothing to put on a disk
            return true;
        }
        if (fd < 0 || ::fdatasync(fd) != 0) {
            if (error)
                *error = SystemErrorText("fdatasync", what, errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(fd);
        return true;
    };
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return sync(path) && sync(folder.empty() ? "." : folder);
}

bool WriteLogBatch(const std::string& dir, const CLogRows::Batch& batch, std::string* error, std::string* written)
{
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };

    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        // A file in the way: say so rather than the "File exists" of mkdir.
        std::string bare = dir.substr(0, dir.find_last_not_of('/') + 1);
        if (!bare.empty() && std::filesystem::exists(bare, ec))
            return fail("create directory " + dir + ": " + std::strerror(ENOTDIR));
        std::filesystem::create_directories(dir, ec);
        if (ec)
            return fail("create directory " + dir + ": " + ec.message());
    }

    // Creating with O_EXCL tells at once whether the file is new and needs
    // the header.
    std::string path = dir + batch.file;
    bool created = true;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd >= 0 && !created && EndsInNul(path)) {
        ::close(fd);
        path = dir + HealthyFileAfter(dir, batch.file);
        created = true;
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        }
    }
    if (fd < 0)
        return fail(SystemErrorText("open", path, errno));

    struct stat before {};
    if (!created && ::fstat(fd, &before) != 0) {
        int err = errno;
        ::close(fd);
        return fail(SystemErrorText("stat", path, err));
    }
    std::string text = created ? std::string(kHeader) + batch.text : batch.text;
    if (!WriteAll(fd, text)) {
        // Take back whatever part went in, so no partial row stays behind
        // and the retry starts clean (a new file again gets its header).
        int err = errno;
        if (created)
            ::unlink(path.c_str());
        else
            (void)::ftruncate(fd, before.st_size);
        ::close(fd);
        return fail(SystemErrorText("write", path, err));
    }
    // The rows are with the system now; a local file's close reports nothing
    // more, and retrying after a failed close could write them twice.
    ::close(fd);
    if (written)
        *written = path;
    return true;
}

}  // namespace hidvarnok
