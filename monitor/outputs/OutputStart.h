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
#include <cstdint>
#include <string>
#include <vector>

class CAcquisition;

namespace hidvarnok {

struct StartedMonitor {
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
// in all) and stops the outputs within the same wait.
FinishedMonitor FinishMonitor(CAcquisition& engine, COutputs& outputs,
                              std::chrono::milliseconds wait = CLogWriter::kEndWait);

// The port the web view serves on; 0: none.
std::uint16_t WebPort(const COutputs& outputs);

}  // namespace hidvarnok
