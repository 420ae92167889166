// SPDX-License-Identifier: GPL-3.0-or-later
// See Metrics.h.
#include "Metrics.h"

#include "Acquisition.h"
#include "PosixFile.h"

#include <algorithm>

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
    AddFamily(text, "hidvarnok_temperature_celsius", "gauge", "Current temperature with the calibration applied, in degrees Celsius.",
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
    AddFamily(text, "hidvarnok_alarm_upper_celsius", "gauge", "Upper edge of the alarm band, in degrees Celsius.",
              Each(all, [](const ThermometerMetrics& t) {
                  return t.band.upper ? Text(Number(*t.band.upper)) : Text();
              }));
    AddFamily(text, "hidvarnok_alarm_lower_celsius", "gauge", "Lower edge of the alarm band, in degrees Celsius.",
              Each(all, [](const ThermometerMetrics& t) {
                  return t.band.lower ? Text(Number(*t.band.lower)) : Text();
              }));
    AddFamily(text, "hidvarnok_alarm_firing", "gauge",
              "Whether an alarm of the thermometer fires (1: outside its band for its hold time, lost or without readings) or not (0).",
              Each(all, [](const ThermometerMetrics& t) { return Text(t.firing ? "1" : "0"); }));
    AddFamily(text, "hidvarnok_outside_band_seconds_24h", "gauge",
              "Seconds the thermometer spent outside its alarm band over the last 24 hours.",
              Each(all, [](const ThermometerMetrics& t) { return Text(std::to_string(t.secondsOutside24h)); }));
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
    return RenderThermometers(v);
}

std::string MetricsText(const CAcquisition& engine, const std::vector<NamedStatus>& outputs)
{
    MetricsValues values;
    std::vector<const CThermometer*> bySlot;
    for (const auto& t : engine.Thermometers())
        bySlot.push_back(t.get());
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [](const CThermometer* a, const CThermometer* b) { return a->Slot() < b->Slot(); });
    const bool celsius = engine.Settings().unitCelsius;
    for (const CThermometer* t : bySlot) {
        ThermometerMetrics m;
        m.device = t->SlotName().toStdString();
        m.thermometer = t->LastingName().toStdString();
        m.present = t->Present();
        const std::optional<double> reading = t->CurrentReading();
        m.haveTemperature = reading.has_value();
        m.temperatureCelsius = reading ? CelsiusOf(*reading, celsius) : 0.0;
        m.lastReadingTime = t->LastReadingTime();
        m.readings = t->ReadingsTaken();
        m.logRowsWritten = t->LogRowsWritten();
        m.logRowsFailed = t->LogRowsFailed();
        m.band = t->Band();
        m.firing = t->Alarms().AnyFiring();
        m.secondsOutside24h = t->Alarms().SecondsOutside24h(engine.Settings().clock());
        values.thermometers.push_back(std::move(m));
    }
    std::string text = RenderMetrics(values);
    for (const NamedStatus& output : outputs)
        text += output.status.metrics;
    return text;
}

bool WriteMetricsFile(const std::filesystem::path& file, const std::string& text, std::string* error)
{
    return ReplaceFile(file, text, FileDurability::Unsynced, error);
}

}  // namespace hidvarnok
