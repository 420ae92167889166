// SPDX-License-Identifier: GPL-3.0-or-later
// See WebRefusals.h.
#include "WebRefusals.h"

#include <vector>

namespace hidvarnok {
namespace {

// Refused and Flush work alike: under m_mutex they update the state of a kind and gather lines,
// then pass them to m_log once the lock is released, so a slow log holds up no other caller.
// Summary expects its caller to hold that lock. These texts are indexed by Kind, so their order
// must follow the enum.
const char* const kWhat[] = {
    "login refused",
    "login refused without a check: too many failures from the address",
    "request refused: a Host this server does not answer for",
};

// Bounds what one minute remembers of the addresses it counts.
constexpr size_t kAddressesKept = 4096;

}  // namespace

CWebRefusals::CWebRefusals(std::function<void(const std::string& line)> log) : m_log(std::move(log)) {}

std::string CWebRefusals::Summary(Kind kind, Minute& minute)
{
    if (minute.unsaid == 0)
        return {};
    // Taken before the set is cleared below; a full set reads "4096 or more", since further
    // addresses were not kept.
    const size_t addresses = minute.addresses.size();
    std::string line = std::string(kWhat[kind]) + ": " + std::to_string(minute.unsaid) + " more within a minute, from "
        + std::to_string(addresses) + (addresses >= kAddressesKept ? " or more" : "")
        + (addresses == 1 ? " address (" + *minute.addresses.begin() + ")" : " addresses");
    minute.unsaid = 0;
    minute.addresses.clear();
    return line;
}

void CWebRefusals::Refused(Kind kind, const std::string& address, const std::string& detail)
{
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(m_mutex);
        // Counted even when no line follows; Flush leaves these totals alone.
        ++m_counts[kind];
        Minute& minute = m_minutes[kind];
        const auto now = Clock::now();
        // Measured from the last refusal said at once, not the latest one, so a steady stream
        // still gets lines. Refusals at 0, 20 and 70 seconds: the second is held back, the third
        // brings "1 more" and its own line.
        if (minute.begun && now - minute.start < std::chrono::minutes(1)) {
            ++minute.unsaid;
            if (minute.addresses.size() < kAddressesKept)
                minute.addresses.insert(address);
            return;
        }
        if (std::string summary = Summary(kind, minute); !summary.empty())
            lines.push_back(std::move(summary));
        minute.start = now;
        minute.begun = true;
        lines.push_back(std::string(kWhat[kind]) + " from " + address + (detail.empty() ? "" : " (" + detail + ")"));
    }
    for (const std::string& line : lines)
        m_log(line);
}

void CWebRefusals::Flush()
{
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(m_mutex);
        for (int kind = 0; kind < kKinds; ++kind) {
            if (std::string summary = Summary(static_cast<Kind>(kind), m_minutes[kind]); !summary.empty())
                lines.push_back(std::move(summary));
            // The next refusal is said at once, even within the same minute.
            m_minutes[kind].begun = false;
        }
    }
    for (const std::string& line : lines)
        m_log(line);
}

unsigned long CWebRefusals::Count(Kind kind) const
{
    const std::lock_guard lock(m_mutex);
    return m_counts[kind];
}

}  // namespace hidvarnok
