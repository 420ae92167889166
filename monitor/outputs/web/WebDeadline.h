// SPDX-License-Identifier: GPL-3.0-or-later
// Closes the connections of web clients that take too long: to send a
// request (head and body), or to take its answer. libmicrohttpd's own
// time-out counts idle time only, so a client that sends or reads one byte
// a second would keep its connection for ever. While the server is crowded
// the limit is short, and past the room it has, each new connection closes
// the one that has waited longest: clients that dribble their requests, or
// never read the answers, from many addresses cannot keep the room that
// others need.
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
    // A request must arrive whole, and its answer go out, within limit of
    // the connection's start or of the previous answer; within crowdedLimit
    // while crowdedAt or more connections are open. More than room
    // connections open: the longest waiting one is closed. Watches on a
    // thread of its own.
    CRequestDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds crowdedLimit, size_t crowdedAt,
                     size_t room);
    ~CRequestDeadline();
    CRequestDeadline(const CRequestDeadline&) = delete;
    CRequestDeadline& operator=(const CRequestDeadline&) = delete;

    // What the server tells of a connection (any key that names it) on the
    // socket fd. Closed must come before the socket is closed: the socket is
    // shut down under the same lock, never after its number was reused.
    void Opened(const void* connection, int fd);
    void Answered(const void* connection);
    void Closed(const void* connection);
    // The connections closed for want of room, or of time, so far.
    unsigned long Evicted() const;
    unsigned long TimedOut() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd;
        Clock::time_point since;  // its request, or answer, due since
        bool open;                // not shut down here
    };
    void Watch();

    const std::chrono::milliseconds m_limit;
    const std::chrono::milliseconds m_crowdedLimit;
    const size_t m_crowdedAt;
    const size_t m_room;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::map<const void*, Connection> m_connections;
    size_t m_open = 0;  // of m_connections, those not shut down
    unsigned long m_evicted = 0;
    unsigned long m_timedOut = 0;
    std::thread m_thread;  // last: starts once the rest is ready
};

}  // namespace hidvarnok
