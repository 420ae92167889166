// See WebDeadline.h.
#include "WebDeadline.h"

#include <algorithm>
#include <sys/socket.h>

namespace hidvarnok {

CRequestDeadline::CRequestDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds crowdedLimit,
                                   size_t crowdedAt)
    : m_limit(limit), m_crowdedLimit(std::min(limit, crowdedLimit)), m_crowdedAt(crowdedAt),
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
    m_connections[connection] = Connection {fd, Clock::now(), true};
}

void CRequestDeadline::RequestArrived(const void* connection)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_connections.find(connection); found != m_connections.end())
        found->second.waiting = false;
}

void CRequestDeadline::Answered(const void* connection)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_connections.find(connection); found != m_connections.end())
        found->second = Connection {found->second.fd, Clock::now(), true};
}

void CRequestDeadline::Closed(const void* connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

void CRequestDeadline::Watch()
{
    // Often enough that a connection outlives its limit by half of it at most.
    const auto period = std::clamp<std::chrono::milliseconds>(m_crowdedLimit / 2, std::chrono::milliseconds(50),
                                                              std::chrono::seconds(1));
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
        const auto now = Clock::now();
        const auto limit = m_connections.size() >= m_crowdedAt ? m_crowdedLimit : m_limit;
        for (auto& [key, connection] : m_connections) {
            if (connection.waiting && now - connection.since > limit) {
                // The server sees the end of the stream and closes the connection itself.
                ::shutdown(connection.fd, SHUT_RDWR);
                connection.waiting = false;
            }
        }
    }
}

}  // namespace hidvarnok
