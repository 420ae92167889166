// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm tracker at its limit: how many events 32 noisy thermometers
// give in an hour with the defaults (hold 60 s, hysteresis 0.5 C) against
// the rule of every crossing (hold and hysteresis 0), and what a round of 32
// readings and ticks costs the engine's thread at one reading a second.
#include "AlarmEvents.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

constexpr int kThermometers = 32;
constexpr double kUpper = 8.0;

// Each thermometer wanders at its upper limit: a step of -2..2 sixteenths of
// a degree each second, drawn back towards the limit, as a sensor on a
// regulated fridge at its set point does.
class NoisyFleet
{
public:
    explicit NoisyFleet(unsigned seed) : m_random(seed) { m_offsets.fill(0); }
    double Next(int i)
    {
        int& offset = m_offsets[static_cast<size_t>(i)];
        offset += m_step(m_random) - (offset > 2 ? 1 : offset < -2 ? -1 : 0);
        return kUpper + offset / 16.0;
    }

private:
    std::mt19937 m_random;
    std::uniform_int_distribution<int> m_step{-2, 2};
    std::array<int, kThermometers> m_offsets{};
};

hidvarnok::AlarmRule Rule(bool defaults)
{
    hidvarnok::AlarmRule rule;
    rule.band = {2.0, kUpper};
    if (!defaults) {
        rule.holdSeconds = 0;
        rule.hysteresis = 0;
    }
    return rule;
}

// One hour at 1 Hz; the events of all 32, per hour.
void EventsPerHour(benchmark::State& state)
{
    const hidvarnok::AlarmRule rule = Rule(state.range(0) == 1);
    double events = 0;
    for (auto _ : state) {
        NoisyFleet fleet(42);
        std::vector<hidvarnok::CAlarmTracker> trackers(kThermometers);
        size_t count = 0;
        for (std::int64_t t = 0; t < 3600; ++t)
            for (int i = 0; i < kThermometers; ++i) {
                count += trackers[static_cast<size_t>(i)].TakeReading(rule, t, fleet.Next(i)).size();
                count += trackers[static_cast<size_t>(i)].Tick(rule, t).size();
            }
        events = static_cast<double>(count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["events_per_hour"] = events;
    state.SetLabel(state.range(0) == 1 ? "defaults" : "every crossing");
}
BENCHMARK(EventsPerHour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One second of the engine: a reading and a tick for each of 32; its time is
// the tracker's share of each second on the engine's thread.
void RoundOf32(benchmark::State& state)
{
    const hidvarnok::AlarmRule rule = Rule(true);
    NoisyFleet fleet(7);
    std::vector<hidvarnok::CAlarmTracker> trackers(kThermometers);
    std::int64_t t = 0;
    for (auto _ : state) {
        for (int i = 0; i < kThermometers; ++i) {
            benchmark::DoNotOptimize(trackers[static_cast<size_t>(i)].TakeReading(rule, t, fleet.Next(i)));
            benchmark::DoNotOptimize(trackers[static_cast<size_t>(i)].Tick(rule, t));
        }
        ++t;  // a day's worth of minutes outside is kept as the rounds go on
    }
}
BENCHMARK(RoundOf32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
