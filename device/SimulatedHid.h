// SPDX-License-Identifier: LGPL-2.1-or-later
// A simulated thermometer: an emulation of the firmware's command protocol
// behind the HID seam, for tests and for running the program without one.
// Chosen by HIDVARNOK_SIMULATE=n (n thermometers); HIDVARNOK_SIMULATE_PROGRAMME
// gives them a temperature programme (TemperatureProgramme.h). Thread-safe:
// tests change the devices while the program's device thread talks to them.
#pragma once

#include "HidBackend.h"
#include "TemperatureProgramme.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hidvarnok {

struct SimulatedThermometer {
    // Physical device.
    uint16_t vendorId = 0x1130;
    uint16_t productId = 0x660C;
    bool present = true;              // false: unplugged, not listed, transfers fail
    bool openFails = false;           // the node cannot be opened (no permission)
    bool otherCollectionFirst = false;  // a vendor-defined interface listed before the data interface
    bool secondDataInterface = false;   // a second data interface under the same parent
    int outputReportLength = 9;       // bytes, with the report-ID byte
    std::string port;                 // where it is plugged ("sim-1.2"); empty: none, the data node stands in

    // Firmware.
    int temperatureCode = 360;        // 12-bit two's complement, 1/16 degree Celsius
    bool drift = true;                // wander by 1/16 degree after each reading
    // When set, each reading is the programme's temperature at the
    // simulation's clock (SetClock), with its noise; drift then does nothing.
    std::shared_ptr<const TemperatureProgramme> programme;
    bool zeroReply = false;           // answer 'T' with two zero bytes
    bool failFeatureRead = false;
    std::array<uint8_t, 6> record{{0, 'X', 20, 0, 20, 0}};  // calibration record; [1] is the identity

    // What reached the firmware, in order: the recent headers and commands
    // (at most the last 1024 of each; a demo runs for days), the last output
    // report as written, and counts of everything.
    std::vector<std::array<uint8_t, 8>> headers;
    std::vector<std::vector<uint8_t>> commands;
    std::vector<uint8_t> lastReport;
    int reportsWritten = 0;
    int featureReads = 0;
};

class SimulatedHidBackend : public HidBackend {
public:
    explicit SimulatedHidBackend(int count);
    ~SimulatedHidBackend() override;

    // n fresh thermometers at different temperatures.
    void Reset(int count);
    void Add(const SimulatedThermometer& thermometer);
    int Count() const;
    // Changes one thermometer under the lock; plugging a device back in
    // (present false -> true) makes it a new device node.
    void Change(int index, const std::function<void(SimulatedThermometer&)>& change);
    SimulatedThermometer Snapshot(int index) const;
    // Lists the two thermometers in each other's place, as a new enumeration
    // order after a reboot would: both come back as new device nodes, and
    // each keeps its port.
    void Swap(int a, int b);

    // For runs in another process: every thermometer counts as unplugged
    // while this file exists (HIDVARNOK_SIMULATE_UNPLUGGED).
    void SetUnplugFile(std::string path);

    // The clock the programmes run on: seconds since the simulation began.
    // By default the steady clock since this backend was made; tests give
    // their own, so that an hour of programme takes no time.
    void SetClock(std::function<double()> secondsSinceStart);

    std::vector<HidInterfaceInfo> Enumerate(std::string& error) override;
    std::unique_ptr<HidInterface> Open(const std::string& path, std::string& error, int& errorNumber) override;

    // Firmware side, called by the open interfaces.
    bool Write(int device, int iface, unsigned generation, const uint8_t* report, size_t length, size_t& written,
               std::string& error);
    bool GetFeature(int device, int iface, unsigned generation, uint8_t* report, size_t length, std::string& error);
    bool Attributes(int device, int iface, unsigned generation, HidAttributes& attributes, std::string& error);

private:
    struct Device;
    bool Alive(int device, unsigned generation);
    void FollowUnplugFile();
    void Execute(Device& device, const std::vector<uint8_t>& command);

    mutable std::mutex m_mutex;
    std::vector<Device> m_devices;
    std::string m_unplugFile;
    bool m_unpluggedByFile = false;
    std::function<double()> m_clock;
};

// Reads the run-time options of the simulated thermometers from the
// environment: HIDVARNOK_SIMULATE_FAULTS (a comma-separated list of
// "noaccess", "zero", "identity"), HIDVARNOK_SIMULATE_UNPLUGGED (a file) and
// HIDVARNOK_SIMULATE_PROGRAMME (a programme, or a file holding one when it
// begins with '/' or '.'). A programme that cannot be used is said on
// standard error, naming the variable, and the thermometers drift instead.
void ApplySimulationEnvironment(SimulatedHidBackend& backend);

// The simulated backend when HIDVARNOK_SIMULATE chose it, else nullptr.
SimulatedHidBackend* SimulatedBackend();

}  // namespace hidvarnok
