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
    bool haveTemperature = false;  // a reading exists since start or since the thermometer was found
    double temperatureCelsius = 0.0;
    long long readings = 0;
    long long logRowsWritten = 0;
    long long logRowsFailed = 0;
    long long emailAttempts = 0;
    long long emailSuccesses = 0;
    long long emailLastSuccess = 0;  // Unix time, 0: no report accepted yet
    long long emailLastFailure = 0;  // Unix time, 0: no report failed yet
};

std::string RenderMetrics(const MetricsValues& values);

// Replaces the file with the rendered values (temporary file, then rename).
bool WriteMetricsFile(const std::filesystem::path& file, const MetricsValues& values, std::string* error);

}  // namespace hidvarnok
