// SPDX-License-Identifier: GPL-3.0-or-later
// What the MQTT tests share: Debian's mosquitto broker as a child process on
// free loopback ports with a configuration of its own (a login from a
// password file made with mosquitto_passwd, a plain and a TLS listener), and
// a subscriber that keeps every message it receives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct mosquitto;

namespace mqtttest {

class Broker
{
public:
    static constexpr const char* kUser = "thermo";
    static constexpr const char* kPassword = "br0ker pass";

    // Starts the broker; its TLS listener shows cert (signed by the tests' CA
    // unless a test wants it otherwise).
    Broker(const std::string& cert, const std::string& key);
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Whether both listeners accept connections.
    bool Running() const { return m_pid > 0; }
    std::uint16_t Port() const { return m_port; }
    std::uint16_t TlsPort() const { return m_tlsPort; }
    // Stops the broker (SIGTERM) and starts it again on the same ports.
    void Stop();
    bool Start();
    // Adds a login and makes the running broker read the password file again.
    void AddUser(const std::string& user, const std::string& password);
    std::string Log() const;

private:
    std::string m_dir;
    std::uint16_t m_port = 0;
    std::uint16_t m_tlsPort = 0;
    pid_t m_pid = -1;
};

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class Subscriber
{
public:
    // Subscribes to topic on the broker's plain listener with the broker's
    // login, and again after every reconnect.
    explicit Subscriber(std::uint16_t port, const std::string& topic = "#");
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Waits until the subscription stands.
    bool WaitSubscribed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::vector<Message> Messages();
    // Waits until a message from index `from` on matches; the first that does.
    std::optional<Message> WaitFor(const std::function<bool(const Message&)>& match, std::size_t from = 0,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::optional<Message> WaitFor(const std::string& topic, std::size_t from = 0,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::size_t Count();
    // Sends a message (QoS 1, not retained) through the subscriber's own connection.
    bool Publish(const std::string& topic, const std::string& payload);

private:
    mosquitto* m_client = nullptr;
    std::string m_topic;
    std::mutex m_mutex;
    std::vector<Message> m_messages;
    bool m_subscribed = false;
};

// A free TCP port on 127.0.0.1 (free when asked).
std::uint16_t FreePort();

}  // namespace mqtttest
