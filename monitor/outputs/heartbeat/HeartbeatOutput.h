// SPDX-License-Identifier: GPL-3.0-or-later
// The heartbeat (a dead man's switch): HeartbeatUrl is requested every
// HeartbeatInterval seconds while every thermometer followed gives readings,
// so that an outside service (healthchecks.io, Uptime Kuma's push monitors)
// raises the alarm when the pings stop: a monitor that died, hangs or lost
// power is noticed too. While one does not give readings, HeartbeatFailUrl
// is requested instead (healthchecks.io's /fail, Uptime Kuma's
// ?status=down), or, without it, nothing. A thread of its own sends, so the
// engine never waits; a ping still under way when the next is due gives way
// to it.
#pragma once

#include "HttpSender.h"
#include "Output.h"

#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace hidvarnok {

struct HeartbeatSettings {
    std::string url;      // "HeartbeatUrl": empty, the output is off
    std::string failUrl;  // "HeartbeatFailUrl": empty, the pings stop instead
    int intervalSeconds = 60;  // "HeartbeatInterval"
    std::string caFile;   // "HeartbeatCaFile": empty, the system's CAs
};

// Takes the keys from ini. False, with the reason naming the key in error,
// when one cannot be used; true with an empty url when HeartbeatUrl is not set.
bool ReadHeartbeatSettings(const CIniFile& ini, HeartbeatSettings& settings, std::string& error);

class CHeartbeatOutput : public COutput
{
    Q_OBJECT
public:
    CHeartbeatOutput(HeartbeatSettings settings, CAcquisition& engine, const std::string& userAgent);
    ~CHeartbeatOutput() override;

    OutputStatus Status() const override;
    std::vector<std::string> Stop(Deadline deadline) override;

private:
    // Each interval: which URL the thermometers' state calls for, if any.
    void Beat();
    // Every thermometer followed gives readings; else the first that does
    // not, by name.
    std::optional<std::string> Silent() const;
    void Run();
    std::optional<Deadline> GiveUpAt() const;

    const HeartbeatSettings m_settings;
    CAcquisition& m_engine;
    CHttpSender m_sender;
    QTimer m_timer;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::string> m_due;  // the URL to request next
    bool m_stopping = false;
    Deadline m_deadline{};
    std::uint64_t m_delivered = 0;
    std::uint64_t m_failed = 0;
    std::string m_health;    // "ok", or which thermometer gives no reading
    std::string m_problem;   // the last request's failure; empty while they arrive
    std::string m_state;     // for a log of changes
    std::thread m_thread;    // last: started when the rest is ready
};

}  // namespace hidvarnok

// Starts the heartbeat when HeartbeatUrl is set: null and no error when it
// is not; null and the reason, naming the key, when a setting cannot be used.
std::unique_ptr<hidvarnok::COutput> StartHeartbeat(const hidvarnok::OutputContext& context, std::string& error);
