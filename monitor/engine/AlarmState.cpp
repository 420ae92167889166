// SPDX-License-Identifier: GPL-3.0-or-later
// See AlarmState.h.
#include "AlarmState.h"

#include "IniFile.h"

#include <charconv>

namespace hidvarnok {
namespace {

constexpr char kAcknowledged[] = "Acknowledged";
constexpr char kSilenced[] = "Silenced";

}  // namespace

AlarmStates LoadAlarmStates(const std::filesystem::path& file, std::string* error)
{
    AlarmStates states;
    CIniFile ini;
    if (!ini.Load(file, error))
        return states;
    for (const auto& [key, by] : ini.Keys(kAcknowledged)) {
        const auto dot = key.rfind('.');
        if (dot == std::string::npos)
            continue;
        for (const AlarmEventKind condition : kAlarmConditions)
            if (key.substr(dot + 1) == AlarmEventName(condition))
                states[key.substr(0, dot)].acknowledged.emplace_back(condition, by);
    }
    for (const auto& [name, value] : ini.Keys(kSilenced)) {
        std::int64_t until = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), until);
        if (ec != std::errc() || until <= 0)
            continue;
        SavedAlarms& saved = states[name];
        saved.silencedUntil = until;
        saved.silencedBy = end < value.data() + value.size() ? std::string(end + 1, value.data() + value.size()) : "";
    }
    return states;
}

bool SaveAlarmStates(const std::filesystem::path& file, const AlarmStates& states, std::string* error)
{
    CIniFile ini;
    // A name the file cannot hold as a key (one with '=') is not kept.
    for (const auto& [name, saved] : states) {
        for (const auto& [condition, by] : saved.acknowledged)
            ini.SetString(kAcknowledged, name + "." + AlarmEventName(condition), by);
        if (saved.silencedUntil > 0)
            ini.SetString(kSilenced, name, std::to_string(saved.silencedUntil) + " " + saved.silencedBy);
    }
    return ini.Save(file, error);
}

}  // namespace hidvarnok
