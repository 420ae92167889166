// SPDX-License-Identifier: LGPL-2.1-or-later
// Thermometers one by one, beside the device table of the EMy operations:
// each found where it is plugged and opened on a handle of its own, so that
// several can be read at once, each from its own thread. A link is used by
// one thread at a time; different links never share state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hidvarnok {

struct InterfaceRecord;

struct ThermometerPlace {
    // Where it is plugged, the same after a reboot: the USB port path
    // ("1-1.2"), else the HID physical path, else the device node.
    std::string location;
    std::vector<std::string> paths;  // its HID interfaces, as the system lists them
};

// The thermometers plugged in now, in the order of the device table's slots.
// Opens nothing; problems of the listing itself go to problems.
std::vector<ThermometerPlace> FindThermometers(std::vector<std::string>& problems);

class CThermometerLink
{
public:
    CThermometerLink();
    ~CThermometerLink();
    CThermometerLink(const CThermometerLink&) = delete;
    CThermometerLink& operator=(const CThermometerLink&) = delete;

    // Opens the first data interface among place.paths; false with the
    // reason ("open /dev/hidraw3: Permission denied") when none opens.
    // accessDenied, when given, tells whether the node's permissions stood
    // in the way.
    bool Open(const ThermometerPlace& place, std::string& error, bool* accessDenied = nullptr);
    void Close();
    bool IsOpen() const;

    // As EMyReadTemp(true), EMyReadEP, EMyInitConfig and EMyWriteEP do on
    // the current device.
    double ReadTemp();
    bool ReadRecord(std::array<uint8_t, 6>& record);
    bool InitConfig(bool flag);
    bool WriteRecord(const std::array<uint8_t, 5>& parameters);

private:
    struct Interface;
    InterfaceRecord* Target();
    std::unique_ptr<Interface> m_data;
};

}  // namespace hidvarnok
