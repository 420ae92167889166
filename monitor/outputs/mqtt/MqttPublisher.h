// SPDX-License-Identifier: GPL-3.0-or-later
// Publishes readings on an MQTT broker (libmosquitto) without ever making
// the caller wait: the connection lives on a thread of its own, which
// connects, reconnects with growing back-off and says when the connection
// comes or goes. While the broker is away only the latest reading of each
// thermometer is kept, and sent when the connection is back.
#pragma once

#include "MqttMessages.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mosquitto;

class CMqttPublisher : public QObject
{
    Q_OBJECT
public:
    explicit CMqttPublisher(hidvarnok::MqttSettings settings, QObject* parent = nullptr);
    // Says "offline" on the status topic and ends the connection cleanly.
    ~CMqttPublisher() override;

    // Starts connecting; readings may be published before the broker answers.
    void Start();
    // One valid reading of a thermometer, in the display unit. The first
    // reading of a thermometer, and a change of unit, send its discovery
    // message first (when discovery is on).
    void Publish(const std::string& thermometer, double value, bool celsius);
    // The thermometer's own availability: a reading makes it available, a
    // loss or a spell without readings not.
    void SetAvailable(const std::string& thermometer, bool available);
    // Whether an alarm of it fires (its binary_sensor of class problem).
    void SetProblem(const std::string& thermometer, bool problem);
    bool Connected() const { return m_connected; }

    static constexpr std::chrono::seconds kFirstRetry{1};
    static constexpr std::chrono::seconds kLastRetry{60};

signals:
    // The connection came up, or failed or ended with the reason; sent once
    // per change, not for every failed attempt with the same reason.
    void connectionChanged(bool connected, const QString& text);

private:
    struct Thermometer {
        bool celsius = true;
        bool announced = false;        // its discovery messages went out on this connection
        std::optional<double> latest;  // not yet delivered
        bool available = false;
        bool problem = false;
        bool availabilitySent = false;  // on this connection, as it is now
        bool problemSent = false;
    };

    enum class FailureKind { Unreachable, Refused, Tls };

    void Run();
    // One connection from the attempt to its end; why it ended.
    std::string ConnectAndServe(FailureKind& kind);
    void WaitBeforeRetry(std::chrono::seconds delay);
    bool Stopping();
    std::string FailureText(int rc, int error) const;
    void ReportConnected();
    void ReportFailure(FailureKind kind, const std::string& reason);
    void Report(int state, const std::string& text);
    void OnConnect(int rc);
    // The broker has a message of QoS 1: after "offline", the DISCONNECT.
    void OnPublished(int mid);
    // Under m_mutex.
    void SendPending(const std::string& thermometer, Thermometer& state);
    int Send(const std::string& topic, const std::string& payload, int qos, bool retain, int* mid = nullptr);

    hidvarnok::MqttSettings m_settings;
    std::string m_setupError;
    std::unique_ptr<mosquitto, void (*)(mosquitto*)> m_client;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::optional<int> m_goodbyeMid;  // the message id of "offline" at the end
    std::map<std::string, Thermometer> m_thermometers;
    std::atomic<bool> m_connected{false};
    // The library's last error line (TLS failures); it may log on any thread.
    mutable std::mutex m_logMutex;
    std::string m_logError;
    // Only on the connection's thread.
    std::string m_refusal;  // the broker's answer to a refused login
    bool m_cameUp = false;  // this attempt reached the broker
    static constexpr int kConnected = -1;
    int m_lastReport = -2;  // what was said last: kConnected or a FailureKind
};
