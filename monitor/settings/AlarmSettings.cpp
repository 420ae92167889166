// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing [Alarms]; see AlarmSettings.h.
#include "AlarmSettings.h"

#include "Config.h"
#include "SettingsTable.h"

#include <charconv>
#include <cmath>

namespace hidvarnok {
namespace {

// Changes ASCII letters only, whatever the locale. Bytes of other letters stay as they are, so
// names that differ in the case of an accented letter remain different map keys.
std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // Cannot be npos, since a character other than a blank was found above. For "  5 " first and
    // last are both 2, which gives a length of 1.
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string Range(const AlarmSetting& setting)
{
    auto shown = [&](double v) { return setting.decimals ? FormatFixed2(v) : std::to_string(static_cast<long long>(v)); };
    return shown(setting.min) + " to " + shown(setting.max);
}

// Takes one entry into entries; a refusal goes into problems.
void Take(const AlarmSetting& setting, const std::string& entry, const std::string& value, AlarmEntries& entries,
          std::vector<std::string>& problems)
{
    const std::string key = Lowered(std::string(setting.key));
    const bool limit = key == "lower" || key == "upper";
    // An empty limit is a valid entry, the form WriteAlarmBand writes for a limit that is not set.
    // The flag keeps it apart from a limit of 0, stored as {false, 0.0}. Other keys left empty
    // fail in ParseDecimal and are reported.
    if (limit && Trimmed(value).empty()) {
        (key == "lower" ? entries.lower : entries.upper) = AlarmEntries::Limit{true, 0.0};
        return;
    }
    const std::optional<double> number = ParseDecimal(value);
    // Judged by value, not spelling: "30.0" passes for a whole-number setting, "30.5" does not.
    const bool whole = number && std::floor(*number) == *number;
    // The test for a missing number comes first because the later ones dereference it. Both ends
    // of the range are allowed, and a refused entry leaves the field as it was.
    if (!number || (!setting.decimals && !whole) || *number < setting.min || *number > setting.max) {
        problems.push_back("[" + std::string(kAlarmsSection) + "] " + entry + "=" + value + " is not "
                           + (setting.decimals ? "a number" : "a whole number") + " from " + Range(setting)
                           + "; the entry is not used");
        return;
    }
    const double v = *number;
    const int n = static_cast<int>(v);
    if (key == "lower")
        entries.lower = AlarmEntries::Limit{false, v};
    else if (key == "upper")
        entries.upper = AlarmEntries::Limit{false, v};
    else if (key == "hysteresis")
        entries.hysteresis = v;
    else if (key == "hold")
        entries.holdSeconds = n;
    else if (key == "losthold")
        entries.lostHoldSeconds = n;
    else if (key == "noreadinghold")
        entries.noReadingHoldSeconds = n;
    else if (key == "reminder")
        entries.reminderMinutes = n;
    else if (key == "outsideminutes")
        entries.outsideMinutesLimit = n;
}

}  // namespace

// Accepts an optional sign, digits and at most one point. The scan comes before from_chars because
// that would also take "inf", "nan" and exponents such as "1e5"; a leading plus is removed because
// from_chars does not take one. "21,5" is refused.
std::optional<double> ParseDecimal(std::string_view text)
{
    std::string trimmed = Trimmed(text);
    if (!trimmed.empty() && trimmed.front() == '+')
        trimmed.erase(0, 1);
    size_t digits = 0;
    bool point = false;
    for (size_t i = trimmed.size() && trimmed[0] == '-' ? 1 : 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    // Refuses an empty text, a lone "-" and a lone ".", which all get through the scan.
    if (digits == 0)
        return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // A number too large for a double sets ec, and so counts as no number.
    if (ec != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}

// The order of names is their precedence: the first with entries of its own wins. Null means that
// none has any. The pointer leads into the map, so it must not outlive these settings.
const AlarmEntries* AlarmSettings::For(const std::vector<std::string>& names) const
{
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        const auto found = thermometers.find(Lowered(name));
        if (found != thermometers.end())
            return &found->second;
    }
    return nullptr;
}

AlarmEntries& AlarmSettings::EntriesOf(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        const auto found = thermometers.find(Lowered(name));
        if (found != thermometers.end())
            return found->second;
    }
    // Creates an entry only after every name was looked up. Otherwise a new one under the first
    // name would hide, in For, the entries already kept under a later name. When all names are
    // empty the caller gets the defaults and changes those.
    for (const std::string& name : names)
        if (!name.empty())
            return thermometers[Lowered(name)];
    return defaults;
}

// One bad entry does not stop the reading: it adds a line to problems and the loop goes on.
AlarmSettings ReadAlarmSettings(const CIniFile& ini)
{
    AlarmSettings settings;
    for (const auto& [entry, value] : ini.Keys(kAlarmsSection)) {
        // "Freezer A.Upper": the last dot parts the name from the key; a
        // name may hold dots itself ("1-1.2.Upper").
        const auto dot = entry.rfind('.');
        const std::string name = dot == std::string::npos ? std::string() : Trimmed(entry.substr(0, dot));
        const std::string key = dot == std::string::npos ? entry : Trimmed(entry.substr(dot + 1));
        const AlarmSetting* setting = FindAlarmSetting(key);
        // An entry without a name needs a setting allowed as plain, one with a name a setting
        // allowed as own. ".Upper" has an empty name and is treated like "Upper".
        if (!setting || (name.empty() ? !setting->plain : !setting->own)) {
            settings.problems.push_back("unknown key " + entry + " in [" + kAlarmsSection + "], ignored");
            continue;
        }
        if (!setting->number) {
            const std::string unit = Trimmed(value);
            // Compared exactly, so a lower-case "c" is reported and limitsCelsius stays untouched.
            if (unit == "C" || unit == "F")
                settings.limitsCelsius = unit == "C";
            else
                settings.problems.push_back("[" + std::string(kAlarmsSection) + "] " + entry + "=" + value
                                            + " is neither C nor F; C used");
            continue;
        }
        // The map key is lowered to match the lookups in For and EntriesOf. Indexing creates the
        // thermometer's entries even if Take then refuses the value.
        Take(*setting, entry, value, name.empty() ? settings.defaults : settings.thermometers[Lowered(name)],
             settings.problems);
    }
    return settings;
}

bool WriteAlarmBand(CIniFile& ini, const std::string& name, std::optional<double> lower, std::optional<double> upper,
                    std::string* error)
{
    auto text = [](std::optional<double> limit) { return limit ? FormatFixed2(*limit) : std::string(); };
    // An existing Unit is kept, and the limits are written unconverted, so they must already be in
    // that unit.
    if (!ini.HasKey(kAlarmsSection, "Unit") && !ini.SetString(kAlarmsSection, "Unit", "C", error))
        return false;
    // A limit not given is written as an empty value rather than left out, so it reads back as an
    // entry of this thermometer's own. The first write that fails ends the chain.
    return ini.SetString(kAlarmsSection, name + ".Lower", text(lower), error)
        && ini.SetString(kAlarmsSection, name + ".Upper", text(upper), error);
}

}  // namespace hidvarnok
