// SPDX-License-Identifier: GPL-3.0-or-later
// One round of readings of the engine following every thermometer: every
// simulated thermometer read once, each with the thermometer's real 500 ms
// wait, from the reading timer's tick to the last reading in. With the
// exchanges side by side a round of 32 should cost about what a round of 1
// costs.
//   bench_engine [ROUNDS]   (default 5; prints the median of each count)
#include "Acquisition.h"
#include "Config.h"
#include "SimulatedHid.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Milliseconds of each round with count thermometers; empty on failure.
std::vector<double> Rounds(int count, int rounds, const std::filesystem::path& logs)
{
    hidvarnok::SimulatedBackend()->Reset(count);
    hidvarnok::Config config;
    config.m_readInterval = 1;
    config.m_saveDir = logs.string();
    CAcquisition engine;
    engine.ApplyConfig(config);
    engine.FollowAll(hidvarnok::CThermometerNames());
    engine.Start();
    engine.Timers().SetDeliveryEnabled(false);
    const auto present = [&engine] {
        return std::count_if(engine.Thermometers().begin(), engine.Thermometers().end(),
                             [](const auto& t) { return t->Present(); });
    };
    if (!WaitFor([&] { return !engine.DeviceBusy() && present() == count; }))
        return {};
    engine.OnTimer(kReadingTimer);  // the first tick after start is not due yet
    int readings = 0;
    QObject::connect(&engine, &CAcquisition::reading, [&readings] { ++readings; });
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        readings = 0;
        QElapsedTimer clock;
        clock.start();
        engine.OnTimer(kReadingTimer);
        if (!WaitFor([&] { return readings == count; }))
            return {};
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "0", 1);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path logs = std::filesystem::temp_directory_path() / "hidvarnok-bench-engine";
    std::printf("thermometers  round (median of %d), ms  / round of 1\n", rounds);
    double one = 0.0;
    for (int count : {1, 2, 4, 8, 16, 32}) {
        const std::vector<double> times = Rounds(count, rounds, logs);
        if (times.empty()) {
            std::fprintf(stderr, "%d thermometers: the round did not complete\n", count);
            return 1;
        }
        const double median = Median(times);
        if (count == 1)
            one = median;
        std::printf("%12d  %24.1f  %12.3f\n", count, median, median / one);
    }
    std::filesystem::remove_all(logs);
    return 0;
}
