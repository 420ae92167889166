// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryRestore.h.
#include "HistoryRestore.h"

#include "Reading.h"
#include "ReadingLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace hidvarnok {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "NO,DateTime,Temp";

// A local time from its fields, in seconds since the epoch; nothing when
// the fields are out of range. mktime moves a 30 February on to March, and
// an hour skipped for summer time on by an hour: callers format the result
// again to tell such times that do not exist.
std::optional<std::int64_t> LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(when);
}

// A log file worth reading: when it was begun, and how many of its last
// bytes to read.
struct Candidate {
    fs::path path;
    std::int64_t begun = 0;
    std::uintmax_t size = 0;
    std::uintmax_t tail = 0;
};

// The files that can hold rows from `from` up to `until`, oldest first, with
// the bytes to read from each: newest first, until kMaxRestoreBytes are spent.
std::vector<Candidate> FilesToRead(const std::string& dir, std::int64_t from, std::int64_t until)
{
    std::vector<Candidate> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<std::int64_t> begun = LogFileBegun(it->path().filename().string());
        if (!begun || *begun >= until)
            continue;
        // Last written before `from`: every row in it is older.
        struct stat status {};
        if (::stat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_mtime < from)
            continue;
        files.push_back({it->path(), *begun, static_cast<std::uintmax_t>(status.st_size), 0});
    }
    std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) { return a.begun > b.begun; });
    std::uintmax_t left = kMaxRestoreBytes;
    size_t taken = 0;
    for (; taken < files.size() && left > 0; ++taken) {
        files[taken].tail = std::min(files[taken].size, left);
        left -= files[taken].tail;
    }
    files.resize(taken);
    std::reverse(files.begin(), files.end());
    return files;
}

// Calls take for each line of the last `tail` bytes of file, without its
// line end; a line cut by the start of the tail is left out.
template <typename Take>
bool ReadLines(const Candidate& file, Take take)
{
    std::ifstream in(file.path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(static_cast<std::streamoff>(file.size - file.tail));
    bool cut = file.tail < file.size;
    std::string line;
    std::vector<char> buffer(64 * 1024);
    std::uintmax_t left = file.tail;
    while (left > 0 && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(buffer.size(), left)));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        left -= got;
        for (std::size_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!cut)
                take(line);
            cut = false;
            line.clear();
        }
    }
    // A last row without its line end is being written, or was cut short.
    return true;
}

}  // namespace

std::optional<std::int64_t> LogFileBegun(const std::string& name)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(name.c_str(), "%dY%dm%dd%dH%dM%dS.csv", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    const std::optional<std::int64_t> begun = LocalSeconds(year, month, day, hour, minute, second);
    // Only the names the log gives its files, exactly (no "2010Y01m..." or "x.csv.bak").
    if (!begun || CReadingLog::MakeLogFileName(static_cast<std::time_t>(*begun)) != name)
        return std::nullopt;
    return begun;
}

std::optional<LogRow> ParseLogRow(const std::string& line, bool shownCelsius)
{
    // The row number: digits up to the first comma.
    const std::size_t comma = line.find(',');
    if (comma == 0 || comma == std::string::npos
        || !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(comma),
                        [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The time stamp, "%Y-%m-%d %H:%M:%S", then a comma.
    constexpr std::size_t kStampLength = 19;
    const std::size_t stamp = comma + 1;
    if (line.size() < stamp + kStampLength + 2 || line[stamp + kStampLength] != ',')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, length = 0;
    const std::string stampText = line.substr(stamp, kStampLength);
    if (std::sscanf(stampText.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &length)
            != 6
        || length != static_cast<int>(kStampLength))
        return std::nullopt;
    const std::optional<std::int64_t> when = LocalSeconds(year, month, day, hour, minute, second);
    // Exactly as the log writes it: no blanks or signs inside, no day that does not exist.
    if (!when || TimeStampText(static_cast<std::time_t>(*when)) != stampText)
        return std::nullopt;
    // The temperature, then " C", " F" or nothing.
    const char* value = line.data() + stamp + kStampLength + 1;
    const char* end = line.data() + line.size();
    double temperature = 0.0;
    const auto [rest, error] = std::from_chars(value, end, temperature, std::chars_format::fixed);
    if (error != std::errc() || rest == value || !std::isfinite(temperature))
        return std::nullopt;
    const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
    bool celsius = shownCelsius;
    if (unit == " C" || unit == " F")
        celsius = unit == " C";
    else if (!unit.empty())
        return std::nullopt;
    return LogRow{*when, CelsiusOf(temperature, celsius)};
}

RestoredHistory RestoreHistory(const std::string& dir, std::int64_t from, std::int64_t until, bool shownCelsius)
{
    RestoredHistory restored;
    std::int64_t latest = from;
    for (const Candidate& file : FilesToRead(dir, from, until)) {
        const bool read = ReadLines(file, [&](const std::string& line) {
            if (line.empty() || line == kHeader)
                return;
            const std::optional<LogRow> row = ParseLogRow(line, shownCelsius);
            if (row && (row->when < from || row->when >= until))
                return;
            if (!row || row->when < latest) {
                // Garbled, or a clock set back: the history runs forward only.
                ++restored.counts.skipped;
                return;
            }
            restored.history.Add(row->when, row->celsius);
            latest = row->when;
            ++restored.counts.rows;
        });
        restored.counts.files += read;
    }
    return restored;
}

}  // namespace hidvarnok
