// SPDX-License-Identifier: GPL-3.0-or-later
// See MqttPublisher.h. The connection's thread drives libmosquitto itself
// (connect, then mosquitto_loop until the connection ends, then a growing
// pause) rather than through mosquitto_loop_start: the library's first
// connect resolves the name, connects and shakes hands with TLS in the
// calling thread, which must never be the window's.
#include "MqttPublisher.h"

#include "Config.h"
#include "IniFile.h"
#include "PosixFile.h"

#include <mosquitto.h>
#include <openssl/x509.h>

#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using hidvarnok::MqttSettings;

namespace {

constexpr int kKeepAliveSeconds = 60;
constexpr int kLoopTimeoutMs = 1000;
// How long the last messages may take to go out when the publisher ends.
constexpr std::chrono::seconds kGoodbyeTime{2};
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

void InitLibrary()
{
    static const int once = mosquitto_lib_init();
    (void)once;
}

CMqttPublisher& Self(void* data)
{
    return *static_cast<CMqttPublisher*>(data);
}

}  // namespace

CMqttPublisher::CMqttPublisher(MqttSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_client(nullptr, mosquitto_destroy)
{
    InitLibrary();
    const std::string id = "hidvarnok-" + hidvarnok::TopicLevel(m_settings.hostName) + "-" + std::to_string(::getpid());
    m_client.reset(mosquitto_new(id.c_str(), true, this));
    if (!m_client) {
        m_setupError = std::string("mosquitto_new: ") + std::strerror(errno);
        return;
    }
    mosquitto* client = m_client.get();
    mosquitto_threaded_set(client, true);
    const std::string status = hidvarnok::StatusTopic(m_settings);
    // The broker says "offline" for us when the connection breaks without a goodbye.
    int rc = mosquitto_will_set(client, status.c_str(), sizeof kOffline - 1, kOffline, 1, true);
    if (rc == MOSQ_ERR_SUCCESS && m_settings.SendsLogin())
        rc = mosquitto_username_pw_set(client, m_settings.user.c_str(), m_settings.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && m_settings.tls) {
        if (!m_settings.caFile.empty() && ::access(m_settings.caFile.c_str(), R_OK) != 0) {
            m_setupError = "MqttCaFile: " + hidvarnok::SystemErrorText("open", m_settings.caFile, errno);
            return;
        }
        // The system's CA store, and the CA file when one is given; the
        // certificate must name the broker (host-name check stays on). The
        // store's directory is named too: with the option alone, libmosquitto
        // 2.0.11 refuses every connection after the first.
        rc = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_set(client, m_settings.caFile.empty() ? nullptr : m_settings.caFile.c_str(),
                                   X509_get_default_cert_dir(), nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            m_setupError = std::string("TLS set-up failed: ") + mosquitto_strerror(rc);
    }
    if (rc != MOSQ_ERR_SUCCESS && m_setupError.empty())
        m_setupError = mosquitto_strerror(rc);
    mosquitto_connect_callback_set(client, [](mosquitto*, void* self, int result) { Self(self).OnConnect(result); });
    mosquitto_disconnect_callback_set(client, [](mosquitto*, void* self, int) { Self(self).m_connected = false; });
    mosquitto_publish_callback_set(client, [](mosquitto*, void* self, int mid) { Self(self).OnPublished(mid); });
    mosquitto_log_callback_set(client, [](mosquitto*, void* self, int level, const char* text) {
        if (level != MOSQ_LOG_ERR)
            return;
        std::lock_guard lock(Self(self).m_logMutex);
        Self(self).m_logError = text;
    });
}

CMqttPublisher::~CMqttPublisher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // The DISCONNECT waits for the broker's answer to "offline"
        // (OnPublished): a connection closed with answers still unread is
        // reset, and the broker then drops the DISCONNECT and sends the Last
        // Will as well.
        int mid = 0;
        if (m_connected && Send(hidvarnok::StatusTopic(m_settings), kOffline, 1, true, &mid) == MOSQ_ERR_SUCCESS)
            m_goodbyeMid = mid;
        else if (m_client)
            mosquitto_disconnect(m_client.get());
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CMqttPublisher::Start()
{
    if (!m_setupError.empty()) {
        ReportFailure(FailureKind::Unreachable, m_setupError);
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

void CMqttPublisher::Publish(const std::string& thermometer, double value, bool celsius)
{
    std::lock_guard lock(m_mutex);
    Thermometer& state = m_thermometers[thermometer];
    if (state.celsius != celsius) {
        state.celsius = celsius;
        state.announced = false;
    }
    state.latest = value;
    if (!state.available) {
        state.available = true;
        state.availabilitySent = false;
    }
    if (m_connected)
        SendPending(thermometer, state);
}

void CMqttPublisher::SetAvailable(const std::string& thermometer, bool available)
{
    std::lock_guard lock(m_mutex);
    Thermometer& state = m_thermometers[thermometer];
    if (state.available != available) {
        state.available = available;
        state.availabilitySent = false;
    }
    if (m_connected)
        SendPending(thermometer, state);
}

void CMqttPublisher::SetProblem(const std::string& thermometer, bool problem)
{
    std::lock_guard lock(m_mutex);
    Thermometer& state = m_thermometers[thermometer];
    if (state.problem != problem) {
        state.problem = problem;
        state.problemSent = false;
    }
    if (m_connected)
        SendPending(thermometer, state);
}

void CMqttPublisher::Run()
{
    std::chrono::seconds delay = kFirstRetry;
    while (!Stopping()) {
        FailureKind kind = FailureKind::Unreachable;
        const std::string reason = ConnectAndServe(kind);
        if (Stopping())
            break;
        m_connected = false;
        ReportFailure(kind, reason + "; trying again");
        if (m_cameUp)
            delay = kFirstRetry;
        WaitBeforeRetry(delay);
        delay = std::min(delay * 2, kLastRetry);
    }
}

std::string CMqttPublisher::ConnectAndServe(FailureKind& kind)
{
    mosquitto* client = m_client.get();
    m_refusal.clear();
    m_cameUp = false;
    {
        std::lock_guard lock(m_logMutex);
        m_logError.clear();
    }
    int rc = mosquitto_connect_async(client, m_settings.host.c_str(), m_settings.port, kKeepAliveSeconds);
    int error = errno;
    std::optional<std::chrono::steady_clock::time_point> goodbyeEnd;
    while (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_loop(client, kLoopTimeoutMs, 1);
        error = errno;
        // The goodbye (status "offline", then DISCONNECT) is started by the
        // destructor; the loop ends once it is out, or after kGoodbyeTime.
        if (Stopping()) {
            const auto now = std::chrono::steady_clock::now();
            if (!goodbyeEnd)
                goodbyeEnd = now + kGoodbyeTime;
            else if (now > *goodbyeEnd)
                break;
        }
    }
    kind = !m_refusal.empty() ? FailureKind::Refused
        : rc == MOSQ_ERR_TLS   ? FailureKind::Tls
                               : FailureKind::Unreachable;
    return FailureText(rc, error);
}

std::string CMqttPublisher::FailureText(int rc, int error) const
{
    if (!m_refusal.empty()) {
        std::string text = "the broker refused the connection: " + m_refusal;
        if (!m_settings.user.empty() && !m_settings.SendsLogin())
            text += " (the login was not sent: the connection has no TLS and m_mqttPlainLogin is not 1)";
        return text;
    }
    if (rc == MOSQ_ERR_TLS) {
        std::string detail;
        {
            std::lock_guard lock(m_logMutex);
            detail = m_logError;
        }
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
        if (const auto cut = detail.rfind("::"); cut != std::string::npos)
            detail.erase(0, cut + 2);
        return "TLS failed: " + (detail.empty() ? std::string(mosquitto_strerror(rc)) : detail)
            + " (the broker's certificate must be signed by a trusted CA and name " + m_settings.host
            + "; MqttCaFile adds a CA)";
    }
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(error);
    return mosquitto_strerror(rc);
}

void CMqttPublisher::WaitBeforeRetry(std::chrono::seconds delay)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, delay, [this] { return m_stop; });
}

bool CMqttPublisher::Stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void CMqttPublisher::ReportConnected()
{
    Report(kConnected, "MQTT: connected to broker " + m_settings.Broker());
}

void CMqttPublisher::ReportFailure(FailureKind kind, const std::string& reason)
{
    Report(static_cast<int>(kind), "MQTT: broker " + m_settings.Broker() + ": " + reason);
}

void CMqttPublisher::Report(int state, const std::string& text)
{
    // One line per outage: a broker that goes away is first "lost", then
    // "refused" at each attempt; only a failure of another kind is news.
    if (state == m_lastReport)
        return;
    m_lastReport = state;
    QMetaObject::invokeMethod(
        this,
        [this, connected = state == kConnected, line = QString::fromStdString(text)] {
            emit connectionChanged(connected, line);
        },
        Qt::QueuedConnection);
}

void CMqttPublisher::OnConnect(int rc)
{
    if (rc != 0) {
        m_refusal = mosquitto_connack_string(rc);  // "Connection Refused: not authorised."
        if (!m_refusal.empty() && m_refusal.back() == '.')
            m_refusal.pop_back();
        return;
    }
    m_cameUp = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) {  // the goodbye came while connecting
            mosquitto_disconnect(m_client.get());
            return;
        }
        m_connected = true;
        Send(hidvarnok::StatusTopic(m_settings), kOnline, 1, true);
        for (auto& [thermometer, state] : m_thermometers) {
            // The broker may have lost them: say them again.
            state.announced = state.availabilitySent = state.problemSent = false;
            SendPending(thermometer, state);
        }
    }
    ReportConnected();
}

void CMqttPublisher::OnPublished(int mid)
{
    std::lock_guard lock(m_mutex);
    if (m_goodbyeMid == mid)
        mosquitto_disconnect(m_client.get());
}

void CMqttPublisher::SendPending(const std::string& thermometer, Thermometer& state)
{
    if (m_settings.discovery && !state.announced)
        state.announced = Send(hidvarnok::DiscoveryTopic(m_settings, thermometer),
                               hidvarnok::DiscoveryMessage(m_settings, thermometer, state.celsius), 1, true)
                == MOSQ_ERR_SUCCESS
            && Send(hidvarnok::ProblemDiscoveryTopic(m_settings, thermometer),
                    hidvarnok::ProblemDiscoveryMessage(m_settings, thermometer), 1, true)
                == MOSQ_ERR_SUCCESS;
    if (!state.availabilitySent)
        state.availabilitySent = Send(hidvarnok::AvailabilityTopic(m_settings, thermometer),
                                      state.available ? kOnline : kOffline, 1, true)
            == MOSQ_ERR_SUCCESS;
    if (!state.problemSent)
        state.problemSent =
            Send(hidvarnok::ProblemTopic(m_settings, thermometer), state.problem ? "ON" : "OFF", 1, true)
            == MOSQ_ERR_SUCCESS;
    if (state.latest
        && Send(hidvarnok::StateTopic(m_settings, thermometer), hidvarnok::FormatFixed2(*state.latest), 0, false)
            == MOSQ_ERR_SUCCESS)
        state.latest.reset();
}

int CMqttPublisher::Send(const std::string& topic, const std::string& payload, int qos, bool retain, int* mid)
{
    return mosquitto_publish(m_client.get(), mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain);
}
