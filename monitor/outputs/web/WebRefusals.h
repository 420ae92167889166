// SPDX-License-Identifier: GPL-3.0-or-later
// What the web server refuses that a person should hear of (a failed login,
// an address past its logins, a request for another site's name): counted,
// and said in the log without flooding it. The first refusal of a kind in a
// minute is said at once, with its address; the rest of that minute are
// counted, and one line says how many came from how many addresses when
// the minute is over (at the next refusal of that kind, or Flush).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace hidvarnok {

class CWebRefusals
{
public:
    enum Kind { LoginFailed, TooManyLogins, ForeignHost, kKinds };

    explicit CWebRefusals(std::function<void(const std::string& line)> log);
    // address as text; what is said of it never holds a password.
    void Refused(Kind kind, const std::string& address, const std::string& detail = {});
    // Says what was counted and not yet said.
    void Flush();
    unsigned long Count(Kind kind) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Minute {
        Clock::time_point start;
        bool begun = false;
        unsigned long unsaid = 0;
        std::set<std::string> addresses;  // of the unsaid ones
    };
    // The line that says minute's unsaid refusals, if any; clears them.
    static std::string Summary(Kind kind, Minute& minute);

    const std::function<void(const std::string&)> m_log;
    mutable std::mutex m_mutex;
    std::array<Minute, kKinds> m_minutes {};
    std::array<unsigned long, kKinds> m_counts {};
};

}  // namespace hidvarnok
