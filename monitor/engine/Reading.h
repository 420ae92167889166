// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine hands every output: one reading of one thermometer, once,
// in degrees Celsius with the calibration applied, and the conversion to the
// unit the user chose, which outputs apply at their edge and nowhere else.
#pragma once

#include <cstdint>
#include <string>

namespace hidvarnok {

// Where a thermometer stands when it hands out a reading or an event.
enum class ThermometerState {
    Reading,    // it answers and its last value is current
    NoReading,  // it answers, but no valid reading since found, or the last one is stale
    Lost,       // it does not answer
};

// One valid reading.
struct Reading {
    int id = -1;               // the engine's thermometer id
    std::string name;          // the name its outputs use: its lasting name, else its slot name
    std::string location;      // where it is plugged ("1-1.4"); empty while none is known
    std::int64_t when = 0;     // seconds since the epoch
    double celsius = 0.0;      // with the calibration applied
    ThermometerState state = ThermometerState::Reading;
    bool unitCelsius = true;   // the unit shown now, for outputs that show the value
};

// The value in the unit shown: Celsius as it is, else Fahrenheit.
double DisplayValue(double celsius, bool unitCelsius);
// A value given in the unit shown (an alarm limit), in degrees Celsius.
double CelsiusOf(double displayValue, bool unitCelsius);
// "C" or "F".
const char* UnitLetter(bool unitCelsius);

}  // namespace hidvarnok
