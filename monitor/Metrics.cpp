// See Metrics.h.
#include "Metrics.h"

#include "PosixFile.h"

#include <cmath>
#include <charconv>

namespace hidvarnok {
namespace {

// Label values escape backslash, double quote and line feed.
std::string EscapeLabel(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

void Add(std::string& text, const char* name, const char* type, const char* help, const std::string& labels,
         const std::string& value)
{
    text += std::string("# HELP ") + name + " " + help + "\n";
    text += std::string("# TYPE ") + name + " " + type + "\n";
    text += std::string(name) + labels + " " + value + "\n";
}

std::string Number(double value)
{
    char text[400];  // the widest double in fixed notation fits
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}

}  // namespace

std::string RenderMetrics(const MetricsValues& v)
{
    const std::string labels = "{device=\"" + EscapeLabel(v.device) + "\"}";
    std::string text;
    if (v.haveTemperature && std::isfinite(v.temperatureCelsius))
        Add(text, "hidvarnok_temperature_celsius", "gauge", "Current temperature as displayed, in degrees Celsius.",
            labels, Number(v.temperatureCelsius));
    Add(text, "hidvarnok_thermometer_present", "gauge", "Whether a thermometer answers (1) or none is found (0).",
        labels, v.present ? "1" : "0");
    Add(text, "hidvarnok_readings_total", "counter", "Readings taken since start.", labels,
        std::to_string(v.readings));
    Add(text, "hidvarnok_log_rows_written_total", "counter", "Rows written to the CSV log since start.", labels,
        std::to_string(v.logRowsWritten));
    Add(text, "hidvarnok_log_rows_failed_total", "counter", "CSV log saves that failed since start.", labels,
        std::to_string(v.logRowsFailed));
    Add(text, "hidvarnok_email_attempts_total", "counter", "E-mail reports attempted since start.", labels,
        std::to_string(v.emailAttempts));
    Add(text, "hidvarnok_email_successes_total", "counter", "E-mail reports the server accepted since start.",
        labels, std::to_string(v.emailSuccesses));
    Add(text, "hidvarnok_email_last_success_timestamp_seconds", "gauge",
        "Unix time of the last e-mail report the server accepted, 0 if none since start.", labels,
        std::to_string(v.emailLastSuccess));
    Add(text, "hidvarnok_email_last_failure_timestamp_seconds", "gauge",
        "Unix time of the last e-mail report that failed, 0 if none since start.", labels,
        std::to_string(v.emailLastFailure));
    return text;
}

bool WriteMetricsFile(const std::filesystem::path& file, const MetricsValues& values, std::string* error)
{
    return ReplaceFile(file, RenderMetrics(values), FileDurability::Unsynced, error);
}

}  // namespace hidvarnok
