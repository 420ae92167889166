// SPDX-License-Identifier: GPL-3.0-or-later
// What of the alarms outlives a restart: who acknowledged which firing alarm,
// the silences with their end, and the spells outside the band of the last
// 24 hours (from-to, seconds since the epoch), per thermometer under the name
// its outputs use, in a small file of its own (alarms.state, beside
// Config.ini or in the service's state directory), rewritten whole and
// atomically at each change:
//
//   [Acknowledged]
//   Freezer A.outside_band=alice
//   [Silenced]
//   Fridge=1767312000 bob
//   [Outside]
//   Fridge=1767308400-1767309000 1767310000-1767310090
//
// (spells less than a minute apart written as one as long as they were together)
// A file without a section, as an older version wrote it, gives none of it.
#pragma once

#include "AlarmEvents.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hidvarnok {

inline constexpr char kAlarmStateFileName[] = "alarms.state";

struct SavedAlarms {
    std::vector<std::pair<AlarmEventKind, std::string>> acknowledged;  // condition, by whom
    std::int64_t silencedUntil = 0;
    std::string silencedBy;
    std::vector<OutsideSpell> outside;  // oldest first
};

// By name as the file holds it.
using AlarmStates = std::map<std::string, SavedAlarms>;

// A missing file gives none; an unreadable one none and the reason in error.
AlarmStates LoadAlarmStates(const std::filesystem::path& file, std::string* error = nullptr);
bool SaveAlarmStates(const std::filesystem::path& file, const AlarmStates& states, std::string* error = nullptr);

}  // namespace hidvarnok
