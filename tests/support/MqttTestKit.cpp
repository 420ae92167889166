// SPDX-License-Identifier: GPL-3.0-or-later
// See MqttTestKit.h.
#include "MqttTestKit.h"

#include "MailTestKit.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace mqtttest {
namespace {

bool Accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// mosquitto started as root drops to its own user unless told to stay.
std::string CurrentUser()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
}

}  // namespace

std::uint16_t FreePort()
{
    std::uint16_t port = 0;
    const int fd = mailtest::ListenOnLoopback(port);
    ::close(fd);
    return port;
}

Broker::Broker(const std::string& cert, const std::string& key)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "hidvarnok-broker-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return;
    m_dir = pattern;
    m_port = FreePort();
    m_tlsPort = FreePort();
    const std::string passwords = m_dir + "/passwd";
    mailtest::Run({MOSQUITTO_PASSWD_BIN, "-c", "-b", passwords, kUser, kPassword});
    ::chmod(passwords.c_str(), 0600);
    mailtest::WriteFile(m_dir + "/mosquitto.conf",
                        "per_listener_settings false\n"
                        "allow_anonymous false\n"
                        "password_file " + passwords + "\n"
                        "persistence false\n"
                        "user " + CurrentUser() + "\n"
                        "log_dest stderr\n"
                        "log_type all\n"
                        "listener " + std::to_string(m_port) + " 127.0.0.1\n"
                        "listener " + std::to_string(m_tlsPort) + " 127.0.0.1\n"
                        "certfile " + cert + "\n"
                        "keyfile " + key + "\n");
    Start();
}

Broker::~Broker()
{
    Stop();
    std::error_code ec;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ec);
}

bool Broker::Start()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = m_dir + "/broker.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string conf = m_dir + "/mosquitto.conf";
    const char* argv[] = {MOSQUITTO_BIN, "-c", conf.c_str(), nullptr};
    if (posix_spawn(&m_pid, MOSQUITTO_BIN, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; m_pid > 0 && i < 200; ++i) {
        if (Accepts(m_port) && Accepts(m_tlsPort))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_pid = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
}

void Broker::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

void Broker::AddUser(const std::string& user, const std::string& password)
{
    mailtest::Run({MOSQUITTO_PASSWD_BIN, "-b", m_dir + "/passwd", user, password});
    if (m_pid > 0)
        ::kill(m_pid, SIGHUP);
}

std::string Broker::Log() const
{
    return mailtest::ReadFile(m_dir + "/broker.log");
}

Subscriber::Subscriber(std::uint16_t port, const std::string& topic) : m_topic(topic)
{
    mosquitto_lib_init();
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_username_pw_set(m_client, Broker::kUser, Broker::kPassword);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int rc) {
        if (rc == 0)
            mosquitto_subscribe(client, nullptr, static_cast<Subscriber*>(self)->m_topic.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(m_client, [](mosquitto*, void* data, int, int, const int*) {
        auto* self = static_cast<Subscriber*>(data);
        std::lock_guard lock(self->m_mutex);
        self->m_subscribed = true;
    });
    mosquitto_message_callback_set(m_client, [](mosquitto*, void* data, const mosquitto_message* message) {
        auto* self = static_cast<Subscriber*>(data);
        std::lock_guard lock(self->m_mutex);
        self->m_messages.push_back(
            {message->topic, std::string(static_cast<const char*>(message->payload), message->payloadlen),
             message->retain});
    });
    mosquitto_connect_async(m_client, "127.0.0.1", port, 60);
    mosquitto_loop_start(m_client);
}

Subscriber::~Subscriber()
{
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
    mosquitto_lib_cleanup();
}

bool Subscriber::WaitSubscribed(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        {
            std::lock_guard lock(m_mutex);
            if (m_subscribed)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::vector<Message> Subscriber::Messages()
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::size_t Subscriber::Count()
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

bool Subscriber::Publish(const std::string& topic, const std::string& payload)
{
    return mosquitto_publish(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                             false)
        == MOSQ_ERR_SUCCESS;
}

std::optional<Message> Subscriber::WaitFor(const std::function<bool(const Message&)>& match, std::size_t from,
                                           std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = from; i < m_messages.size(); ++i)
                if (match(m_messages[i]))
                    return m_messages[i];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

std::optional<Message> Subscriber::WaitFor(const std::string& topic, std::size_t from,
                                           std::chrono::milliseconds limit)
{
    return WaitFor([&topic](const Message& message) { return message.topic == topic; }, from, limit);
}

}  // namespace mqtttest
