// SPDX-License-Identifier: GPL-3.0-or-later
// The history store on a synthetic year of 32 thermometers at 1 reading/s:
// the write cost at 32 x 1 Hz (CPU and device bytes per simulated day, one
// commit per 60 s as the output makes them), then, on a store holding the
// last 30 days of readings and a year of minutes and days, the time of each
// kind of query and the bytes per reading and per minute on disk.
// Usage: bench_history [folder [days [commit seconds]]]  (default: a folder under
// /var/tmp, removed after; 365 days; 60 s)
#include "HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace hidvarnok::history;

namespace {

constexpr int kThermometers = 32;
constexpr std::int64_t kDay = 86400;

// A thermometer's value at t: a daily swing, a slow drift and a little
// noise, in 1/16 °C, as a freezer or a room gives it.
std::int32_t Value(int thermometer, std::int64_t t)
{
    const double daily = 24.0 * std::sin(2 * M_PI * static_cast<double>(t % kDay) / kDay + thermometer);
    const double slow = 16.0 * std::sin(static_cast<double>(t) / (7 * kDay));
    const std::uint32_t hash = static_cast<std::uint32_t>(t * 2654435761u) ^ static_cast<std::uint32_t>(thermometer * 40503u);
    return static_cast<std::int32_t>(std::lround(thermometer * 16 + daily + slow)) + ((hash >> 28) == 0 ? 1 : 0);
}

std::string Name(int thermometer)
{
    return "thermometer " + std::to_string(thermometer + 1);
}

std::vector<StoreReading> Readings(std::int64_t from, std::int64_t seconds)
{
    std::vector<StoreReading> readings;
    readings.reserve(static_cast<std::size_t>(seconds * kThermometers));
    for (std::int64_t t = from; t < from + seconds; ++t)
        for (int i = 0; i < kThermometers; ++i)
            readings.push_back({Name(i), "1-1." + std::to_string(i + 1), {t, Value(i, t)}});
    return readings;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long long WriteBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "write_bytes:")
            return value;
    return 0;
}

// The median of 15 runs, in milliseconds.
double MedianMs(const std::function<std::size_t()>& run, std::size_t& size)
{
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        size = run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Copies the write-ahead log into the database, as the store's own
// checkpoints do every 10,000 pages: what the commits before owe the disk.
void Checkpoint(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);  // opens the log
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

long long TableBytes(const std::string& path, const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT sum(pgsize) FROM dbstat WHERE name = '") + table + "'";
    long long bytes = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        bytes = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool own = argc < 2;
    const std::filesystem::path folder = own ? std::filesystem::path("/var/tmp/bench-history") : std::filesystem::path(argv[1]);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "history.sqlite").string();
    // A year that ends at the start of the bench's last day.
    const std::int64_t end = LocalDayStart(1798761600);  // 2027-01-01
    const std::int64_t days = argc > 2 ? std::atoll(argv[2]) : 365;
    const std::int64_t begin = end - days * kDay;
    auto store = CHistoryStore::Open(path, Retention{30, 1096, 0}).store;
    if (!store) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::string error;

    // The year's first 335 days as the store keeps them after 30 days:
    // minutes and days only (readings written a day at a time, summed, expired).
    const std::int64_t rawFrom = end - std::min<std::int64_t>(30, days) * kDay;
    std::printf("filling %d thermometers, %lld days...\n", kThermometers, static_cast<long long>((end - begin) / kDay));
    for (std::int64_t day = begin; day < rawFrom; day += kDay) {
        for (std::int64_t hour = day; hour < day + kDay; hour += 3600)
            if (!store->Write(Readings(hour, 3600), {}, hour + 3600, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
    }
    // The last 30 days: readings too, an hour a commit (the output's 10 s
    // commits are measured below).
    for (std::int64_t hour = rawFrom; hour < end - 3600; hour += 3600)
        store->Write(Readings(hour, 3600), {}, hour + 3600, error);

    // The write cost: the last hour as the output writes it, a commit
    // every 60 s of 1920 readings, as the history output makes them, from
    // an empty log to the checkpoint that puts the hour into the database
    // (a checkpoint of the filling's log within the hour would count what
    // the filling owes).
    const std::int64_t every = argc > 3 ? std::atoll(argv[3]) : 60;
    Checkpoint(path);
    const double cpuBefore = CpuSeconds();
    const long long bytesBefore = WriteBytes();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (std::int64_t t = end - 3600; t < end; t += every)
        store->Write(Readings(t, every), {}, t + every, error);
    Checkpoint(path);
    const double cpu = CpuSeconds() - cpuBefore;
    const long long bytes = WriteBytes() - bytesBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    store->Maintain(end, error);

    std::printf("\nwrite cost at %d x 1 Hz, one commit per %lld s (an hour of commits in %.2f s):\n", kThermometers,
                static_cast<long long>(every), wall);
    std::printf("  CPU %.4f %% of one core\n", 100.0 * cpu / 3600.0);
    std::printf("  device writes %.1f MB a day (write_bytes, %lld bytes for the hour)\n", bytes * 24.0 / 1e6, bytes);

    const StoreFigures figures = store->Figures();
    const long long rawBytes = TableBytes(path, "raw");
    const long long minuteBytes = TableBytes(path, "minutes");
    const long long dayBytes = TableBytes(path, "days");
    const double readings = 30.0 * kDay * kThermometers;
    std::printf("\nsize: %.1f MB in all; rows raw %lld, minutes %lld, days %lld\n", figures.bytes / 1e6,
                static_cast<long long>(figures.rawRows), static_cast<long long>(figures.minuteRows),
                static_cast<long long>(figures.dayRows));
    std::printf("  readings: %.1f MB for 30 days, %.3f bytes per reading\n", rawBytes / 1e6, rawBytes / readings);
    std::printf("  minutes: %.1f MB for %lld days (%.1f MB a year of %d thermometers)\n", minuteBytes / 1e6,
                static_cast<long long>(figures.minuteRows / kThermometers), minuteBytes / 1e6 * 365.0 * kThermometers / static_cast<double>(figures.minuteRows),
                kThermometers);
    std::printf("  days: %.2f MB\n", dayBytes / 1e6);

    std::printf("\nqueries (median of 15):\n");
    struct Range {
        const char* what;
        std::int64_t from, to;
        int points;
    };
    const Range ranges[] = {
        {"1 hour, every reading", end - 3600, end - 1, 3600},
        {"24 hours, 1000 points", end - kDay, end - 1, 1000},
        {"7 days, 1000 points", end - 7 * kDay, end - 1, 1000},
        {"30 days, 1000 points", end - 30 * kDay, end - 1, 1000},
        {"1 year, 1000 points", begin, end - 1, 1000},
        {"1 year, 365 points", begin, end - 1, 365},
        {"a March week, 2000 points", begin + 60 * kDay, begin + 67 * kDay, 2000},
    };
    for (const Range& range : ranges) {
        std::size_t size = 0;
        const double ms = MedianMs([&] { return store->Query(Name(5), range.from, range.to, range.points)[0].points.size(); }, size);
        std::printf("  one thermometer, %-28s %8.2f ms (%zu points)\n", range.what, ms, size);
    }
    std::size_t size = 0;
    const double daysMs = MedianMs([&] { return store->Days("", begin, end - 1).size(); }, size);
    std::printf("  all %d, a year of daily summaries   %8.2f ms (%zu days)\n", kThermometers, daysMs, size);
    store.reset();
    if (own)
        std::filesystem::remove_all(folder);
    return 0;
}
