// SPDX-License-Identifier: GPL-3.0-or-later
// See HistoryImport.h.
#include "HistoryImport.h"

#include "HistoryRestore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hidvarnok::history {
namespace {

namespace fs = std::filesystem;

// Reads the CSV logs below the save folder into the store, thermometer by thermometer and each
// one's files in the order they were begun. Rows pass through ParseLogRow and InOrder, which needs
// the time of the row before, and gather in a batch that is written when it is full and at the end
// of each thermometer. This key is set last, after the store's upkeep, so an import that stopped
// early is run again.
constexpr const char* kImportedKey = "csv_imported";
// Readings a transaction takes during the import.
constexpr std::size_t kBatch = 200'000;

// Compares what a local clock shows and leaves the daylight-saving flag out. Two instants an hour
// apart are therefore equal just when the clocks went back between them.
bool SameWallClock(std::int64_t a, std::int64_t b)
{
    const std::time_t ta = static_cast<std::time_t>(a);
    const std::time_t tb = static_cast<std::time_t>(b);
    std::tm la{};
    std::tm lb{};
    localtime_r(&ta, &la);
    localtime_r(&tb, &lb);
    return la.tm_year == lb.tm_year && la.tm_yday == lb.tm_yday && la.tm_hour == lb.tm_hour && la.tm_min == lb.tm_min
        && la.tm_sec == lb.tm_sec;
}

// "%2F" back to '/': the folder's name back to the thermometer's.
std::string NameOfFolder(const std::string& folder)
{
    // A lone "%" is the folder of the thermometer with an empty name.
    if (folder == "%")
        return {};
    std::string name;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        // "A%2FB" gives "A/B": the two digits after the '%' are read as hexadecimal, 0x2F. A '%'
        // with fewer than two characters behind it is copied as it is.
        if (folder[i] == '%' && i + 2 < folder.size()) {
            name += static_cast<char>(std::strtol(folder.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            name += folder[i];
        }
    }
    return name;
}

struct LogFile {
    std::int64_t begun = 0;
    fs::path path;
};

// Looks at the folder's own files, not those of its subfolders. A folder that cannot be read gives
// an empty list, and an error on the way ends it early.
std::vector<LogFile> LogFiles(const fs::path& dir)
{
    std::vector<LogFile> files;
    std::error_code failed;
    for (fs::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored))
            continue;
        if (const auto begun = LogFileBegun(it->path().filename().string()))
            files.push_back({*begun, it->path()});
    }
    // The import follows time across files, so a later log read first would make the rows of an
    // earlier one count as backwards. The path settles ties the same way on each run.
    std::sort(files.begin(), files.end(),
              [](const LogFile& a, const LogFile& b) { return a.begun != b.begun ? a.begun < b.begun : a.path < b.path; });
    return files;
}

}  // namespace

std::string ImportText(const ImportCounts& counts)
{
    return "imported " + std::to_string(counts.rows) + " rows from " + std::to_string(counts.files) + " files of "
        + std::to_string(counts.thermometers) + " thermometers; skipped: " + std::to_string(counts.garbled)
        + " garbled rows, " + std::to_string(counts.backwards) + " rows back in time, " + std::to_string(counts.nulBytes)
        + " NUL bytes at the end of " + std::to_string(counts.nulFiles) + " files";
}

// Say the clocks go back from 03:00 to 02:00 and the last row was 02:59:59. A row of 02:00:00 then
// has one instant 3599 seconds before it and one a second after it; the second is taken. A time
// that occurs once comes back unchanged, even if it is before previous, so the caller still
// compares.
std::int64_t InOrder(std::int64_t when, std::int64_t previous)
{
    // mktime picks one instant of a repeated wall-clock time; the other
    // lies an hour away.
    std::int64_t earlier = when;
    std::int64_t later = when;
    if (SameWallClock(when - 3600, when))
        earlier = when - 3600;
    else if (SameWallClock(when + 3600, when))
        later = when + 3600;
    return earlier >= previous ? earlier : later;
}

bool ImportLogsOnce(CHistoryStore& store, const std::string& saveDir, bool shownCelsius, const std::string& singleName,
                    std::int64_t now, const std::function<void(const ImportCounts&)>& progress, ImportCounts& counts,
                    std::string& error)
{
    if (store.Setting(kImportedKey))
        return true;
    std::vector<std::pair<std::string, std::vector<LogFile>>> thermometers;
    const auto add = [&](const std::string& name, const fs::path& dir) {
        std::vector<LogFile> files = LogFiles(dir);
        if (files.empty())
            return;
        counts.filesTotal += static_cast<int>(files.size());
        thermometers.emplace_back(name, std::move(files));
    };
    add(singleName, saveDir);
    std::error_code failed;
    for (fs::directory_iterator it(saveDir, failed), end; !failed && it != end; it.increment(failed)) {
        std::error_code ignored;
        if (it->is_directory(ignored))
            add(NameOfFolder(it->path().filename().string()), it->path());
    }
    counts.thermometers = static_cast<int>(thermometers.size());
    std::vector<StoreReading> batch;
    const auto flush = [&] {
        const bool written = batch.empty() || store.Write(batch, {}, now, error);
        batch.clear();
        return written;
    };
    for (const auto& [name, files] : thermometers) {
        // Starts over for each thermometer but runs on across its files, so a log that overlaps
        // the one before it adds nothing twice.
        std::int64_t previous = 0;
        for (const LogFile& file : files) {
            std::ifstream in(file.path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A power cut while the file grew leaves NUL bytes where rows were.
            const std::size_t nul = bytes.find('\0');
            if (nul != std::string::npos) {
                counts.nulBytes += static_cast<std::int64_t>(bytes.size() - nul);
                ++counts.nulFiles;
                bytes.resize(nul);
            }
            std::size_t at = 0;
            while (at < bytes.size()) {
                std::size_t next = bytes.find('\n', at);
                // A last row without a line break ends with the bytes.
                if (next == std::string::npos)
                    next = bytes.size();
                std::string line = bytes.substr(at, next - at);
                at = next + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // Column headings are passed over without counting as garbled.
                if (line.empty() || line.rfind("NO,", 0) == 0)
                    continue;
                const std::optional<LogRow> row = ParseLogRow(line, shownCelsius);
                if (!row) {
                    ++counts.garbled;
                    continue;
                }
                const std::int64_t when = InOrder(row->when, previous);
                if (when <= previous) {
                    ++counts.backwards;
                    continue;
                }
                previous = when;
                // The log holds a decimal text, so the product is rounded back to the sixteenth:
                // 21.56 * 16 = 344.96 becomes 345. The empty location leaves one already stored as
                // it is.
                batch.push_back({name, {}, {when, static_cast<std::int32_t>(std::lround(row->celsius * 16.0))}});
                ++counts.rows;
                if (batch.size() >= kBatch && !flush())
                    return false;
            }
            ++counts.files;
            if (progress)
                progress(counts);
        }
        if (!flush())
            return false;
    }
    // Write has run the upkeep for this same now and skips it for the later batches, so it is
    // forced once more after the last one.
    if (!store.Maintain(now, error, true))
        return false;
    return store.SetSetting(kImportedKey, std::to_string(now) + " " + ImportText(counts), error);
}

}  // namespace hidvarnok::history
