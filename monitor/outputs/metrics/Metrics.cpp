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

std::string Number(double value)
{
    char text[400];  // the widest double in fixed notation fits
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}

std::string Labels(const ThermometerMetrics& t)
{
    std::string labels = "{device=\"" + EscapeLabel(t.device) + "\"";
    if (!t.thermometer.empty())
        labels += ",thermometer=\"" + EscapeLabel(t.thermometer) + "\"";
    return labels + "}";
}

struct Sample {
    std::string labels;
    std::string value;
};

// One metric family: its help, its type, then every sample, as the format
// wants them together.
void AddFamily(std::string& text, const char* name, const char* type, const char* help,
               const std::vector<Sample>& samples)
{
    if (samples.empty())
        return;
    text += std::string("# HELP ") + name + " " + help + "\n";
    text += std::string("# TYPE ") + name + " " + type + "\n";
    for (const Sample& sample : samples)
        text += std::string(name) + sample.labels + " " + sample.value + "\n";
}

template <typename Value>
std::vector<Sample> Each(const std::vector<ThermometerMetrics>& all, Value value)
{
    std::vector<Sample> samples;
    for (const ThermometerMetrics& t : all)
        if (std::optional<std::string> v = value(t))
            samples.push_back({Labels(t), *v});
    return samples;
}

std::string RenderThermometers(const MetricsValues& v)
{
    using Text = std::optional<std::string>;
    const std::vector<ThermometerMetrics>& all = v.thermometers;
    std::string text;
    AddFamily(text, "hidvarnok_temperature_celsius", "gauge", "Current temperature as displayed, in degrees Celsius.",
              Each(all, [](const ThermometerMetrics& t) {
                  return t.haveTemperature && std::isfinite(t.temperatureCelsius) ? Text(Number(t.temperatureCelsius))
                                                                                  : Text();
              }));
    AddFamily(text, "hidvarnok_last_reading_timestamp_seconds", "gauge",
              "When the last valid reading came, in seconds since the epoch.",
              Each(all, [](const ThermometerMetrics& t) {
                  return t.lastReadingTime > 0 ? Text(std::to_string(t.lastReadingTime)) : Text();
              }));
    AddFamily(text, "hidvarnok_thermometer_present", "gauge", "Whether a thermometer answers (1) or none is found (0).",
              Each(all, [](const ThermometerMetrics& t) { return Text(t.present ? "1" : "0"); }));
    if (const std::optional<BandCelsius>& band = v.band) {
        AddFamily(text, "hidvarnok_alarm_upper_celsius", "gauge", "Upper edge of the alarm band, in degrees Celsius.",
                  Each(all, [&band](const ThermometerMetrics&) { return Text(Number(band->upper)); }));
        AddFamily(text, "hidvarnok_alarm_lower_celsius", "gauge", "Lower edge of the alarm band, in degrees Celsius.",
                  Each(all, [&band](const ThermometerMetrics&) { return Text(Number(band->lower)); }));
    }
    AddFamily(text, "hidvarnok_readings_total", "counter", "Readings taken since start.",
              Each(all, [](const ThermometerMetrics& t) { return Text(std::to_string(t.readings)); }));
    AddFamily(text, "hidvarnok_log_rows_written_total", "counter", "Rows written to the CSV log since start.",
              Each(all, [](const ThermometerMetrics& t) { return Text(std::to_string(t.logRowsWritten)); }));
    AddFamily(text, "hidvarnok_log_rows_failed_total", "counter", "CSV log saves that failed since start.",
              Each(all, [](const ThermometerMetrics& t) { return Text(std::to_string(t.logRowsFailed)); }));
    return text;
}

}  // namespace

std::string RenderMetrics(const MetricsValues& v)
{
    std::string text = RenderThermometers(v);
    const std::string labels = v.emailLabelled && v.thermometers.size() == 1 ? Labels(v.thermometers.front()) : "";
    AddFamily(text, "hidvarnok_email_attempts_total", "counter", "E-mail reports attempted since start.",
              {{labels, std::to_string(v.emailAttempts)}});
    AddFamily(text, "hidvarnok_email_successes_total", "counter", "E-mail reports the server accepted since start.",
              {{labels, std::to_string(v.emailSuccesses)}});
    if (v.mqttConnected >= 0)
        AddFamily(text, "hidvarnok_mqtt_connected", "gauge", "Whether the MQTT broker connection is up (1) or not (0).",
                  {{"", std::to_string(v.mqttConnected)}});
    AddFamily(text, "hidvarnok_email_last_success_timestamp_seconds", "gauge",
              "Unix time of the last e-mail report the server accepted, 0 if none since start.",
              {{labels, std::to_string(v.emailLastSuccess)}});
    AddFamily(text, "hidvarnok_email_last_failure_timestamp_seconds", "gauge",
              "Unix time of the last e-mail report that failed, 0 if none since start.",
              {{labels, std::to_string(v.emailLastFailure)}});
    return text;
}

bool WriteMetricsFile(const std::filesystem::path& file, const std::string& text, std::string* error)
{
    return ReplaceFile(file, text, FileDurability::Unsynced, error);
}

}  // namespace hidvarnok
