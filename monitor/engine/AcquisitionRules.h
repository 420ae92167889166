// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the acquisition cycle that need neither widgets nor a device:
// timer ticks, unit conversion, statistics, the texts shown, the calibration
// record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hidvarnok {

// Counts one tick. The work is due when the old count had reached the
// interval; the count then starts again at 1. An interval of 1 or less makes
// every tick due.
bool TickDue(int& counter, int interval);

// Whether the last valid reading still stands for the present. A thermometer
// that answers without a temperature (a zero reply) leaves its last value
// behind; once three reading steps in a row have ended without a valid
// reading, that value is three reading intervals old and stale: it is shown
// as such and goes into no log row, report or metric, until the next valid
// reading. Only ended steps count, so Stop (no steps) never makes a value
// stale, and a changed interval cannot.
class ReadingFreshness
{
public:
    static constexpr int kStaleAfterSteps = 3;

    // A reading step ended, with a valid reading or without one. True when
    // this changed Stale().
    bool StepEnded(bool validReading);
    // Nothing to age any more: the thermometer was lost or found again. True
    // when the reading was stale.
    bool Forget();
    bool Stale() const { return m_emptySteps >= kStaleAfterSteps; }

private:
    int m_emptySteps = 0;
};

// A reading in degrees Celsius, in the display unit with the calibration
// offset (degrees of the display unit) added after the conversion.
double ToDisplayUnit(double celsius, bool unitCelsius, double calibration);

// One value converted to the other unit.
double ConvertUnit(double value, bool toCelsius);

// "TEMP:23.50 C" / "TEMP:74.30 F".
std::string FormatTemperature(double value, bool unitCelsius);

struct Statistics {
    double max = 0.0;
    double min = 0.0;
    double avg = 0.0;
};

// Folds a value into the statistics; the first value after a restart sets
// all three. The average gives the newest value half the weight.
void FoldStatistics(Statistics& statistics, bool& noReading, double value);

// "Max Temp:%0.2f", "Min Temp:%0.2f", "Avg Temp:%0.2f".
std::array<std::string, 3> FormatStatistics(const Statistics& statistics);

// The thermometer's calibration record, as the 'R' reply's bytes 0 to 5.
using CalibrationRecord = std::array<uint8_t, 6>;

constexpr uint8_t kThermometerIdentity = 'X';

// Takes the offset from the record when byte 2 lies between 10 and 29; false
// leaves offset unchanged.
bool DecodeCalibration(const CalibrationRecord& record, double& offset);

// The offsets the record can hold and give back, in tenths of a degree:
// byte 2 from 10 to 29 and a tenths digit, -10.0 to +9.9.
constexpr int kLowestCalibrationTenths = -100;
constexpr int kHighestCalibrationTenths = 99;

// The five parameter bytes of 'W' for an offset in tenths of a degree: the
// identity byte last read, the whole part of offset + 20, its tenths digit,
// and the two again (-1.5 gives 18 and 5).
std::array<uint8_t, 5> EncodeCalibration(int tenths, uint8_t identity);

// The offset an entry of the settings page asks for, in tenths: a decimal
// number (blanks around it, a sign, a decimal point or comma) rounded to
// tenths; none for anything else ("abc", "", "2.7x").
std::optional<int> CalibrationTenths(std::string_view entry);

}  // namespace hidvarnok
