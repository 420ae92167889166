// SPDX-License-Identifier: GPL-3.0-or-later
// See AlarmState.h.
#include "AlarmState.h"

#include "IniFile.h"

#include <algorithm>
#include <charconv>

namespace hidvarnok {
namespace {

constexpr char kAcknowledged[] = "Acknowledged";
constexpr char kSilenced[] = "Silenced";
constexpr char kOutside[] = "Outside";

// "1767308400-1767309000 1767310000-1767310090"; a spell that is not two
// numbers is left out.
std::vector<OutsideSpell> ParseSpells(const std::string& text)
{
    std::vector<OutsideSpell> spells;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        while (at < end && *at == ' ')
            ++at;
        OutsideSpell spell;
        auto [dash, ec] = std::from_chars(at, end, spell.from);
        if (ec == std::errc() && dash < end && *dash == '-') {
            const auto [after, ec2] = std::from_chars(dash + 1, end, spell.to);
            if (ec2 == std::errc() && (after == end || *after == ' ') && spell.to > spell.from)
                spells.push_back(spell);
            dash = after;
        }
        at = std::find(dash, end, ' ');
    }
    return spells;
}

// Spells less than a minute apart go in as one that ends where the last
// ends and lasts as long as they did together: the seconds outside stay
// exact, they age out no earlier, and a thermometer that flickers at its
// limit all day writes a line a spell a minute at most, not one a reading.
std::vector<OutsideSpell> Compacted(const std::vector<OutsideSpell>& spells)
{
    std::vector<OutsideSpell> compacted;
    std::int64_t seconds = 0;
    for (std::size_t i = 0; i < spells.size(); ++i) {
        seconds += spells[i].to - spells[i].from;
        if (i + 1 == spells.size() || spells[i + 1].from - spells[i].to >= 60) {
            compacted.push_back({spells[i].to - seconds, spells[i].to});
            seconds = 0;
        }
    }
    return compacted;
}

std::string SpellsText(const std::vector<OutsideSpell>& spells)
{
    std::string text;
    for (const OutsideSpell& spell : Compacted(spells))
        text += (text.empty() ? "" : " ") + std::to_string(spell.from) + "-" + std::to_string(spell.to);
    return text;
}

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
    for (const auto& [name, value] : ini.Keys(kOutside)) {
        std::vector<OutsideSpell> spells = ParseSpells(value);
        if (!spells.empty())
            states[name].outside = std::move(spells);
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
        if (!saved.outside.empty())
            ini.SetString(kOutside, name, SpellsText(saved.outside));
    }
    return ini.Save(file, error);
}

}  // namespace hidvarnok
