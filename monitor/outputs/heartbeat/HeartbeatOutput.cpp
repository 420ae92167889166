// SPDX-License-Identifier: GPL-3.0-or-later
// See HeartbeatOutput.h.
#include "HeartbeatOutput.h"

#include "Acquisition.h"
#include "IniFile.h"
#include "PosixFile.h"
#include "SettingsTable.h"
#include "Thermometer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <charconv>
#include <unistd.h>

namespace hidvarnok {
namespace {

// Requests a URL at a fixed interval for as long as the thermometers give readings, and another
// one, if set, when they do not. StartHeartbeat reads the settings and creates the output. The
// timer then calls Beat, which judges the thermometers and leaves a URL in m_due; the worker
// thread in Run takes it from there and sends it. m_mutex guards m_due, the stop flag and the
// figures that Status reports. Stop ends the timer before it joins the worker.
constexpr int kMaxIntervalSeconds = 86400;

std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool ReadInterval(const std::string& text, int& seconds, std::string& error)
{
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must fill the whole text, so "60s" and an empty text are refused, as are values
    // too large for an int.
    if (code != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > kMaxIntervalSeconds) {
        error = "HeartbeatInterval: \"" + text + "\" is no whole number of seconds from 1 to "
            + std::to_string(kMaxIntervalSeconds);
        return false;
    }
    return true;
}

std::string Counter(const char* result, std::uint64_t count)
{
    // One sample line of the metrics text: "failed" with 3 gives
    // hidvarnok_heartbeat_pings_total{result="failed"} 3.
    return std::string("hidvarnok_heartbeat_pings_total{result=\"") + result + "\"} " + std::to_string(count) + "\n";
}

}  // namespace

bool ReadHeartbeatSettings(const CIniFile& ini, HeartbeatSettings& settings, std::string& error)
{
    // Starting from the defaults keeps values of an earlier call from surviving. Without a URL the
    // other keys are not even checked.
    settings = HeartbeatSettings{};
    settings.url = Trimmed(SettingText(ini, "HeartbeatUrl"));
    if (settings.url.empty())
        return true;
    settings.failUrl = Trimmed(SettingText(ini, "HeartbeatFailUrl"));
    settings.caFile = SettingText(ini, "HeartbeatCaFile");
    // The chain stops at the first key that cannot be used, so error names that one.
    bool ok = CheckHttpUrl("HeartbeatUrl", settings.url, error)
        && (settings.failUrl.empty() || CheckHttpUrl("HeartbeatFailUrl", settings.failUrl, error))
        && ReadInterval(Trimmed(SettingText(ini, "HeartbeatInterval")), settings.intervalSeconds, error);
    // An unreadable CA file is reported at the start and not only with the first ping. errno is
    // read before another call can change it.
    if (ok && !settings.caFile.empty() && ::access(settings.caFile.c_str(), R_OK) != 0) {
        error = "HeartbeatCaFile: " + SystemErrorText("open", settings.caFile, errno);
        ok = false;
    }
    // An empty url means off, so refused settings cannot pass for usable ones.
    if (!ok)
        settings.url.clear();
    return ok;
}

CHeartbeatOutput::CHeartbeatOutput(HeartbeatSettings settings, CAcquisition& engine, const std::string& userAgent)
    : m_settings(std::move(settings)),
      m_engine(engine),
      m_sender(HttpTarget{m_settings.url, {}, m_settings.caFile, "HeartbeatCaFile"}, userAgent)
{
    // Milliseconds in an int: the longest interval allowed gives 86,400,000, which fits.
    m_timer.setInterval(m_settings.intervalSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &CHeartbeatOutput::Beat);
    // The first ping comes one full interval after the start, not at once.
    m_timer.start();
    m_thread = std::thread([this] { Run(); });
}

CHeartbeatOutput::~CHeartbeatOutput()
{
    // A deadline of now gives a ping under way no more time. After an earlier Stop this changes
    // nothing, as the first deadline stays and the thread is already joined.
    Stop(std::chrono::steady_clock::now());
}

std::optional<std::string> CHeartbeatOutput::Silent() const
{
    const auto& thermometers = m_engine.Thermometers();
    // Without this case an empty list would count as healthy.
    if (thermometers.empty())
        return std::string("no thermometer");
    for (const auto& thermometer : thermometers)
        if (!thermometer->CurrentReading())
            return thermometer->Name().toStdString();
    return std::nullopt;
}

void CHeartbeatOutput::Beat()
{
    // Asked before the lock is taken, so the engine is not called with m_mutex held.
    const std::optional<std::string> silent = Silent();
    const std::string health = silent ? *silent + " gives no reading" : "ok";
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // The state text changes only with the health, so a log of changes gets one entry for a
        // thermometer that stays silent over many intervals.
        if (health != m_health) {
            m_state = "Heartbeat: " + (silent ? health + (m_settings.failUrl.empty() ? "; pings stop" : "; failure URL pinged")
                                              : std::string("every thermometer gives readings; pings go"));
            m_health = health;
        }
        // m_due holds one URL and is no queue: a newer one replaces one that the worker has not
        // taken yet.
        if (!silent)
            m_due = m_settings.url;
        else if (!m_settings.failUrl.empty())
            m_due = m_settings.failUrl;
    }
    m_wake.notify_all();
    m_sender.Wake();  // a ping still under way gives way to this one
    StatusChangedSoon();
}

void CHeartbeatOutput::Run()
{
    const HttpRequest ping{"GET", {}, {}, {}};
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The condition is checked before waiting too, so a wake-up that came while a ping was
        // being sent is not lost.
        m_wake.wait(lock, [this] { return m_stopping || m_due; });
        if (m_stopping)
            break;
        const std::string url = *m_due;
        // Cleared before sending, so that a value found in m_due during the request can only be
        // the next ping.
        m_due.reset();
        // SendTo runs without the lock: GiveUpAt takes the same mutex from inside it, and Beat
        // would otherwise wait for the network.
        lock.unlock();
        const CHttpSender::Result result = m_sender.SendTo(url, ping, [this] { return GiveUpAt(); });
        lock.lock();
        if (result.outcome == CHttpSender::Outcome::Delivered) {
            ++m_delivered;
            // A ping abandoned for the next one counts as failed; one abandoned because the output
            // stops counts as neither.
            m_problem.clear();
        } else if (result.outcome != CHttpSender::Outcome::Abandoned || !m_stopping) {
            ++m_failed;
            m_problem = result.outcome == CHttpSender::Outcome::Abandoned
                ? "a ping was still under way when the next was due"
                : ShownUrl(url) + ": " + result.reason;
        }
        lock.unlock();
        StatusChangedSoon();
        lock.lock();
    }
}

// A ping under way is abandoned at the end, or when the next one is due.
std::optional<COutput::Deadline> CHeartbeatOutput::GiveUpAt() const
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return m_deadline;
    // Run emptied m_due before sending, so a URL here means that the next ping is waiting.
    if (m_due)
        return std::chrono::steady_clock::now();
    return std::nullopt;
}

OutputStatus CHeartbeatOutput::Status() const
{
    std::lock_guard lock(m_mutex);
    OutputStatus status;
    if (!m_problem.empty())
        status.line = "Heartbeat: " + m_problem;
    status.state = m_state;
    // The URL goes through ShownUrl and is not reported as configured. The counters are cast
    // because QJsonValue has no constructor for unsigned 64-bit numbers.
    const QJsonObject json{
        {QStringLiteral("url"), QString::fromStdString(ShownUrl(m_settings.url))},
        {QStringLiteral("interval"), m_settings.intervalSeconds},
        {QStringLiteral("health"), QString::fromStdString(m_health)},
        {QStringLiteral("delivered"), static_cast<qint64>(m_delivered)},
        {QStringLiteral("failed"), static_cast<qint64>(m_failed)},
        {QStringLiteral("last_error"), QString::fromStdString(m_problem)},
    };
    status.json = QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
    status.metrics = "# HELP hidvarnok_heartbeat_pings_total Heartbeat pings, by result.\n"
                     "# TYPE hidvarnok_heartbeat_pings_total counter\n"
        + Counter("delivered", m_delivered) + Counter("failed", m_failed);
    return status;
}

std::vector<std::string> CHeartbeatOutput::Stop(Deadline deadline)
{
    m_timer.stop();
    {
        std::lock_guard lock(m_mutex);
        // The first call sets the deadline; the destructor's later call does not move it.
        if (!m_stopping) {
            m_stopping = true;
            m_deadline = deadline;
        }
    }
    m_wake.notify_all();
    m_sender.Wake();
    // A second call finds the thread already joined and returns at once.
    if (m_thread.joinable())
        m_thread.join();
    return {};
}

}  // namespace hidvarnok

std::unique_ptr<hidvarnok::COutput> StartHeartbeat(const hidvarnok::OutputContext& context, std::string& error)
{
    hidvarnok::HeartbeatSettings settings;
    // Both cases return null; only the text in error tells a bad setting from a heartbeat that is
    // off.
    if (!hidvarnok::ReadHeartbeatSettings(context.ini, settings, error) || settings.url.empty())
        return nullptr;
    return std::make_unique<hidvarnok::CHeartbeatOutput>(std::move(settings), context.engine, context.program);
}
