// SPDX-License-Identifier: LGPL-2.1-or-later
// The one seam between the device library and the operating system's HID
// access: list the HID interfaces, open one, write output reports and read
// feature reports. Two implementations: hidraw and a simulated thermometer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hidvarnok {

// A HID interface as enumeration sees it, before it is opened.
struct HidInterfaceInfo {
    std::string path;        // device node, e.g. /dev/hidraw3
    std::string parentKey;   // equal for the interfaces of one physical device
    // Where the device is plugged, the same after a reboot or a new
    // enumeration order: the USB port path ("1-1.2"), else the HID physical
    // path, else the device node.
    std::string location;
    uint16_t vendorId = 0;   // as far as enumeration can tell; 0 when unknown
    uint16_t productId = 0;
};

// What an open interface reports about itself.
struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::vector<uint8_t> reportDescriptor;
};

class HidInterface {
public:
    virtual ~HidInterface() = default;
    virtual bool ReadAttributes(HidAttributes& attributes, std::string& error) = 0;
    // Writes one output report; byte 0 is the report ID. Sets the number of
    // bytes that went out.
    virtual bool WriteOutputReport(const uint8_t* report, size_t length, size_t& written, std::string& error) = 0;
    // Reads one feature report into report[0..length); report[0] holds the
    // report ID asked for.
    virtual bool GetFeatureReport(uint8_t* report, size_t length, std::string& error) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Interfaces in the order the system lists them; problems that stop the
    // listing itself go to error.
    virtual std::vector<HidInterfaceInfo> Enumerate(std::string& error) = 0;
    // Opens for reading and writing, shared. On failure names the call and
    // the reason ("open /dev/hidraw3: Permission denied", and for hidraw what
    // DescribeOpenFailure adds) and gives the reason's errno in errorNumber.
    virtual std::unique_ptr<HidInterface> Open(const std::string& path, std::string& error, int& errorNumber) = 0;
};

std::unique_ptr<HidBackend> MakeHidrawBackend();

}  // namespace hidvarnok
