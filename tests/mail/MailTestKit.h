// SPDX-License-Identifier: GPL-3.0-or-later
// What the mail tests share: temporary folders, the test certificates, the
// aiosmtpd server (smtp_server.py) as a child process, and the message checker.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mailtest {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The certificates of make_certs.sh, made once per test process. ExtraIp() is a
// loopback address of 127.0.0.0/8 other than 127.0.0.1 that the server
// certificate also names (for a server on port 465 of its own address).
struct Certs
{
    std::string caFile, serverCert, serverKey, wrongNameCert, wrongNameKey, rogueCert, rogueKey;
    static const Certs& Get();
    static const std::string& ExtraIp();
};

// smtp_server.py in one of its modes; stopped when destroyed.
class SmtpServer
{
public:
    static constexpr const char* kUser = "reporter";
    static constexpr const char* kPassword = "s3cret!";

    // mode: "plain", "starttls" or "tls"; cert/key needed for the last two.
    // "relay": no AUTH offered, mail taken without a login.
    explicit SmtpServer(const std::string& mode, const std::string& cert = {}, const std::string& key = {},
                        const std::string& host = "127.0.0.1", int port = 0);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string Address() const { return m_host + ":" + std::to_string(m_port); }
    const std::string& OutDir() const { return m_out.Path(); }
    // Delivered messages, msg-1.eml first.
    std::vector<std::string> Messages() const;
    // The JSON envelope written beside message n (1-based), as text.
    std::string Envelope(int n) const;
    // events.log: "CONNECT", "EHLO x", "AUTH LOGIN ok", "MAIL x", "RCPT x", "DATA n".
    std::vector<std::string> Events() const;
    // Waits (up to 2 s) until the server has logged `count` lines: a client's
    // last command may reach the log a moment after the client returned.
    std::vector<std::string> EventsAfter(std::size_t count) const;

private:
    TempDir m_out;
    std::string m_host;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

// Runs check_message.py on a delivered message; returns its output, empty when
// the message passed. Arguments as check_message.py takes them.
std::string CheckMessage(const std::string& file, const std::vector<std::string>& args);

// Runs a program, waits for it; returns its exit status (-1 if it did not run).
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The EHLO argument of a client on this machine connected over 127.0.0.1, or
// over ::1: this machine's name when fully qualified, else the address literal.
std::string LoopbackHello(bool v6);

// A TCP socket listening on 127.0.0.1 at a free port, which it sets.
int ListenOnLoopback(std::uint16_t& port);

} // namespace mailtest
