// SPDX-License-Identifier: GPL-3.0-or-later
// The byte transport of the SMTP client: a non-blocking TCP socket, optionally
// wrapped in TLS (OpenSSL) with the server's certificate verified. Every wait is
// bounded by a time-out and ends at once when the owner aborts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct sockaddr_storage;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class CSmtpConnection
{
public:
    using Clock = std::chrono::steady_clock;

    // `abortFd` (an eventfd, may be -1) and `aborted` belong to the owner, who
    // sets the flag and signals the fd to cut every wait short.
    CSmtpConnection(std::chrono::milliseconds timeout, int abortFd, const std::atomic<bool>& aborted);
    // Sends TLS close_notify once when a session is up, then closes the socket.
    ~CSmtpConnection();
    CSmtpConnection(const CSmtpConnection&) = delete;
    CSmtpConnection& operator=(const CSmtpConnection&) = delete;

    // Resolves `host` and connects to the first of its addresses that answers,
    // each within the time-out. The name lookup runs on a thread of its own, so
    // that an abort or the time-out ends the wait however long the resolver
    // takes. False with the reason.
    bool Open(const std::string& host, std::uint16_t port, std::string& error);
    // The local end of the open socket.
    bool LocalAddress(sockaddr_storage& address) const;
    // The TLS handshake over the open socket, with the certificate checked
    // against the system's CA store (and `caFile`, when given) and `host`.
    bool StartTls(const std::string& host, const std::string& caFile, std::string& error);
    bool IsEncrypted() const { return m_ssl != nullptr; }

    // Output is queued, then sent by Flush within the time-out as a whole.
    void Queue(const std::string& bytes) { m_out += bytes; }
    std::size_t Queued() const { return m_out.size(); }
    bool Flush(std::string& error);

    // The next line received, without its LF, by the deadline. A line that
    // grows past `maxLength` bytes fails; so does a closed connection, with
    // what had come of the line in the reason.
    bool ReadLine(Clock::time_point deadline, std::size_t maxLength, std::string& line, std::string& error);
    // Bytes received and not yet taken as lines.
    std::size_t Buffered() const { return m_in.size() - m_inPos; }

private:
    // Reads at least one more byte into m_in, by the deadline.
    bool ReadMore(Clock::time_point deadline, std::string& error);

    std::chrono::milliseconds m_timeout;
    int m_abortFd;
    const std::atomic<bool>& m_aborted;
    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_in;
    std::size_t m_inPos = 0;
    std::string m_out;
};

// The system's text for an errno value.
std::string ErrnoText(int err);
