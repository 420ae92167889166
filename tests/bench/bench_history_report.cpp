// SPDX-License-Identifier: GPL-3.0-or-later
// The History page's PDF report of a month for 32 thermometers: a store
// filled by the store's own code with the last 30 days (a reading every 10 s
// a thermometer, one excursion above the band a day), then the time to read
// the month's curves, days and excursions from it and the time to write the
// report, each the median of 7 runs, with the report's pages and bytes.
// Usage: bench_history_report [folder]  (default: a folder under /var/tmp, removed after)
#include "HistoryReport.h"
#include "HistoryStore.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace hidvarnok::history;

namespace {

constexpr int kThermometers = 32;
constexpr int kDays = 30;
// Seconds between readings: a 24-hour day gives 8,640 readings a thermometer, 276,480 for all 32.
constexpr std::int64_t kStep = 10;

std::string Name(int thermometer) { return "thermometer " + std::to_string(thermometer + 1); }

// A daily swing about 4 + i/4 degrees, 20 minutes above the band at noon.
std::int32_t Value(int thermometer, std::int64_t t, std::int64_t day)
{
    // Half-open window counted from the day's start, so at a reading every 10 s exactly 120
    // readings fall into it.
    const bool outside = t >= day + 12 * 3600 && t < day + 12 * 3600 + 1200;
    const double daily = 24.0 * std::sin(2 * M_PI * static_cast<double>(t - day) / 86400.0 + thermometer);
    // Values are in 1/16 degree: thermometer 0 centres on 64 / 16 = 4 degrees, thermometer 31 on
    // 188 / 16 = 11.75. The swing is 24 / 16 = 1.5 degrees either way, and the excursion adds 160
    // / 16 = 10.
    return static_cast<std::int32_t>(std::lround(64 + 4 * thermometer + daily)) + (outside ? 160 : 0);
}

// Writes one local day per call of Write, readings and excursion changes together, and stops at
// the first day that fails. Both first and end have to be local day starts, because each day's
// noon is counted from them.
bool Fill(CHistoryStore& store, std::int64_t first, std::int64_t end)
{
    std::string error;
    // Stepping by local day start rather than by 86,400 s keeps days of 23 or 25 hours whole when
    // the clocks change.
    for (std::int64_t day = first; day < end; day = NextLocalDayStart(day)) {
        const std::int64_t next = NextLocalDayStart(day);
        std::vector<StoreReading> readings;
        std::vector<ExcursionChange> changes;
        for (std::int64_t t = day; t < next; t += kStep)
            for (int i = 0; i < kThermometers; ++i)
                readings.push_back({Name(i), {}, {t, Value(i, t, day)}});
        const std::int64_t since = day + 12 * 3600;
        for (int i = 0; i < kThermometers; ++i) {
            changes.push_back({ExcursionChange::Kind::Began, Name(i), {}, since, since, true, {}, {}});
            // The value passed on ending is taken at 600 s, the middle of the 1,200 s window, so
            // it includes the added 10 degrees; dividing by 16 turns it into degrees. All three
            // changes of an excursion carry the same name and start time.
            changes.push_back({ExcursionChange::Kind::Ended, Name(i), {}, since, since + 1200, false,
                               (Value(i, since + 600, day)) / 16.0, {}});
            changes.push_back({ExcursionChange::Kind::Acknowledged, Name(i), {}, since, since + 300, false, {}, "night shift"});
        }
        if (!store.Write(readings, changes, next, error)) {
            std::fprintf(stderr, "bench_history_report: %s\n", error.c_str());
            return false;
        }
    }
    return store.Maintain(end, error, true);
}

double MedianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 7 sorted times this is index 3, so one slow first run does not move the result.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set by the caller. It has to come before
    // QGuiApplication, which picks its platform when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const bool own = argc < 2;
    // The process id keeps two runs at once out of each other's default folder. A folder given as
    // argument is kept at the end, and only its history.sqlite is replaced.
    const std::filesystem::path folder = own ? std::filesystem::path("/var/tmp") / ("bench_history_report." + std::to_string(::getpid()))
                                             : std::filesystem::path(argv[1]);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "history.sqlite").string();
    std::filesystem::remove(file);

    const std::int64_t end = LocalDayStart(std::time(nullptr));
    // One second before a local day start lies in the previous day, so 30 steps go back 30
    // calendar days whatever their length. Today is left out because it is not complete.
    std::int64_t first = end;
    for (int i = 0; i < kDays; ++i)
        first = LocalDayStart(first - 1);
    {
        // The inner scope destroys the writing store before the same file is opened for reading.
        CHistoryStore::Opened opened = CHistoryStore::Open(file);
        if (!opened.store || !Fill(*opened.store, first, end)) {
            std::fprintf(stderr, "bench_history_report: the store could not be filled: %s\n", opened.error.c_str());
            return 1;
        }
    }
    CHistoryStore::Opened reader = CHistoryStore::OpenForReading(file);
    if (!reader.store) {
        std::fprintf(stderr, "bench_history_report: %s\n", reader.error.c_str());
        return 1;
    }
    // The period ends on the last second of yesterday, since end itself already belongs to today.
    const HistoryPeriod period{{}, first, end - 1};
    std::vector<ThermometerHistory> history;
    const double readMs = MedianMs([&] { history = CHistoryReport::Read(*reader.store, period); });
    const QString pdf = QString::fromStdString((folder / "month.pdf").string());
    bool written = true;
    QString error;
    // This uses the history left by the last timed read, so the reading is not counted again.
    // WritePdf stands before && so that it runs each time even after a failure, while one failure
    // still leaves written false.
    const double writeMs = MedianMs([&] { written = CHistoryReport::WritePdf(pdf, history, period, true, error) && written; });
    if (!written) {
        std::fprintf(stderr, "bench_history_report: %s\n", error.toStdString().c_str());
        return 1;
    }
    std::size_t days = 0, excursions = 0;
    for (const ThermometerHistory& thermometer : history) {
        days += thermometer.days.size();
        excursions += thermometer.excursions.size();
    }
    std::printf("report of %d days for %zu thermometers (%zu day rows, %zu excursions): read %.1f ms, "
                "PDF written %.1f ms, in all %.1f ms (target <= 1000 ms); %lld bytes\n",
                kDays, history.size(), days, excursions, readMs, writeMs, readMs + writeMs,
                static_cast<long long>(QFileInfo(pdf).size()));
    if (own)
        std::filesystem::remove_all(folder);
    return 0;
}
