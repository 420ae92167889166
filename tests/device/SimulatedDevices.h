// SPDX-License-Identifier: GPL-3.0-or-later
// Test fixture over the simulated thermometers: every test starts with no
// thermometer, an empty table and no device selected, and the 500 ms wait
// is recorded instead of slept.
#pragma once

#include "DeviceLibrary.h"
#include "SimulatedHid.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

class SimulatedDevices : public ::testing::Test {
public:
    // A thermometer that keeps its temperature: code 400, 25.0 degrees.
    static hidvarnok::SimulatedThermometer Steady();
    static hidvarnok::SimulatedThermometer Steady(const std::function<void(hidvarnok::SimulatedThermometer&)>& change);
    // Device node of the data interface of simulated thermometer n.
    static std::string DataPath(int n);

protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs the thermometers in, detects and selects slot 0; returns the count.
    int PlugAndSelect(std::initializer_list<hidvarnok::SimulatedThermometer> thermometers);

    hidvarnok::SimulatedHidBackend& Sim() const { return *hidvarnok::SimulatedBackend(); }
    hidvarnok::SimulatedThermometer Device(int n) const { return Sim().Snapshot(n); }
    void Change(int n, const std::function<void(hidvarnok::SimulatedThermometer&)>& change) { Sim().Change(n, change); }

    std::vector<int> waits;  // milliseconds of every wait asked for, in order
    std::mutex waitsMutex;   // links on threads of their own wait at once
};

