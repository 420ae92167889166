// SPDX-License-Identifier: GPL-3.0-or-later
// See AlertOutput.h.
#include "AlertOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>

namespace hidvarnok {
namespace {

using Clock = std::chrono::steady_clock;

// One sample line of the metrics text, such as hidvarnok_alert_deliveries_total{result="failed"}
// 3. The result goes between the quotes unescaped, so it must hold no quote, backslash or line
// break.
std::string Counter(const char* result, std::uint64_t count)
{
    return std::string("hidvarnok_alert_deliveries_total{result=\"") + result + "\"} " + std::to_string(count) + "\n";
}

}  // namespace

CAlertOutput::CAlertOutput(AlertSettings settings, std::string host, const std::string& userAgent)
    : m_settings(std::move(settings)),
      m_host(std::move(host)),
      m_shownUrl(ShownUrl(m_settings.url)),
      m_sender(HttpTarget{m_settings.url, m_settings.token, m_settings.caFile, "AlertCaFile"}, userAgent)
{
    // Run uses the mutex, the queue and the sender from its first step, so the thread starts in
    // the body, after every member is built.
    m_thread = std::thread([this] { Run(); });
}

CAlertOutput::~CAlertOutput()
{
    // After an earlier Stop this changes nothing, as the first deadline stands and the thread is
    // joined. Without one, the deadline is already past, so Run starts no further attempt.
    Stop(Clock::now());
}

void CAlertOutput::TakeEvent(const AlarmEvent& event)
{
    if (!m_settings.Wants(event.kind))
        return;
    // Built before the lock is taken, so that formatting holds up neither the delivery thread nor
    // Status.
    Pending pending{AlertMessage(event, m_settings.format, m_host), AlertJson(event, m_host),
                    std::string(AlarmEventName(event.kind)) + " of " + event.name, {}};
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // At the limit one event goes for each that comes, so the size stays at kMaxWaiting. While
        // a send is under way the entry at index 0 must stay, because Settle takes the front for
        // the event just sent; the one at index 1 goes instead.
        if (m_waiting.size() >= kMaxWaiting) {
            m_waiting.erase(m_waiting.begin() + (m_sending ? 1 : 0));
            ++m_dropped;
            ++m_droppedInSpell;
        }
        m_waiting.push_back(std::move(pending));
    }
    m_wake.notify_all();
    StatusChangedSoon();
}

void CAlertOutput::Run()
{
    Clock::duration delay = kFirstRetry;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A stop alone does not end the loop: events still waiting are tried until the deadline,
        // and an empty queue ends it at once.
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty() || (m_stopping && Clock::now() >= m_deadline))
            break;
        // A copy, because TakeEvent may change the deque while the lock is released, which would
        // invalidate a reference into it.
        const AlertRequest request = m_waiting.front().request;
        m_sending = true;
        lock.unlock();
        // Sent without the lock: GiveUpAt takes m_mutex itself, and TakeEvent and Status must not
        // wait for a slow receiver.
        const CHttpSender::Result result = m_sender.Send(request, [this] { return GiveUpAt(); });
        lock.lock();
        m_sending = false;
        Settle(result);
        StatusChangedSoon();
        // Delivered and refused events have left the queue, so the next one starts afresh. An
        // abandoned one is still at the front, and the check at the top of the loop decides
        // whether time is left for it.
        if (result.outcome != CHttpSender::Outcome::Retry) {
            delay = kFirstRetry;
            continue;
        }
        // The end cuts a pause short once, for one more try before its deadline.
        const bool stopping = m_stopping;
        // The pauses run 1, 2, 4, 8, 16, 32 and then 60 seconds, as 64 is capped to kLastRetry.
        const Clock::time_point retryAt = Clock::now() + delay;
        delay = std::min<Clock::duration>(delay * 2, kLastRetry);
        // TakeEvent notifies m_wake too, but the predicate ignores new events, so they do not
        // shorten the back-off. Once stopping, the predicate stays false and the pause lasts until
        // the retry or the deadline, whichever is first.
        m_wake.wait_until(lock, stopping ? std::min(retryAt, m_deadline) : retryAt,
                          [this, stopping] { return m_stopping && !stopping; });
    }
}

std::optional<COutput::Deadline> CAlertOutput::GiveUpAt() const
{
    std::lock_guard lock(m_mutex);
    if (!m_stopping)
        return std::nullopt;
    return m_deadline;
}

void CAlertOutput::Settle(const CHttpSender::Result& result)
{
    // Needs a queue that is not empty. Run holds the lock from before m_sending is cleared until
    // this returns, so the front is still the event that was sent.
    Pending& first = m_waiting.front();
    switch (result.outcome) {
    case CHttpSender::Outcome::Delivered:
        // Only a delivery that follows a failure changes the state; the first one of a
        // trouble-free run leaves it empty.
        if (!m_stateCause.empty())
            m_state = "Push alerts: delivered again";
        m_stateCause.clear();
        ++m_delivered;
        m_problem.clear();
        m_droppedInSpell = 0;
        m_waiting.pop_front();
        return;
    case CHttpSender::Outcome::Failed:
        ++m_failed;
        // Set before NewCause, which copies m_problem into the state, and before the pop, which
        // destroys what first refers to. A later delivery clears m_problem but leaves m_lastError.
        m_problem = m_lastError = "the receiver refused " + first.what + ": " + result.reason;
        NewCause(result.cause);
        m_waiting.pop_front();
        return;
    case CHttpSender::Outcome::Retry:
        // The event stays at the front, so later ones wait behind it and the order is kept.
        first.reason = m_problem = m_lastError = result.reason;
        NewCause(result.cause);
        return;
    case CHttpSender::Outcome::Abandoned:
        // Counts neither as a failure nor as a problem. An earlier reason is kept in front of the
        // new one, joined by "; ".
        first.reason = first.reason.empty() ? result.reason : first.reason + "; " + result.reason;
        return;
    }
}

void CAlertOutput::NewCause(const std::string& cause)
{
    // Repeated retries with one cause leave the state as it is, even when the details in m_problem
    // differ.
    if (cause == m_stateCause)
        return;
    m_stateCause = cause;
    m_state = "Push alerts: " + m_problem;
}

OutputStatus CAlertOutput::Status() const
{
    std::lock_guard lock(m_mutex);
    OutputStatus status;
    // Drops with no problem noted mean that the queue filled up without a failed attempt, hence
    // "the receiver is slow".
    if (!m_problem.empty() || m_droppedInSpell > 0) {
        status.line = "Push alerts: " + (m_problem.empty() ? std::string("the receiver is slow") : m_problem);
        if (!m_waiting.empty())
            status.line += "; " + std::to_string(m_waiting.size()) + " waiting";
        if (m_droppedInSpell > 0)
            status.line += "; " + std::to_string(m_droppedInSpell) + " oldest dropped";
    }
    status.state = m_state;
    const QJsonObject json{
        {QStringLiteral("url"), QString::fromStdString(m_shownUrl)},
        {QStringLiteral("delivered"), static_cast<qint64>(m_delivered)},
        {QStringLiteral("failed"), static_cast<qint64>(m_failed)},
        {QStringLiteral("dropped"), static_cast<qint64>(m_dropped)},
        {QStringLiteral("waiting"), static_cast<qint64>(m_waiting.size())},
        {QStringLiteral("last_error"), QString::fromStdString(m_lastError)},
    };
    status.json = QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
    status.metrics = "# HELP hidvarnok_alert_deliveries_total Push alert deliveries, by result.\n"
                     "# TYPE hidvarnok_alert_deliveries_total counter\n"
        + Counter("delivered", m_delivered) + Counter("failed", m_failed) + Counter("dropped", m_dropped)
        + "# HELP hidvarnok_alerts_waiting Push alerts waiting for delivery.\n"
          "# TYPE hidvarnok_alerts_waiting gauge\n"
          "hidvarnok_alerts_waiting " + std::to_string(m_waiting.size()) + "\n";
    return status;
}

std::vector<std::string> CAlertOutput::Stop(Deadline deadline)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first call sets the deadline, so the destructor cannot shorten one given
        // before.
        if (!m_stopping) {
            m_stopping = true;
            m_deadline = deadline;
        }
    }
    m_wake.notify_all();
    // The condition variable does not reach a transfer under way. This makes it ask GiveUpAt
    // again, which names the deadline now that m_stopping is set.
    m_sender.Wake();
    // Joined without the lock, which Run needs in order to finish.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    std::vector<std::string> left;
    for (const Pending& pending : m_waiting) {
        // Events behind the first may never have been tried and have no reason of their own; they
        // take the current problem, if there is one.
        const std::string& reason = !pending.reason.empty() ? pending.reason
            : !m_problem.empty()                           ? m_problem
                                                           : std::string("no time was left");
        left.push_back("not delivered (" + reason + "): " + pending.json);
    }
    // A second Stop then reports nothing twice.
    m_waiting.clear();
    return left;
}

}  // namespace hidvarnok

std::unique_ptr<hidvarnok::COutput> StartAlertOutput(const hidvarnok::OutputContext& context, std::string& error)
{
    hidvarnok::AlertSettings settings;
    // Both cases give null; only the text in error tells a bad setting from alerts that are
    // switched off.
    if (!hidvarnok::ReadAlertSettings(context.ini, settings, error) || settings.url.empty())
        return nullptr;
    return std::make_unique<hidvarnok::CAlertOutput>(std::move(settings), QSysInfo::machineHostName().toStdString(),
                                                     context.program);
}
