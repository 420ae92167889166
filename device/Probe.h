// SPDX-License-Identifier: LGPL-2.1-or-later
// The first check of a thermometer: list what is there, read one, and say
// plainly what is wrong when nothing can be read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace hidvarnok {

// Lists the thermometers on out and reads HID Device `device` (from 1).
// Returns 0 when a temperature was read, 1 when no thermometer was found,
// 2 for a device number out of range, 3 when it did not answer.
int ProbeThermometers(int device, std::FILE* out, std::FILE* err);

// The udev rule as installed, and the group it gives the thermometers to.
const char* InstalledUdevRule();
inline constexpr char kThermometerGroup[] = "hidvarnok";

// What to do when no thermometer is found, a step a line, as the window
// shows it too.
std::string NoThermometerSteps();

// The TROUBLESHOOTING part of a program's --help: those steps, and where a
// setting that seems ignored is explained (program --check-config).
std::string TroubleshootingHelp(const std::string& program);

// A USB device 1130:660c on the bus that no hidraw node stands for, a line
// each ("USB device 1-1.2 (1130:660c) has no hidraw node: ..."), read from
// the sysfs tree below sysfsRoot.
std::vector<std::string> ThermometersWithoutNode(const std::string& sysfsRoot = "/sys");

}  // namespace hidvarnok
