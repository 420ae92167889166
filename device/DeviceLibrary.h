// SPDX-License-Identifier: LGPL-2.1-or-later
// The device library's C++ side: what the program, its tests and its probe
// need beyond the exported operations.
#pragma once

#include "hidvarnok_device.h"

#include <functional>
#include <string>
#include <vector>

namespace hidvarnok {

constexpr uint16_t kThermometerVendorId = 0x1130;
constexpr uint16_t kThermometerProductId = 0x660C;
constexpr int kSlotCount = 32;
constexpr int kCommandLength = 256;
constexpr int kReadWaitMs = 500;

constexpr double kNotSent = 888.0;
constexpr double kNotRead = 999.0;
constexpr double kZeroReply = 777.0;

// The wait between a command and its reply; tests replace it.
using SleepFunction = std::function<void(int milliseconds)>;
void SetSleepFunction(SleepFunction sleep);

// The problem line of a thermometer beyond the kSlotCount that a listing holds.
std::string LeftOutText(const std::string& path);

// Why thermometers seen by the last EMyDetectDevice were left out (a node
// that could not be opened, a table already full), one line each.
const std::vector<std::string>& EnumerationProblems();

// Whether one of them is a thermometer the user may not open (the node's
// permissions: the udev rule helps).
bool EnumerationAccessDenied();

// Device node of a slot in use, empty otherwise.
std::string SlotPath(int index);
// Where the thermometer of a slot in use is plugged (see
// HidInterfaceInfo::location), empty otherwise.
std::string SlotLocation(int index);

// Temperature code of a 'T' reply: 12 bits, two's complement, 1/16 degree.
double DecodeTemperature(uint8_t b0, uint8_t b1);

}  // namespace hidvarnok
