// SPDX-License-Identifier: LGPL-2.1-or-later
#include "TemperatureProgramme.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace hidvarnok {
namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// A number with '.' for decimals whatever the locale (a Qt program runs
// under the desktop's LC_NUMERIC); the whole word or nothing.
std::optional<double> Number(const std::string& word)
{
    double value = 0.0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "30", "30s", "10m", "1.5h": seconds, not negative.
std::optional<double> Duration(const std::string& word)
{
    if (word.empty())
        return std::nullopt;
    double unit = 1.0;
    std::string number = word;
    switch (word.back()) {
    case 's': unit = 1.0; number.pop_back(); break;
    case 'm': unit = 60.0; number.pop_back(); break;
    case 'h': unit = 3600.0; number.pop_back(); break;
    default: break;
    }
    const std::optional<double> value = Number(number);
    if (!value || *value < 0.0)
        return std::nullopt;
    return *value * unit;
}

// What the thermometer can show: 12-bit two's complement in 1/16 degree.
bool Measurable(double celsius) { return celsius >= -128.0 && celsius <= 127.9375; }

}  // namespace

std::optional<TemperatureProgramme> TemperatureProgramme::Parse(const std::string& items, std::string& error)
{
    TemperatureProgramme programme;
    std::optional<double> current;
    auto refuse = [&error](const std::string& item, const std::string& why) {
        error = "\"" + Trimmed(item) + "\": " + why;
        return std::nullopt;
    };
    for (const std::string& item : Split(items, ',')) {
        const std::vector<std::string> w = Words(item);
        if (programme.m_repeat)
            return refuse(item, "nothing may follow repeat");
        if (w.empty())
            return refuse(item, "an empty item");
        if (w.size() == 1 && w[0] == "repeat") {
            programme.m_repeat = true;
            continue;
        }
        if (w.size() == 2 && w[0] == "noise") {
            const std::optional<double> amplitude = Number(w[1]);
            if (!amplitude || *amplitude < 0.0 || *amplitude > 50.0)
                return refuse(item, "noise takes an amplitude from 0 to 50 degrees");
            programme.m_noise = *amplitude;
            continue;
        }
        const bool ramp = w[0] == "to";
        const size_t at = ramp ? 1 : 0;
        const std::optional<double> celsius = at < w.size() ? Number(w[at]) : std::nullopt;
        if (!celsius)
            return refuse(item, "expected \"T\", \"T for D\", \"to T over D\", \"noise A\" or \"repeat\"");
        if (!Measurable(*celsius))
            return refuse(item, "the thermometer shows -128 to 127.9375 degrees only");
        double seconds = 0.0;
        if (w.size() == at + 1) {
            if (ramp)
                return refuse(item, "a ramp needs \"over D\"");
        } else {
            const char* keyword = ramp ? "over" : "for";
            const std::optional<double> duration = w.size() == at + 3 && w[at + 1] == keyword
                ? Duration(w[at + 2]) : std::nullopt;
            if (!duration)
                return refuse(item, std::string("expected \"") + keyword + " D\" with D like 30s, 10m or 2h");
            seconds = *duration;
        }
        if (ramp && !current)
            return refuse(item, "a ramp needs a temperature to start from");
        programme.m_segments.push_back({ramp ? *current : *celsius, *celsius, seconds});
        current = celsius;
    }
    if (!current)
        return refuse(items, "no temperature");
    programme.m_end = *current;
    return programme;
}

double TemperatureProgramme::CelsiusAt(double seconds) const
{
    double total = 0.0;
    for (const Segment& segment : m_segments)
        total += segment.seconds;
    if (seconds < 0.0)
        seconds = 0.0;
    if (m_repeat && total > 0.0)
        seconds = std::fmod(seconds, total);
    for (const Segment& segment : m_segments) {
        if (seconds < segment.seconds)
            return segment.from + (segment.to - segment.from) * (seconds / segment.seconds);
        seconds -= segment.seconds;
    }
    return m_end;
}

const TemperatureProgramme* SimulationProgrammes::For(int number) const
{
    const auto found = byThermometer.find(number);
    if (found != byThermometer.end())
        return &found->second;
    return others ? &*others : nullptr;
}

std::optional<SimulationProgrammes> ParseSimulationProgrammes(const std::string& text, std::string& error)
{
    SimulationProgrammes programmes;
    int lineNumber = 0;
    for (const std::string& line : Split(text, '\n')) {
        ++lineNumber;
        const std::string content = line.substr(0, line.find('#'));
        for (const std::string& rawEntry : Split(content, ';')) {
            const std::string entry = Trimmed(rawEntry);
            if (entry.empty())
                continue;
            const std::string where = "line " + std::to_string(lineNumber) + ", \"" + entry + "\": ";
            const auto colon = entry.find(':');
            if (colon == std::string::npos) {
                error = where + "expected \"N: items\" or \"*: items\"";
                return std::nullopt;
            }
            const std::string target = Trimmed(entry.substr(0, colon));
            std::string itemError;
            std::optional<TemperatureProgramme> programme =
                TemperatureProgramme::Parse(entry.substr(colon + 1), itemError);
            if (!programme) {
                error = where + itemError;
                return std::nullopt;
            }
            int number = 0;
            const auto parsed = std::from_chars(target.data(), target.data() + target.size(), number);
            const bool isNumber = !target.empty() && parsed.ec == std::errc() && parsed.ptr == target.data() + target.size();
            if (target == "*" && !programmes.others) {
                programmes.others = std::move(*programme);
            } else if (isNumber && number >= 1 && programmes.byThermometer.count(number) == 0) {
                programmes.byThermometer.emplace(number, std::move(*programme));
            } else {
                error = where + "\"" + target + "\" is no thermometer number (1, 2, ...) or \"*\", or it has an entry already";
                return std::nullopt;
            }
        }
    }
    return programmes;
}

}  // namespace hidvarnok
