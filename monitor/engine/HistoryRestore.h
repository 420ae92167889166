// SPDX-License-Identifier: GPL-3.0-or-later
// Rebuilds a thermometer's history from its reading log after a start, so
// the web view's chart does not begin empty. The log's rows are in the unit
// shown when each was written, with its letter ("23.50 C", "74.30 F"); the
// history is in degrees Celsius. Bounded whatever the folder holds: only
// files that can hold rows of the last 24 hours are opened (judged by the
// time in their names and their modification times), newest first, and at
// most kMaxRestoreBytes of them are read. Plain C++, no Qt; it reads the disk, so
// the programs run it on a worker thread.
#pragma once

#include "ReadingHistory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hidvarnok {

struct RestoreCounts {
    long long rows = 0;     // rows taken into the history
    long long skipped = 0;  // rows that do not parse, or go back in time
    int files = 0;          // files read
};

struct RestoredHistory {
    CReadingHistory history;
    RestoreCounts counts;
};

// The log file begun at the local time in its name ("2010Y1m7d6H5M3S.csv"),
// in seconds since the epoch; nothing for any other name.
std::optional<std::int64_t> LogFileBegun(const std::string& name);

// One log row, "12,2010-01-07 06:05:03,23.50 C": its local time in seconds
// since the epoch and the temperature in degrees Celsius. A row without a
// unit letter is taken in the unit shownCelsius says. Nothing for a row
// that does not have this form.
struct LogRow {
    std::int64_t when = 0;
    double celsius = 0.0;
};
std::optional<LogRow> ParseLogRow(const std::string& line, bool shownCelsius);

// The rows of dir's log files from `from` up to (not including) `until`,
// seconds since the epoch. A folder or file that cannot be read gives what
// the others hold.
RestoredHistory RestoreHistory(const std::string& dir, std::int64_t from, std::int64_t until, bool shownCelsius);

// At most this many bytes of log files are read for one thermometer: a day
// of rows at the shortest save interval (1 s) is about 3.2 MB.
constexpr std::uintmax_t kMaxRestoreBytes = 16u << 20;

}  // namespace hidvarnok
