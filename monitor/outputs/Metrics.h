// SPDX-License-Identifier: GPL-3.0-or-later
// The figures a fleet monitor scrapes, in the text format of the Prometheus
// node_exporter textfile collector, written whole so that a scrape never
// sees half a file.
#pragma once

#include "AlarmEvents.h"
#include "Output.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hidvarnok {

// One thermometer.
struct ThermometerMetrics {
    std::string device;            // label "device": its list name now ("HID Device 01")
    std::string thermometer;       // label "thermometer": its lasting name; empty: no such label
    bool present = false;          // it answers
    bool haveTemperature = false;  // a current reading: since start or it was found, and not stale
    double temperatureCelsius = 0.0;
    long long lastReadingTime = 0;  // seconds since the epoch of the last valid reading; 0: none since start
    long long readings = 0;
    long long logRowsWritten = 0;
    long long logRowsFailed = 0;
    BandCelsius band;  // its own alarm band; a side without a limit has no sample
    bool firing = false;                // an alarm of it fires now (acknowledged or not)
    long long secondsOutside24h = 0;    // outside its band over the last 24 hours
};

// Every thermometer the engine follows.
struct MetricsValues {
    std::vector<ThermometerMetrics> thermometers;
};

std::string RenderMetrics(const MetricsValues& values);

// The whole text: the engine's thermometers, then each output's own families.
std::string MetricsText(const CAcquisition& engine, const std::vector<NamedStatus>& outputs);

// Replaces the file with the text (temporary file, then rename).
bool WriteMetricsFile(const std::filesystem::path& file, const std::string& text, std::string* error);

}  // namespace hidvarnok
