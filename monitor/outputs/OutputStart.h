// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that starts and ends a monitor, for the window and the
// service alike: the engine takes the configuration (and, with ReadAll=1,
// follows every thermometer under its lasting name), every output the
// configuration asks for starts, and at the end the log's last rows and the
// outputs' leftovers are told the same way.
#pragma once

#include "Config.h"
#include "IniFile.h"
#include "LogWriter.h"
#include "Outputs.h"
#include "ThermometerNames.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

class CAcquisition;

namespace hidvarnok {

struct StartedMonitor {
    std::vector<std::string> settingsNotes;   // unknown keys, values out of range: each named once
    CThermometerNames names;                  // [Thermometers], as loaded
    std::vector<std::string> nameProblems;    // names refused: their thermometers keep their location
    std::vector<COutputs::Problem> outputProblems;  // outputs that stay off
};

// Before the engine starts.
StartedMonitor StartMonitor(const CIniFile& ini, const Config& config, CAcquisition& engine, COutputs& outputs);

struct FinishedMonitor {
    std::vector<CLogWriter::Leftover> leftovers;  // log rows that could not be written
    std::vector<std::string> outputLeftovers;     // what outputs could not finish
    // For standard error: the rows as CSV lines after a line that says why,
    // then the outputs' leftovers, each line starting with "hid-varnok: ".
    std::string text;
};

// Tries once more to write the rows that wait (at most wait for the disks,
// in all), keeps the alarm state as it stands and stops the outputs within
// the same wait.
FinishedMonitor FinishMonitor(CAcquisition& engine, COutputs& outputs,
                              std::chrono::milliseconds wait = CLogWriter::kEndWait);

// Every note of a start, a line each, as the window shows them and
// --check-config prints them: the settings' notes, the names refused, then
// "<title> off: <why>" for each output that stays off.
std::vector<std::string> StartNotes(const StartedMonitor& started);

// --check-config: reads file as a start does, starts each output it asks for
// and stops it again at once (nothing is read or sent), and prints every note
// to out, then one line that tells whether the file can be used. The exit
// code: 0 when it can be used as it stands (no note), else 1; a missing or
// unreadable file, or one that gives the defaults, is 1 too.
int CheckConfig(const std::filesystem::path& file, const std::string& program, std::FILE* out);

// The port the web view serves on; 0: none.
std::uint16_t WebPort(const COutputs& outputs);

}  // namespace hidvarnok
