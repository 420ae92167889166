// SPDX-License-Identifier: GPL-3.0-or-later
// See SettingsDocs.h.
#include "SettingsDocs.h"

#include "Config.h"
#include "SettingsTable.h"

#include <climits>
#include <stdexcept>
#include <utility>

namespace hidvarnok {
namespace {

// Turns the two tables of settings into the text of the example INI file and of the man page.
// ExampleConfig and ManPageKeys walk AllSettings and then AlarmSettingsTable in table order, take
// each entry's meaning, add its default and range from DefaultAndRange or AlarmKeyText, and bring
// the result into their format with Comment or Roff. Both finish the whole block of keys before
// they hand it to Replaced, which puts it where the template's marker line was.
std::string UnitOf(const Setting& setting)
{
    switch (setting.kind) {
    case SettingKind::kSeconds:
        return " seconds";
    case SettingKind::kMinutes:
        return " minutes";
    default:
        return "";
    }
}

// "1 to 3600 seconds"; empty for text and for any whole number.
std::string RangeText(const Setting& setting)
{
    // A range over all of int, as m_AUpper has, says nothing to a reader and counts as none.
    if (!setting.range || (setting.range->min == INT_MIN && setting.range->max == INT_MAX))
        return {};
    // Open at the top: SaveItems gives "0 or more".
    if (setting.range->max == INT_MAX)
        return std::to_string(setting.range->min) + " or more" + UnitOf(setting);
    return std::to_string(setting.range->min) + " to " + std::to_string(setting.range->max) + UnitOf(setting);
}

// "Default: 5; range: 1 to 3600 seconds."; the default of a key whose
// default the program computes is told by its meaning.
std::string DefaultAndRange(const Setting& setting)
{
    // Choices go before a range: JournalReadings gives "Default: all; range: one of all, changes."
    const std::string choices = SettingChoicesText(setting);
    const std::string range = choices.empty() ? RangeText(setting) : "one of " + choices;
    // A missing default differs from an empty one: the first is left out here, the second is a
    // real default and shown as the word "empty".
    if (!setting.def)
        return range.empty() ? "" : "Range: " + range + ".";
    return "Default: " + (setting.def->empty() ? std::string("empty") : std::string(*setting.def))
        + (range.empty() ? "" : "; range: " + range) + ".";
}

// What an [Alarms] key may be, its default and its range:
// "<name>.Hold too. Default: 60; range: 0 to 86400."
std::string AlarmKeyText(const AlarmSetting& setting)
{
    std::string text;
    if (setting.plain && setting.own)
        text = "For every thermometer, or <name>." + std::string(setting.key) + " for one.";
    else if (setting.own)
        text = "Only as <name>." + std::string(setting.key) + ", for one thermometer.";
    else
        text = "For every thermometer.";
    // A semicolon when the range goes on in the same sentence, else a full stop: Unit gives
    // "Default: C."
    if (!setting.def.empty())
        text += " Default: " + std::string(setting.def) + (setting.number ? ";" : ".");
    if (setting.number) {
        const auto bound = [&](double value) {
            return setting.decimals ? FormatFixed2(value) : std::to_string(static_cast<long long>(value));
        };
        text += std::string(setting.def.empty() ? " Range: " : " range: ") + bound(setting.min) + " to "
            + bound(setting.max) + ".";
    }
    return text;
}

// The template around the keys: what comes before and after its marker line.
std::string Replaced(std::string_view templateText, const std::string& keys)
{
    // Only the first marker is replaced; a template without one throws, so a document without its
    // keys is not produced.
    const size_t marker = templateText.find(kKeysMarker);
    if (marker == std::string_view::npos)
        throw std::runtime_error(std::string("no line with ") + kKeysMarker + " in the template");
    // The whole line goes, with any text beside the marker and its line end, so keys must end with
    // a line end of its own.
    const size_t begin = templateText.rfind('\n', marker);
    const size_t lineBegin = begin == std::string_view::npos ? 0 : begin + 1;
    const size_t end = templateText.find('\n', marker);
    const size_t lineEnd = end == std::string_view::npos ? templateText.size() : end + 1;
    return std::string(templateText.substr(0, lineBegin)) + keys + std::string(templateText.substr(lineEnd));
}

// Text for roff: hyphens as minus signs (options, paths), backslashes
// doubled, no line that starts with a control character.
std::string Roff(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the start of the text is looked at, so text must be a single line. The zero-width \&
    // keeps a leading dot or quote from being read as a request.
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// text as comment lines of at most 79 characters, broken between words.
std::string Comment(std::string_view text)
{
    constexpr size_t kWidth = 79;
    std::string lines;
    std::string line = ";";
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(' ', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(begin, end - begin);
        // A line that holds only ";" takes its word whatever the length, so a word wider than
        // kWidth gets a line of its own and no empty comment line comes before it.
        if (line.size() > 1 && line.size() + 1 + word.size() > kWidth)
            lines += std::exchange(line, ";") + "\n";
        line += " ";
        line += word;
        begin = end + 1;
    }
    return lines + line + "\n";
}

}  // namespace

std::string ExampleConfig(std::string_view templateText)
{
    std::string keys;
    for (const Setting& setting : AllSettings()) {
        keys += Comment(std::string(setting.meaning) + " " + DefaultAndRange(setting));
        // A live empty value would take the place of the default the program computes, so such a
        // key is commented out; a key whose default is empty stays live, as in "m_smtp=".
        keys += (setting.def ? "" : ";") + std::string(setting.key) + "=" + std::string(setting.def.value_or("")) + "\n\n";
    }
    keys += Comment("The alarm rules: a plain key for every thermometer, <name>.<key> for one (the name as"
                    " [Thermometers] gives it, or its place).");
    keys += ";[Alarms]\n";
    for (const AlarmSetting& setting : AlarmSettingsTable()) {
        keys += Comment(std::string(setting.meaning) + " " + AlarmKeyText(setting));
        // A key without a plain form needs a thermometer's name, so an example name goes before
        // it: ";Freezer A.Lower=".
        keys += ";" + std::string(setting.plain ? "" : "Freezer A.") + std::string(setting.key) + "="
            + std::string(setting.def) + "\n";
    }
    keys += "\n";
    return Replaced(templateText, keys);
}

std::string ManPageKeys(std::string_view templateText)
{
    std::string keys = ".SH KEYS\n"
                       "Every key of the section\n"
                       ".B [ConfigInfo]\n"
                       "of\n"
                       ".IR Config.ini ,\n"
                       "with its default and range. Keys match in any case; a value that cannot be used is\n"
                       "named at start and by\n"
                       ".BR \\-\\-check\\-config .\n";
    for (const Setting& setting : AllSettings()) {
        // The keys hold only letters and underscores, so they need no Roff.
        keys += ".TP\n.B " + std::string(setting.key) + "\n";
        keys += Roff(setting.meaning) + "\n";
        // Empty for a computed default without a range, as for MqttTopic; an empty line would show
        // as a gap in the page.
        if (const std::string more = DefaultAndRange(setting); !more.empty())
            keys += Roff(more) + "\n";
    }
    keys += ".SS [Alarms]\n"
            "The alarm rules: a plain key for every thermometer,\n"
            ".IB name . key\n"
            "for one (the name as\n"
            ".B [Thermometers]\n"
            "gives it, or its place).\n";
    for (const AlarmSetting& setting : AlarmSettingsTable()) {
        keys += ".TP\n.B " + std::string(setting.key) + "\n";
        keys += Roff(setting.meaning) + "\n" + Roff(AlarmKeyText(setting)) + "\n";
    }
    return Replaced(templateText, keys);
}

}  // namespace hidvarnok
