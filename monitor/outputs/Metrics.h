// The figures a fleet monitor scrapes, in the text format of the Prometheus
// node_exporter textfile collector, written whole so that a scrape never
// sees half a file.
#pragma once

#include "AlarmEvents.h"
#include "Output.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
    // Its alarms, as the events told them.
    bool firing = false;               // an alarm of it fires now
    std::optional<BandCelsius> band;   // its own band; none: the default band
    int minutesOutside24h = 0;
};

// The alarm state of each thermometer as the events tell it: which firing
// conditions hold (until their resolution), its band and its minutes
// outside over 24 hours. Fed by an output's TakeEvent.
class CAlarmStates
{
public:
    struct State {
        std::set<AlarmEventKind> firing;  // OutsideBand, Lost, NoReading, OutsideTooLong
        BandCelsius band;
        int minutesOutside24h = 0;
    };
    void Take(const AlarmEvent& event);
    // Null before its first event.
    const State* Find(int id) const;

private:
    std::map<int, State> m_states;
};

// Every thermometer the engine follows, and the alarm band.
struct MetricsValues {
    std::vector<ThermometerMetrics> thermometers;
    BandCelsius band;
};

std::string RenderMetrics(const MetricsValues& values);

// The whole text: the engine's thermometers with their alarms, then each
// output's own families.
std::string MetricsText(const CAcquisition& engine, const CAlarmStates& alarms, const std::vector<NamedStatus>& outputs);

// Replaces the file with the text (temporary file, then rename).
bool WriteMetricsFile(const std::filesystem::path& file, const std::string& text, std::string* error);

}  // namespace hidvarnok
