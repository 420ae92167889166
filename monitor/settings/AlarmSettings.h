// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm rules of Config.ini's section [Alarms]: the unit its limits are
// in, the rule every thermometer starts from, and each thermometer's own
// entries under its lasting name or location ("Freezer A.Upper=-15"):
//
//   [Alarms]
//   Unit=C                 ; every limit of this section is in C (or F)
//   Hold=60                ; seconds outside before an alarm fires, inside before it resolves
//   Fridge.Lower=2
//   Fridge.Upper=8
//   Freezer A.Upper=-15    ; no Lower: the freezer has no lower limit
//   Freezer A.Lower=       ; empty: no limit on that side
//
// The keys and their ranges are the settings table's (AlarmSettingsTable). A
// thermometer without limits of its own uses the default band, m_ALower and
// m_AUpper of [ConfigInfo] in the unit shown.
#pragma once

#include "IniFile.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hidvarnok {

inline constexpr char kAlarmsSection[] = "Alarms";

// What one entry set; a missing one falls back to the rule above it (the
// section's plain keys, then the table's default). The limits are in the
// section's unit; a side set empty holds `noLimit`.
struct AlarmEntries {
    struct Limit {
        bool noLimit = false;
        double value = 0.0;
    };
    std::optional<Limit> lower;
    std::optional<Limit> upper;
    std::optional<double> hysteresis;  // kelvin
    std::optional<int> holdSeconds;
    std::optional<int> lostHoldSeconds;
    std::optional<int> noReadingHoldSeconds;
    std::optional<int> reminderMinutes;
    std::optional<int> outsideMinutesLimit;
};

struct AlarmSettings {
    bool limitsCelsius = true;  // [Alarms] Unit
    AlarmEntries defaults;      // the plain keys: every thermometer's
    // By name (ASCII lower case, as the file matches keys).
    std::map<std::string, AlarmEntries> thermometers;
    // One line per refused entry, naming it; the entry is not used.
    std::vector<std::string> problems;

    // The entries of the thermometer known by one of names (lasting name,
    // location, slot name: the first that has entries), else null.
    const AlarmEntries* For(const std::vector<std::string>& names) const;
    // The same to change; new entries under the first name that is not empty
    // when none has any.
    AlarmEntries& EntriesOf(const std::vector<std::string>& names);
};

AlarmSettings ReadAlarmSettings(const CIniFile& ini);

// Sets a thermometer's own band in [Alarms] (nullopt: no limit on that side),
// given in the section's unit (settings.limitsCelsius), with two decimals.
bool WriteAlarmBand(CIniFile& ini, const std::string& name, std::optional<double> lower,
                    std::optional<double> upper, std::string* error = nullptr);

// A number as the file writes one with decimals: optional blanks and sign,
// digits with an optional decimal point ("28.75", "-2", " 0.5 "); nothing else.
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace hidvarnok
