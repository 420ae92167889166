// SPDX-License-Identifier: GPL-3.0-or-later
// A FIFO where a log file belongs: opening it for writing waits until
// somebody opens it for reading, as a file on a disk that does not answer.
// Release() lets writers in; Received() collects what they wrote. A
// watchdog releases it after a long while, so that code that waits for it
// on the wrong thread makes its test fail instead of hanging for ever.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hidvarnok::test {

class StalledFifo
{
public:
    explicit StalledFifo(std::filesystem::path path) : m_path(std::move(path))
    {
        // A writer still busy when the read end closes gets EPIPE, not a
        // signal that ends the test program.
        std::signal(SIGPIPE, SIG_IGN);
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_cancel.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; })) {
                m_byWatchdog = true;
                OpenReadEnd();
            }
        });
    }
    // Releases it, so that a writer still waiting ends.
    ~StalledFifo()
    {
        Release();
        m_watchdog.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;

    bool Made() const { return m_made; }
    // Whether the watchdog had to let the writers in.
    bool ReleasedByWatchdog()
    {
        std::lock_guard lock(m_mutex);
        return m_byWatchdog;
    }

    void Release()
    {
        std::lock_guard lock(m_mutex);
        OpenReadEnd();
        m_cancel.notify_all();
    }

    // All that writers have written so far.
    std::string Received()
    {
        std::lock_guard lock(m_mutex);
        char buffer[4096];
        ssize_t n;
        while (m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            m_received.append(buffer, static_cast<size_t>(n));
        return m_received;
    }

private:
    // Non-blocking: it opens at once, and reads give what is there.
    void OpenReadEnd()
    {
        m_released = true;
        if (m_fd < 0)
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    std::filesystem::path m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_cancel;
    bool m_released = false;
    bool m_byWatchdog = false;
    int m_fd = -1;
    std::string m_received;
    std::thread m_watchdog;  // last: started when the rest is ready
};

}  // namespace hidvarnok::test
