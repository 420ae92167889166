// SPDX-License-Identifier: GPL-3.0-or-later
// One whole temperature exchange (EMyReadTemp) with a simulated thermometer,
// the 500 ms wait replaced by nothing: what remains is the framing into
// output reports, the firmware emulation, the reply read, decoding and
// allocation. The argument is the output report length L.
#include "DeviceLibrary.h"
#include "SimulatedHid.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void ReadTemp(benchmark::State& state)
{
    hidvarnok::SimulatedHidBackend* simulated = hidvarnok::SimulatedBackend();
    if (!simulated) {
        state.SkipWithError("HIDVARNOK_SIMULATE did not choose the simulated backend");
        return;
    }
    simulated->Reset(0);
    hidvarnok::SimulatedThermometer thermometer;
    thermometer.outputReportLength = static_cast<int>(state.range(0));
    simulated->Add(thermometer);
    if (EMyDetectDevice(nullptr) != 1) {
        state.SkipWithError("the simulated thermometer was not found");
        return;
    }
    EMySetCurrentDev(0);
    hidvarnok::SetSleepFunction([](int) {});

    for (auto _ : state) {
        const double degrees = EMyReadTemp(true);
        if (degrees == hidvarnok::kNotSent || degrees == hidvarnok::kNotRead) {
            state.SkipWithError("the temperature exchange failed");
            break;
        }
        benchmark::DoNotOptimize(degrees);
    }
    state.counters["reports/exchange"] =
        static_cast<double>(simulated->Snapshot(0).reportsWritten) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(ReadTemp)->ArgName("L")->Arg(9)->Arg(65);

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "0", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
