// The first check of a thermometer: list what is there, read one, and say
// plainly what is wrong when nothing can be read.
#pragma once

#include <cstdio>

namespace hidvarnok {

// Lists the thermometers on out and reads HID Device `device` (from 1).
// Returns 0 when a temperature was read, 1 when no thermometer was found,
// 2 for a device number out of range, 3 when it did not answer.
int ProbeThermometers(int device, std::FILE* out, std::FILE* err);

}  // namespace hidvarnok
