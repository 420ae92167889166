// Closes the connections of web clients that take too long to send a
// request. libmicrohttpd's own time-out counts idle time only, so a client
// that sends one byte a second would keep its connection for ever.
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
    // of the previous answer. Watches on a thread of its own.
    explicit CRequestDeadline(std::chrono::milliseconds limit);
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
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::map<const void*, Connection> m_connections;
    std::thread m_thread;  // last: starts once the rest is ready
};

}  // namespace hidvarnok
