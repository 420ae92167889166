// SPDX-License-Identifier: GPL-3.0-or-later
// What the push alert tests share: receiver.py as a child process, its
// requests read back, and waiting with the Qt event loop running.
#pragma once

#include "temp_dir.h"

#include <QJsonObject>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace alerttest {

struct ReceiverMode {
    double down = 0;       // seconds refusing connections first; -1: always
    int status = 200;      // the answer ...
    int statusCount = -1;  // ... to the first this many requests, then 200; -1: to all
    double sleep = 0;      // seconds before each answer
    bool tls = false;      // with the tests' certificate for 127.0.0.1 (mail tests' CA)
    int pad = 0;           // characters before the echo in a refusal's body

    static ReceiverMode Down(double seconds) { ReceiverMode m; m.down = seconds; return m; }
    static ReceiverMode Answer(int status, int count = -1) { ReceiverMode m; m.status = status; m.statusCount = count; return m; }
    static ReceiverMode Slow(double seconds) { ReceiverMode m; m.sleep = seconds; return m; }
    static ReceiverMode Tls() { ReceiverMode m; m.tls = true; return m; }
};

class CReceiver
{
public:
    explicit CReceiver(const ReceiverMode& mode = {});
    ~CReceiver();
    CReceiver(const CReceiver&) = delete;
    CReceiver& operator=(const CReceiver&) = delete;

    int Port() const { return m_port; }
    std::string Url() const;  // http(s)://127.0.0.1:port/hook
    // The requests so far, in arrival order.
    std::vector<QJsonObject> Requests() const;
    // How many answers went out.
    int Replies() const;
    // Waits (up to timeout seconds, events processed) for count requests.
    std::vector<QJsonObject> WaitForRequests(std::size_t count, int timeout = 20) const;

private:
    std::vector<QJsonObject> Lines() const;

    hidvarnok::test::TempDir m_dir;
    bool m_tls = false;
    pid_t m_pid = -1;
    int m_port = 0;
};

// The values of a request's headers of the name (compared case-insensitively).
std::vector<std::string> Headers(const QJsonObject& request, const std::string& name);
// The first of them; "<none>" when there is none.
std::string Header(const QJsonObject& request, const std::string& name);

// Runs the event loop until done() or timeout seconds; done()'s last word.
bool WaitFor(const std::function<bool()>& done, int timeout = 20);

// The CA file that signed the receiver's TLS certificate.
std::string CaFile();

}  // namespace alerttest
