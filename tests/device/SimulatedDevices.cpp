// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated-thermometer fixture and the test program's entry point, which
// chooses the simulated backend before the library is first used.
#include "SimulatedDevices.h"

#include <cstdlib>

void SimulatedDevices::SetUp()
{
    ASSERT_NE(hidvarnok::SimulatedBackend(), nullptr) << "HIDVARNOK_SIMULATE did not choose the simulated backend";
    Sim().Reset(0);
    EMyDetectDevice(nullptr);
    EMySetCurrentDev(-1);
    hidvarnok::SetSleepFunction([this](int milliseconds) {
        const std::lock_guard<std::mutex> lock(waitsMutex);
        waits.push_back(milliseconds);
    });
}

void SimulatedDevices::TearDown()
{
    // The next test brings its own recorder; until then nothing may wait.
    hidvarnok::SetSleepFunction([](int milliseconds) { ADD_FAILURE() << "wait of " << milliseconds << " ms"; });
}

hidvarnok::SimulatedThermometer SimulatedDevices::Steady()
{
    hidvarnok::SimulatedThermometer thermometer;
    thermometer.temperatureCode = 400;
    thermometer.drift = false;
    return thermometer;
}

hidvarnok::SimulatedThermometer SimulatedDevices::Steady(
    const std::function<void(hidvarnok::SimulatedThermometer&)>& change)
{
    hidvarnok::SimulatedThermometer thermometer = Steady();
    change(thermometer);
    return thermometer;
}

std::string SimulatedDevices::DataPath(int n) { return "/dev/simulated-hidraw" + std::to_string(n) + ".0"; }

int SimulatedDevices::PlugAndSelect(std::initializer_list<hidvarnok::SimulatedThermometer> thermometers)
{
    for (const hidvarnok::SimulatedThermometer& thermometer : thermometers)
        Sim().Add(thermometer);
    const int count = EMyDetectDevice(nullptr);
    EMySetCurrentDev(0);
    return count;
}

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
