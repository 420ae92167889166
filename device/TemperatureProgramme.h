// SPDX-License-Identifier: LGPL-2.1-or-later
// A temperature programme for simulated thermometers: steps, ramps and noise
// in time, so a run can show an excursion, a noisy limit or a defrost cycle.
//
// One entry per thermometer, entries on lines or separated by ';', '#' starts
// a comment:
//     1: 4 for 10m, to 12 over 2m, 12 for 20m, to 4 over 5m, repeat
//     2: 30, noise 0.0625
//     *: -20 for 6h, to -5 over 20m, to -20 over 40m, repeat
// "N:" is the Nth simulated thermometer (from 1), "*:" every one without an
// entry of its own. Items, separated by ',':
//     T               jump to T (and stay there when it is the last item)
//     T for D         jump to T and stay there for D
//     to T over D     go from where it is to T in a straight line over D
//     noise A         add uniform noise of at most +-A to every reading
//     repeat          start again from the first item after the last one
// Temperatures in degrees Celsius (decimals with '.'); durations with s, m or
// h (a bare number: seconds). Without repeat the last temperature stays.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hidvarnok {

class TemperatureProgramme {
public:
    // Parses one entry's items ("4 for 10m, to 12 over 2m"); nullopt and
    // the error, naming the item, when it cannot.
    static std::optional<TemperatureProgramme> Parse(const std::string& items, std::string& error);

    // The programme's temperature at `seconds` after its start, without noise.
    double CelsiusAt(double seconds) const;
    double Noise() const { return m_noise; }

private:
    struct Segment {
        double from = 0.0;  // the temperature at the segment's start
        double to = 0.0;    // and at its end (equal for a hold)
        double seconds = 0.0;
    };
    std::vector<Segment> m_segments;
    double m_end = 0.0;  // the temperature once every segment is over
    double m_noise = 0.0;
    bool m_repeat = false;
};

// The programmes of a simulation: by thermometer (from 1), and the one for
// every other ("*:"), if any.
struct SimulationProgrammes {
    std::map<int, TemperatureProgramme> byThermometer;
    std::optional<TemperatureProgramme> others;
    const TemperatureProgramme* For(int number) const;
};

// Parses a whole programme text; nullopt and the error, naming the line or
// entry, when it cannot.
std::optional<SimulationProgrammes> ParseSimulationProgrammes(const std::string& text, std::string& error);

}  // namespace hidvarnok
