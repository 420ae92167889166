// SPDX-License-Identifier: LGPL-2.1-or-later
// The exchange with one open data interface: transfers cut into output
// reports, the feature report that brings a reply, and the commands built on
// them. Shared by the device table behind the EMy operations and by
// thermometers opened on their own (Thermometers.h). Internal to device/.
#pragma once

#include "DeviceLibrary.h"
#include "HidBackend.h"
#include "HidDescriptor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hidvarnok {

// The backend chosen for this process (hidraw, or simulated thermometers).
HidBackend& Backend();

struct InterfaceRecord {
    std::string path;
    std::unique_ptr<HidInterface> handle;
    bool readAccess = false;
    bool writeAccess = false;
    bool overlapped = false;
    bool exclusive = false;
    HidCollectionCaps caps;
    HidAttributes attributes;
    std::vector<uint8_t> outputReport;
    bool open = false;
};

// Opens path and keeps it when it is a thermometer's interface with a
// top-level collection of the given usage; that collection decides the
// report lengths. accessDenied, when given, tells whether the node's
// permissions refused the opening.
bool OpenInterface(const std::string& path, InterfaceRecord& record, uint16_t usagePage, uint16_t usage,
                   std::string& error, bool* accessDenied = nullptr);
// Opens the thermometer's data interface (usage page 1, usage 3).
bool OpenDataInterface(const std::string& path, InterfaceRecord& record, std::string& error,
                       bool* accessDenied = nullptr);
void CloseInterface(InterfaceRecord& record, bool releaseAll);

// A transfer header, then length payload bytes.
bool WriteTransfer(InterfaceRecord& record, const uint8_t* buffer, uint8_t reportByte, int32_t length);
// A transfer header, then one feature report whose payload fills buffer.
bool ReadTransfer(InterfaceRecord& record, uint8_t* buffer, uint8_t reportByte, int32_t length);

// The interface each transfer of a command goes to, asked anew for every
// transfer (the current device may change during the wait); null: none.
using InterfaceTarget = std::function<InterfaceRecord*()>;

// 'T' (flag true) or 'S': degrees Celsius or one of the markers 888.0,
// 999.0, 777.0.
double ReadTemperature(const InterfaceTarget& target, bool flag);
// 'R': true when the command went out and the reply came in; out receives
// bytes 0 to 5 of the buffer in every case.
bool ReadCalibrationRecord(const InterfaceTarget& target, std::array<uint8_t, 6>& out);

// The wait between a command and its reply.
void WaitForReply();
// A command buffer: the letter, then zeros.
std::array<uint8_t, kCommandLength> CommandBuffer(uint8_t letter);
// 'C' (flag true) or 'D': sent as one transfer; true when it went out.
bool InitConfig(const InterfaceTarget& target, bool flag);
// 'W' with the five parameter bytes of the calibration record.
bool WriteCalibrationRecord(const InterfaceTarget& target, const std::array<uint8_t, 5>& parameters);

}  // namespace hidvarnok
