// SPDX-License-Identifier: GPL-3.0-or-later
// Rules of the acquisition cycle; see AcquisitionRules.h.
#include "AcquisitionRules.h"

#include "Config.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace hidvarnok {

bool TickDue(int& counter, int interval)
{
    const int old = counter;
    counter = old == INT_MAX ? old : old + 1;
    if (old < interval)
        return false;
    counter = 1;
    return true;
}

bool ReadingFreshness::StepEnded(bool validReading)
{
    const bool wasStale = Stale();
    if (validReading)
        m_emptySteps = 0;
    else if (m_emptySteps < kStaleAfterSteps)
        ++m_emptySteps;
    return Stale() != wasStale;
}

bool ReadingFreshness::Forget()
{
    const bool wasStale = Stale();
    m_emptySteps = 0;
    return wasStale;
}

double ToDisplayUnit(double celsius, bool unitCelsius, double calibration)
{
    const double value = unitCelsius ? celsius : celsius * 1.8 + 32;
    return value + calibration;
}

double ConvertUnit(double value, bool toCelsius)
{
    return toCelsius ? (value - 32) / 1.8 : value * 1.8 + 32;
}


std::string FormatTemperature(double value, bool unitCelsius)
{
    return "TEMP:" + FormatFixed2(value) + (unitCelsius ? " C" : " F");
}

void FoldStatistics(Statistics& statistics, bool& noReading, double value)
{
    if (noReading) {
        noReading = false;
        statistics = {value, value, value};
        return;
    }
    if (value > statistics.max)
        statistics.max = value;
    if (value < statistics.min)
        statistics.min = value;
    statistics.avg = (value + statistics.avg) / 2;
}

std::array<std::string, 3> FormatStatistics(const Statistics& statistics)
{
    return {"Max Temp:" + FormatFixed2(statistics.max), "Min Temp:" + FormatFixed2(statistics.min),
            "Avg Temp:" + FormatFixed2(statistics.avg)};
}

bool DecodeCalibration(const CalibrationRecord& record, double& offset)
{
    if (record[2] < 10 || record[2] > 29)
        return false;
    offset = record[2] + record[3] / 10.0 - 20.0;
    return true;
}

std::array<uint8_t, 5> EncodeCalibration(int tenths, uint8_t identity)
{
    const int d = tenths + 200;  // offset + 20, in tenths: never below 0 in range
    const auto whole = static_cast<uint8_t>(d / 10);
    const auto digit = static_cast<uint8_t>(d % 10);
    return {identity, whole, digit, whole, digit};
}

std::optional<int> CalibrationTenths(std::string_view entry)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!entry.empty() && blank(entry.front()))
        entry.remove_prefix(1);
    while (!entry.empty() && blank(entry.back()))
        entry.remove_suffix(1);
    std::string number(entry);
    for (char& c : number)
        if (c == ',')
            c = '.';  // the decimal comma of many desktops
    size_t i = !number.empty() && (number[0] == '+' || number[0] == '-') ? 1 : 0;
    const size_t digits = i;
    bool point = false;
    for (; i < number.size(); ++i) {
        if (number[i] == '.' && !point)
            point = true;
        else if (number[i] < '0' || number[i] > '9')
            return std::nullopt;
    }
    if (number.size() - digits - (point ? 1 : 0) == 0 || number.size() - digits > 12)
        return std::nullopt;  // no digit, or more than any offset needs
    return static_cast<int>(std::lround(std::strtod(number.c_str(), nullptr) * 10));
}

}  // namespace hidvarnok
