// Closes the connections of web clients that take too long to send a
// request. libmicrohttpd's own time-out counts idle time only, so a client
// that sends one byte a second would keep its connection for ever. While
// the server is crowded the limit is short: clients that dribble their
// requests from many addresses cannot keep the room that others need.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace hidvarnok {

class CRequestDeadline
{
public:
    // A request must arrive whole within limit of the connection's start or
    // of the previous answer; within crowdedLimit while crowdedAt or more
    // connections are open. Watches on a thread of its own.
    CRequestDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds crowdedLimit, size_t crowdedAt);
    ~CRequestDeadline();
    CRequestDeadline(const CRequestDeadline&) = delete;
    CRequestDeadline& operator=(const CRequestDeadline&) = delete;

    // What the server tells of a connection (any key that names it) on the
    // socket fd. Closed must come before the socket is closed: the socket is
    // shut down under the same lock, never after its number was reused.
    void Opened(const void* connection, int fd);
    void RequestArrived(const void* connection);
    void Answered(const void* connection);
    void Closed(const void* connection);

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd;
        Clock::time_point since;  // waiting for a request since
        bool waiting;
    };
    void Watch();

    const std::chrono::milliseconds m_limit;
    const std::chrono::milliseconds m_crowdedLimit;
    const size_t m_crowdedAt;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::map<const void*, Connection> m_connections;
    std::thread m_thread;  // last: starts once the rest is ready
};

}  // namespace hidvarnok
