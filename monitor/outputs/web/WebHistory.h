// SPDX-License-Identifier: GPL-3.0-or-later
// The history store as the web view reads it: one read-only connection
// beside the writer (WAL lets both go on), opened when first needed, since
// the writer may create the database after the view starts, and tried again
// at most every kRetrySeconds while it cannot be read. The store's queries
// take turns on its own lock: the server's threads never use the connection
// at once.
#pragma once

#include "HistoryStore.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace hidvarnok {

class CWebHistory
{
public:
    static constexpr std::int64_t kRetrySeconds = 10;

    explicit CWebHistory(std::string path) : m_path(std::move(path)) {}

    // The store, or null while it cannot be read; once open it stays open
    // as long as this.
    history::CHistoryStore* Store(std::int64_t now);

private:
    std::mutex m_mutex;
    const std::string m_path;
    std::unique_ptr<history::CHistoryStore> m_store;
    std::int64_t m_triedAt = 0;
};

}  // namespace hidvarnok
