// SPDX-License-Identifier: GPL-3.0-or-later
// Clients that mean harm, one table: each meets a server of its own, which
// must answer it with an error or drop it, and still answer a normal client
// afterwards (and, where the client dangles, meanwhile). The content is
// never asked for a path outside it.
#include "WebTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

namespace {

using hidvarnok::CFileDescriptor;
using hidvarnok::CWebServer;
using webtest::Exchange;
using webtest::Request;

bool Refused(const webtest::Reply& reply)
{
    return reply.status == 0 || reply.status >= 400;
}

bool AnswersNormally(std::uint16_t port)
{
    return Exchange(port, Request("GET", "/")).status == 200;
}

// Whether the server has closed the connection; waits up to waitMs for it.
bool ClosedByServer(int fd, int waitMs)
{
    pollfd watch {fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&watch, 1, waitMs) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Connections waiting in the kernel for the server to take them: the receive
// queue of the listening socket on 127.0.0.1:port.
int WaitingToBeAccepted(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char local[32];
    std::snprintf(local, sizeof(local), "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        if (address == local && state == "0A")  // listening
            return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

constexpr int kFlood = 500;

std::vector<CFileDescriptor> ConnectMany(std::uint16_t port, int sources)
{
    std::vector<CFileDescriptor> clients;
    for (int i = 0; i < kFlood; ++i)
        clients.push_back(webtest::Connect(port, "127.0.0." + std::to_string(1 + i % sources)));
    return clients;
}

// Waits (a bounded while) until no more than `most` connections wait for the
// server to take them.
void AwaitAccepted(std::uint16_t port, int most)
{
    for (int tries = 0; WaitingToBeAccepted(port) > most && tries < 600; ++tries)
        ::poll(nullptr, 0, 50);
}

// Sends a request on every connection; how many are answered with 200.
int AnsweredOf(const std::vector<CFileDescriptor>& clients)
{
    for (const CFileDescriptor& client : clients)
        webtest::Send(client.Get(), Request("GET", "/"));
    int answered = 0;
    for (const CFileDescriptor& client : clients)
        answered += webtest::ReadReply(client.Get()).status == 200;
    return answered;
}

// 500 connections at once from one address: the server closes those beyond
// its limit per address as it takes them, and answers the ones it keeps.
bool KeepsPerAddress(std::uint16_t port)
{
    std::vector<CFileDescriptor> clients = ConnectMany(port, 1);
    AwaitAccepted(port, 0);
    // Once no more closings come in, the rest are the ones it kept.
    std::vector<pollfd> watches;
    for (const CFileDescriptor& client : clients)
        watches.push_back({client.Get(), POLLIN | POLLRDHUP, 0});
    while (::poll(watches.data(), watches.size(), 200) > 0) {
        for (pollfd& watch : watches) {
            if (watch.revents != 0)
                watch.fd = -1;  // closed by the server: poll skips it from now on
            watch.revents = 0;
        }
    }
    std::vector<CFileDescriptor> kept;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (watches[i].fd >= 0)
            kept.push_back(std::move(clients[i]));
    }
    EXPECT_EQ(AnsweredOf(kept), static_cast<int>(kept.size()));
    return !kept.empty() && kept.size() <= CWebServer::kConnectionsPerAddress;
}

// 500 connections at once from 20 addresses, none sending a request yet:
// the server takes every one, and past its limit each closes the one that
// has waited longest, so the newest are kept and answered.
bool DropsOldestBeyondLimit(std::uint16_t port)
{
    std::vector<CFileDescriptor> clients = ConnectMany(port, 20);
    AwaitAccepted(port, 0);
    ::poll(nullptr, 0, 200);  // the closings arrive
    const size_t beyond = kFlood - CWebServer::kConnectionLimit;
    size_t closedFirst = 0;
    for (size_t i = 0; i < clients.size(); ++i)
        closedFirst += ClosedByServer(clients[i].Get(), 0) == (i < beyond);
    const std::vector<CFileDescriptor> kept(std::make_move_iterator(clients.begin() + beyond),
                                            std::make_move_iterator(clients.end()));
    EXPECT_EQ(AnsweredOf(kept), static_cast<int>(kept.size()));
    return closedFirst == clients.size();
}

// The test holds both ends of every connection: more than the usual 1024
// descriptors.
void RaiseFileLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

struct HostileCase {
    const char* what;
    // Does its harm to a server on port; true when the server answered with
    // an error or dropped it, as it must.
    std::function<bool(std::uint16_t port)> act;
};

const HostileCase kCases[] = {
    {"a path with ..", [](std::uint16_t port) { return Refused(Exchange(port, Request("GET", "/../../etc/passwd"))); }},
    {"a path with %2e%2e",
     [](std::uint16_t port) {
         return Refused(Exchange(port, Request("GET", "/%2e%2e/%2E%2e/etc/passwd")))
             && Refused(Exchange(port, Request("GET", "/echo/%2e%2e")));
     }},
    {"a path with a backslash", [](std::uint16_t port) { return Refused(Exchange(port, Request("GET", "/..\\x"))); }},
    {"an 8 KiB URL",
     [](std::uint16_t port) { return Refused(Exchange(port, Request("GET", "/" + std::string(8192, 'a')))); }},
    {"64 KiB of headers",
     [](std::uint16_t port) {
         return Refused(Exchange(port, Request("GET", "/", "X-Pad: " + std::string(64 * 1024, 'a') + "\r\n")));
     }},
    {"a thousand headers",
     [](std::uint16_t port) {
         std::string headers;
         for (int i = 0; i < 1000; ++i)
             headers += "X-H" + std::to_string(i) + ": " + std::string(60, 'b') + "\r\n";
         return Refused(Exchange(port, Request("GET", "/", headers)));
     }},
    {"bytes that are no HTTP",
     [](std::uint16_t port) { return Refused(Exchange(port, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\r\n\r\n", 13))); }},
    {"a request cut in the middle",
     [](std::uint16_t port) {
         const CFileDescriptor fd = webtest::Connect(port);
         webtest::Send(fd.Get(), "GET / HTTP/1.1\r\nHost: loc");
         ::shutdown(fd.Get(), SHUT_WR);
         return Refused(webtest::ReadReply(fd.Get()));
     }},
    {"500 connections from one address", KeepsPerAddress},
    {"500 connections from 20 addresses", DropsOldestBeyondLimit},
    {"one byte a second",
     [](std::uint16_t port) {
         const CFileDescriptor fd = webtest::Connect(port);
         const std::string request = Request("GET", "/", "X-Slow: " + std::string(200, 's') + "\r\n");
         for (size_t sent = 0; sent < request.size(); ++sent) {
             if (!webtest::Send(fd.Get(), request.substr(sent, 1)) || ClosedByServer(fd.Get(), 1000))
                 return true;
             if (sent == 2) {
                 EXPECT_TRUE(AnswersNormally(port)) << "while the slow client dangles";
             }
         }
         return false;  // the whole request went through, a byte a second
     }},
};

TEST(WebServerHostile, ErrorOrDropAndServesOn)
{
    RaiseFileLimit();
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Short enough that the slow client is dropped within seconds.
        webtest::Server server(std::chrono::seconds(5));
        ASSERT_TRUE(server.Start({}));
        EXPECT_TRUE(c.act(server.Port()));
        EXPECT_TRUE(AnswersNormally(server.Port()));
        for (const std::string& path : server.Paths())
            EXPECT_EQ(path.find(".."), std::string::npos) << path;
        // Hundreds of refused connections make a line or two, not hundreds.
        const std::string log = server.Log();
        EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 4) << log;
    }
}

// What a slow client does on each of its connections.
enum class Slowness {
    Head,    // sends its request head a byte at a time, never ends it (slowloris)
    Body,    // sends a head announcing a large body, then the body a byte at a time
    Reader,  // asks for a file again and again and never reads the answers
    All,     // a third of the connections each
};

// Slow clients from many addresses, each with as many connections as one
// address may have, connecting again whenever the server drops one.
class SlowClients
{
public:
    SlowClients(std::uint16_t port, int addresses, Slowness slowness) : m_port(port)
    {
        static constexpr Slowness kEach[] = {Slowness::Head, Slowness::Body, Slowness::Reader};
        for (int a = 0; a < addresses; ++a)
            for (unsigned i = 0; i < CWebServer::kConnectionsPerAddress; ++i)
                m_clients.push_back({"127.0.0." + std::to_string(2 + a),
                                     slowness == Slowness::All ? kEach[m_clients.size() % 3] : slowness, {}});
        for (Client& client : m_clients)
            Open(client);
        m_thread = std::thread([this] { Dribble(); });
    }
    ~SlowClients()
    {
        m_stop = true;
        m_thread.join();
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

private:
    struct Client {
        std::string source;
        Slowness slowness;
        CFileDescriptor fd;
    };
    void Open(Client& client)
    {
        client.fd = webtest::Connect(m_port, client.source, client.slowness == Slowness::Reader ? 1024 : 0);
        if (client.slowness == Slowness::Body)
            webtest::Send(client.fd.Get(), "GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000000\r\n\r\n");
        if (client.slowness == Slowness::Reader)
            for (int i = 0; i < 16; ++i)
                webtest::Send(client.fd.Get(), webtest::KeepAliveRequest("/static"));
    }
    void Dribble()
    {
        // A bounded while: ten minutes of a byte every 100 ms at most.
        for (int tick = 0; tick < 6000 && !m_stop; ++tick) {
            for (Client& client : m_clients) {
                // A reader's closing shows only once it reads: it never does.
                const bool reader = client.slowness == Slowness::Reader;
                const std::string bytes = client.slowness == Slowness::Body ? "s"
                    : tick == 0 ? "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " : "s";
                if (reader ? Broken(client.fd.Get()) : ClosedByServer(client.fd.Get(), 0)
                    || !webtest::Send(client.fd.Get(), bytes))
                    Open(client);
            }
            ::poll(nullptr, 0, 100);
        }
    }
    // Whether the server has reset or shut the connection.
    static bool Broken(int fd)
    {
        pollfd watch {fd, POLLRDHUP, 0};
        return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    const std::uint16_t m_port;
    std::vector<Client> m_clients;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;  // last: starts once the rest is ready
};

// More slow connections, from more addresses, than the server takes at
// once: a normal client is still answered within the page's own fetch
// time-out (5 s, after which the page says the monitor does not answer),
// however the slow ones are slow, and the server's memory does not grow
// with their number. The server's idle time-out is far off, so only the
// server's own bounds can make room. (How fast it answers is for the
// benchmark, tests/bench/slow_clients_figures.py.)
class SlowClientsTest : public testing::TestWithParam<Slowness> {};

TEST_P(SlowClientsTest, FromSixtyAddressesLeaveRoom)
{
    RaiseFileLimit();
    webtest::Server server(std::chrono::seconds(300));
    ASSERT_TRUE(server.Start({}));
    const SlowClients slow(server.Port(), 60, GetParam());
    ::poll(nullptr, 0, 1000);  // the slow clients' requests begin
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CFileDescriptor fd = webtest::Connect(server.Port(), "127.0.0.1");
        const timeval bound {5, 0};
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
        ASSERT_TRUE(webtest::Send(fd.Get(), Request("GET", "/")));
        EXPECT_EQ(webtest::ReadReply(fd.Get()).status, 200);
    }
}

std::string SlownessName(const testing::TestParamInfo<Slowness>& info)
{
    const char* const names[] = {"Slowloris", "SlowBodies", "SlowReaders", "AllTogether"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Each, SlowClientsTest,
                         testing::Values(Slowness::Head, Slowness::Body, Slowness::Reader, Slowness::All),
                         SlownessName);

}  // namespace
