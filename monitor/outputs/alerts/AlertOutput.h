// SPDX-License-Identifier: GPL-3.0-or-later
// Push alerts: each alarm event goes to a webhook (JSON, ntfy or Slack-style
// text), so that a phone rings when a freezer warms up. The engine's thread
// only queues; a thread of the output's own delivers in order, retries the
// oldest with growing back-off while the receiver is away, and keeps at most
// kMaxWaiting events, dropping the oldest.
#pragma once

#include "AlertMessages.h"
#include "AlertSettings.h"
#include "HttpSender.h"
#include "Output.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hidvarnok {

class CAlertOutput : public COutput
{
    Q_OBJECT
public:
    static constexpr std::size_t kMaxWaiting = 1000;
    static constexpr std::chrono::seconds kFirstRetry{1};
    static constexpr std::chrono::seconds kLastRetry{60};

    CAlertOutput(AlertSettings settings, std::string host, const std::string& userAgent);
    ~CAlertOutput() override;

    void TakeEvent(const AlarmEvent& event) override;
    OutputStatus Status() const override;
    std::vector<std::string> Stop(Deadline deadline) override;

private:
    struct Pending {
        AlertRequest request;
        std::string json;    // the event as the JSON format has it, for what is left at the end
        std::string what;    // "outside_band of Freezer A"
        std::string reason;  // why its last attempt failed
    };

    void Run();
    std::optional<Deadline> GiveUpAt() const;
    // Under m_mutex: what the attempt at the first waiting event means.
    void Settle(const CHttpSender::Result& result);
    // Under m_mutex: a failure; the state says the problem when its cause is new.
    void NewCause(const std::string& cause);

    const AlertSettings m_settings;
    const std::string m_host;
    const std::string m_shownUrl;
    CHttpSender m_sender;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_waiting;
    bool m_sending = false;  // the first waiting event is under way: not dropped
    bool m_stopping = false;
    Deadline m_deadline{};
    std::uint64_t m_delivered = 0;
    std::uint64_t m_failed = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_droppedInSpell = 0;  // since the last delivery
    std::string m_problem;               // why not all is well; empty while it is
    std::string m_lastError;
    // For a log of changes: the problem when its cause changes, and the
    // first delivery after one.
    std::string m_state;
    std::string m_stateCause;
    std::thread m_thread;  // last: started when the rest is ready
};

}  // namespace hidvarnok

// Starts the push alerts when AlertUrl is set: null and no error when it is
// not; null and the reason, naming the key, when a setting cannot be used.
std::unique_ptr<hidvarnok::COutput> StartAlertOutput(const hidvarnok::OutputContext& context, std::string& error);
