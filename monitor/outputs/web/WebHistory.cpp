// SPDX-License-Identifier: GPL-3.0-or-later
// See WebHistory.h.
#include "WebHistory.h"

#include <unistd.h>

namespace hidvarnok {

history::CHistoryStore* CWebHistory::Store(std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (m_store || m_path.empty() || (m_triedAt != 0 && now - m_triedAt < kRetrySeconds))
        return m_store.get();
    m_triedAt = now;
    // Not there yet: SQLite would say so only after trying to create it.
    if (::access(m_path.c_str(), R_OK) == 0)
        m_store = history::CHistoryStore::OpenForReading(m_path).store;
    return m_store.get();
}

}  // namespace hidvarnok
