// SPDX-License-Identifier: GPL-3.0-or-later
// See WebDeadline.h.
#include "WebDeadline.h"

#include <algorithm>
#include <sys/socket.h>

namespace hidvarnok {

CRequestDeadline::CRequestDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds crowdedLimit,
                                   size_t crowdedAt, size_t room)
    : m_limit(limit), m_crowdedLimit(std::min(limit, crowdedLimit)), m_crowdedAt(crowdedAt), m_room(room),
      m_thread([this] { Watch(); })
{
}

CRequestDeadline::~CRequestDeadline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CRequestDeadline::Opened(const void* connection, int fd)
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    m_connections[connection] = Connection {fd, now, true};
    ++m_open;
    if (m_open <= m_room)
        return;
    // The server sees the end of the stream and closes the connection itself.
    Connection* oldest = nullptr;
    for (auto& [key, other] : m_connections)
        if (other.open && (!oldest || other.since < oldest->since))
            oldest = &other;
    ::shutdown(oldest->fd, SHUT_RDWR);
    oldest->open = false;
    --m_open;
    ++m_evicted;
}

void CRequestDeadline::Answered(const void* connection)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_connections.find(connection); found != m_connections.end())
        found->second.since = Clock::now();
}

void CRequestDeadline::Closed(const void* connection)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_connections.find(connection); found != m_connections.end()) {
        m_open -= found->second.open ? 1 : 0;
        m_connections.erase(found);
    }
}

unsigned long CRequestDeadline::Evicted() const
{
    std::lock_guard lock(m_mutex);
    return m_evicted;
}

unsigned long CRequestDeadline::TimedOut() const
{
    std::lock_guard lock(m_mutex);
    return m_timedOut;
}

void CRequestDeadline::Watch()
{
    // Often enough that a connection outlives its limit by half of it at most.
    const auto period = std::clamp<std::chrono::milliseconds>(m_crowdedLimit / 2, std::chrono::milliseconds(50),
                                                              std::chrono::seconds(1));
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
        const auto now = Clock::now();
        const auto limit = m_open >= m_crowdedAt ? m_crowdedLimit : m_limit;
        for (auto& [key, connection] : m_connections) {
            if (connection.open && now - connection.since > limit) {
                ::shutdown(connection.fd, SHUT_RDWR);
                connection.open = false;
                --m_open;
                ++m_timedOut;
            }
        }
    }
}

}  // namespace hidvarnok
