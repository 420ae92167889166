// SPDX-License-Identifier: GPL-3.0-or-later
// What the web view serves, rendered from a snapshot the engine's thread
// published: the page and its own files (embedded under :/web), the chart
// library where Debian's libjs-chart.js installs it, /metrics, and the JSON
// of /api/v1; the ranges the memory does not hold, the daily table and the
// excursions from the history store (see WebHistory.h). Made once at start;
// after that only read, from any thread, and never touching the engine.
#pragma once

#include "AcquisitionRules.h"
#include "AlarmEvents.h"
#include "Output.h"
#include "ReadingHistory.h"
#include "WebHistory.h"
#include "WebServer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hidvarnok {

// One firing alarm of a thermometer, as its alarm events gave it.
struct WebAlarm {
    AlarmEventKind condition = AlarmEventKind::OutsideBand;  // the firing kind
    std::int64_t since = 0;           // when the condition began
    std::string acknowledgedBy;       // empty: not acknowledged
    std::int64_t acknowledgedAt = 0;  // 0: not acknowledged
};

// A thermometer's alarm state, folded from its alarm events in order.
struct WebAlarmState {
    std::vector<WebAlarm> firing;     // in the order they fired
    std::int64_t silencedUntil = 0;   // 0: not silenced
    int minutesOutside24h = 0;
    void Take(const AlarmEvent& event);
    bool operator==(const WebAlarmState& other) const;

private:
    void Resolve(AlarmEventKind condition);
};

// The maximum, minimum and average of every reading in a history's last
// hour before now, in the display unit to two decimals, and how many and
// since when; nothing before its first reading.
struct HourStatistics {
    Statistics statistics;
    long long count = 0;
    std::int64_t from = 0;
    bool operator==(const HourStatistics& other) const;
};
std::optional<HourStatistics> LastHourStatistics(const CReadingHistory::View& history, std::int64_t now, bool celsius);

// One thermometer as the page shows it.
struct WebThermometer {
    enum class State { Reading, OutsideBand, NoReading, Lost };
    int id = 0;            // the engine's: what an acknowledgement or a silence names
    std::string name;      // the name its outputs use
    std::string location;  // where it is plugged
    State state = State::Lost;
    std::optional<double> value;       // in the display unit, while it reads
    std::optional<Statistics> statistics;  // in the display unit, once it has read since found
    std::int64_t lastReadingTime = 0;  // seconds since the epoch, 0: none since start
    std::int64_t lostSince = 0;        // seconds since the epoch while lost, 0: not lost or since before start
    WebAlarmState alarms;
    CReadingHistory::View history;     // degrees Celsius
    std::optional<HourStatistics> hour;  // of the history's last hour: what its sparkline draws
    // The snapshot version at which its reading (value, lastReadingTime)
    // and the rest of what it shows last changed.
    std::uint64_t readingVersion = 0;
    std::uint64_t stateVersion = 0;
    std::uint64_t hourVersion = 0;
};

// Everything the web view serves that changes, as one immutable whole.
struct WebSnapshot {
    // Grows with each snapshot, and starts past any earlier run's (see
    // WebView.cpp), so a client's `since` from before a restart gets all.
    std::uint64_t version = 0;
    std::uint64_t listVersion = 0;     // when the thermometers, their order or the unit last changed
    std::uint64_t outputsVersion = 0;  // when an output's status or the band last changed
    bool celsius = true;
    int readInterval = 1;  // seconds between readings
    double alarmLower = 0.0;  // the alarm band in force, in the display unit
    double alarmUpper = 0.0;
    std::vector<WebThermometer> thermometers;
    std::string metrics;               // the Prometheus text
    std::vector<NamedStatus> outputs;  // every output's status
};

// The range a request asks for: from and to, each optional (to: now; from:
// a default span before to); why it is refused, when it is.
struct AskedRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
    QString refused;
};

// What a request for the daily table or the excursions asks for (a
// thermometer or all, a range, json or csv, and the store to read), or why
// it is refused.
struct TableAsked {
    AskedRange range;
    std::string name;
    bool csv = false;
    history::CHistoryStore* store = nullptr;
    std::optional<WebResponse> refused;
};

class CWebPages
{
public:
    // Reads the page's files from the resources and the chart library from
    // chartFile; a chart library that cannot be read is not served (the
    // page then shows the values without the curve). outputTexts: what the
    // outputs' statuses may say, translated with the page's texts.
    // history: the store to read, none: the memory alone.
    CWebPages(const std::string& chartFile, const std::vector<OutputTexts>& outputTexts,
              std::shared_ptr<CWebHistory> history = nullptr);

    // The answer to a GET of path with its query at time now (seconds since
    // the epoch); no value: no such path.
    std::optional<WebResponse> Answer(const WebSnapshot& snapshot, const std::string& path, const WebQuery& query,
                                      std::int64_t now) const;

    static constexpr const char* kChartPath = "/javascript/chart.js/chart.min.js";

private:
    WebResponse Thermometers(const WebSnapshot& snapshot, const WebQuery& query, std::int64_t now) const;
    WebResponse Sparklines(const WebSnapshot& snapshot, const WebQuery& query, std::int64_t now) const;
    std::optional<WebResponse> History(const WebSnapshot& snapshot, const WebQuery& query, std::int64_t now) const;
    std::optional<WebResponse> HistoryRange(const WebSnapshot& snapshot, const WebThermometer* live,
                                            const std::string& name, const WebQuery& query, std::int64_t now) const;
    static WebResponse Days(const WebSnapshot& snapshot, const TableAsked& asked);
    static WebResponse Excursions(const WebSnapshot& snapshot, const TableAsked& asked, std::int64_t now);
    WebResponse Texts(const WebQuery& query) const;

    std::map<std::string, WebResponse> m_files;  // by path, with validators and gzip forms
    QStringList m_languages;                     // the translations embedded
    std::map<QString, std::string> m_texts;      // the page's texts by language ("": as in the code)
    std::shared_ptr<CWebHistory> m_history;
};

}  // namespace hidvarnok
