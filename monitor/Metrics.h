// The figures a fleet monitor scrapes, in the text format of the Prometheus
// node_exporter textfile collector, written whole so that a scrape never
// sees half a file.
#pragma once

#include <filesystem>
#include <string>

namespace hidvarnok {

struct MetricsValues {
    std::string device;            // label of the thermometer being read ("HID Device 01")
    bool present = false;          // a thermometer answers
    bool haveTemperature = false;  // a current reading: since start or the thermometer was found, and not stale
    double temperatureCelsius = 0.0;
    long long lastReadingTime = 0;  // seconds since the epoch of the last valid reading; 0: none since start
    long long readings = 0;
    long long logRowsWritten = 0;
    long long logRowsFailed = 0;
    long long emailAttempts = 0;
    long long emailSuccesses = 0;
};

std::string RenderMetrics(const MetricsValues& values);

// Replaces the file with the rendered values (temporary file, then rename).
bool WriteMetricsFile(const std::filesystem::path& file, const MetricsValues& values, std::string* error);

}  // namespace hidvarnok
