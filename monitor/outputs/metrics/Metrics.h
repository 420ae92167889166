// The figures a fleet monitor scrapes, in the text format of the Prometheus
// node_exporter textfile collector, written whole so that a scrape never
// sees half a file.
#pragma once

#include "AlarmEvents.h"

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
};

// Every thermometer the engine follows, with the figures of the outputs.
struct MetricsValues {
    std::vector<ThermometerMetrics> thermometers;
    // The e-mail figures carry the labels of the one thermometer when the
    // engine follows the chosen one, and none when it follows them all.
    bool emailLabelled = false;
    long long emailAttempts = 0;
    long long emailSuccesses = 0;
    long long emailLastSuccess = 0;  // Unix time, 0: no report accepted yet
    long long emailLastFailure = 0;  // Unix time, 0: no report failed yet
    int mqttConnected = -1;  // the MQTT broker connection: 1 up, 0 down, -1 no broker configured
    std::optional<BandCelsius> band;
};

std::string RenderMetrics(const MetricsValues& values);

// Replaces the file with the text (temporary file, then rename).
bool WriteMetricsFile(const std::filesystem::path& file, const std::string& text, std::string* error);

}  // namespace hidvarnok
