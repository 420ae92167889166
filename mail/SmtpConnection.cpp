// SPDX-License-Identifier: GPL-3.0-or-later
// The SMTP client's byte transport: socket, waits, TLS and its certificate checks.
#include "SmtpConnection.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = CSmtpConnection::Clock;

std::string OpenSslError()
{
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text.empty() ? std::string("unknown TLS error") : text;
}

bool IsIpLiteral(const std::string& host)
{
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// peer has gone; this one uses send(MSG_NOSIGNAL) so a library call never kills
// the process.
int BioWrite(BIO* bio, const char* data, size_t length, size_t* written)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            BIO_set_retry_write(bio);
        return 0;
    }
    *written = static_cast<size_t>(n);
    return 1;
}

int BioRead(BIO* bio, char* data, size_t length, size_t* readBytes)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(fd, data, length, 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            BIO_set_retry_read(bio);
        return 0;
    }
    if (n == 0)
        return 0;
    *readBytes = static_cast<size_t>(n);
    return 1;
}

long BioCtrl(BIO*, int cmd, long, void*)
{
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* SocketBioMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "hidvarnok socket");
        BIO_meth_set_write_ex(m, BioWrite);
        BIO_meth_set_read_ex(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        BIO_meth_set_create(m, BioCreate);
        return m;
    }();
    return method;
}

enum class Wait { Ready, TimedOut, Aborted, Failed };

Wait WaitFor(int fd, short events, int abortFd, const std::atomic<bool>& aborted, Clock::time_point deadline)
{
    for (;;) {
        if (aborted.load())
            return Wait::Aborted;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd fds[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
        const int n = ::poll(fds, abortFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Failed;
        }
        if (n == 0)
            continue;
        if (fds[1].revents || aborted.load())
            return Wait::Aborted;
        if (fds[0].revents)
            return Wait::Ready;   // readiness, hang-up or error: the next call tells which
    }
}

std::string WaitText(Wait w, std::chrono::milliseconds timeout)
{
    switch (w) {
    case Wait::TimedOut: return "timed out after " + std::to_string(timeout.count()) + " ms";
    case Wait::Aborted: return "aborted";
    case Wait::Failed: return "poll: " + ErrnoText(errno);
    case Wait::Ready: break;
    }
    return std::string();
}

using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

// One name lookup, shared by the caller and the thread that runs getaddrinfo:
// whichever lets go last frees it, so a caller that stops waiting (abort,
// time-out) leaves the thread to finish and clean up on its own.
struct PendingLookup
{
    std::mutex mutex;
    int rc = EAI_SYSTEM;
    int err = 0;
    addrinfo* result = nullptr;
    const int doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);   // readable once the result is in

    PendingLookup() = default;
    PendingLookup(const PendingLookup&) = delete;
    PendingLookup& operator=(const PendingLookup&) = delete;
    ~PendingLookup()
    {
        if (result)
            ::freeaddrinfo(result);
        if (doneFd >= 0)
            ::close(doneFd);
    }
};

// getaddrinfo on a thread of its own, waited for like a socket: an abort or
// the time-out ends the wait at once, and the thread's late result is dropped.
AddressList Resolve(const std::string& host, const std::string& port, int abortFd, const std::atomic<bool>& aborted,
                    std::chrono::milliseconds timeout, std::string& error)
{
    AddressList none(nullptr, ::freeaddrinfo);
    auto lookup = std::make_shared<PendingLookup>();
    if (lookup->doneFd < 0) {
        error = "resolve " + host + ": eventfd: " + ErrnoText(errno);
        return none;
    }
    try {
        std::thread([lookup, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            // No AI_ADDRCONFIG: on a machine with loopback only it hides localhost. An
            // address of a family the machine cannot reach fails at once and the next is tried.
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* found = nullptr;
            const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            const int err = errno;
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->rc = rc;
            lookup->err = err;
            lookup->result = found;
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(lookup->doneFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error& e) {
        error = "resolve " + host + ": " + e.what();
        return none;
    }
    const Wait w = WaitFor(lookup->doneFd, POLLIN, abortFd, aborted, Clock::now() + timeout);
    if (w != Wait::Ready) {
        error = "resolve " + host + ": " + WaitText(w, timeout);
        return none;
    }
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (lookup->rc != 0 || !lookup->result) {
        error = "resolve " + host + ": " + (lookup->rc == EAI_SYSTEM ? ErrnoText(lookup->err) : gai_strerror(lookup->rc));
        return none;
    }
    AddressList found(lookup->result, ::freeaddrinfo);
    lookup->result = nullptr;
    return found;
}

// Loading the system's CA store takes tens of milliseconds: one client context
// per CA file serves every connection, and is made afresh after an hour so that
// a long-running program sees a changed store.
SSL_CTX* SharedTlsContext(const std::string& caFile, std::string& error)
{
    static std::mutex mutex;
    static SSL_CTX* cached = nullptr;   // kept to the end of the process
    static std::string cachedCaFile;
    static Clock::time_point made;
    std::lock_guard<std::mutex> lock(mutex);
    if (cached && cachedCaFile == caFile && Clock::now() - made < std::chrono::hours(1)) {
        SSL_CTX_up_ref(cached);
        return cached;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        error = "TLS: " + OpenSslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        error = "TLS: loading the system's CA store: " + OpenSslError();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        error = "TLS: loading CA file " + caFile + ": " + OpenSslError();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    if (cached)
        SSL_CTX_free(cached);
    cached = ctx;
    cachedCaFile = caFile;
    made = Clock::now();
    SSL_CTX_up_ref(ctx);   // one reference for the cache, one for the caller
    return ctx;
}

} // namespace

std::string ErrnoText(int err)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    return strerror_r(err, buf, sizeof buf);
}

CSmtpConnection::CSmtpConnection(std::chrono::milliseconds timeout, int abortFd, const std::atomic<bool>& aborted)
    : m_timeout(timeout)
    , m_abortFd(abortFd)
    , m_aborted(aborted)
{
}

CSmtpConnection::~CSmtpConnection()
{
    if (m_ssl) {
        SSL_shutdown(m_ssl);   // one try at close_notify; the socket is non-blocking
        SSL_free(m_ssl);
    }
    if (m_ctx)
        SSL_CTX_free(m_ctx);
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
    }
}

bool CSmtpConnection::Open(const std::string& host, std::uint16_t port, std::string& error)
{
    const std::string portText = std::to_string(port);
    const AddressList addresses = Resolve(host, portText, m_abortFd, m_aborted, m_timeout, error);
    if (!addresses)
        return false;

    std::string lastReason = "no address";
    for (addrinfo* ai = addresses.get(); ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastReason = "socket: " + ErrnoText(errno);
            continue;
        }
        bool connected = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        bool aborted = false;
        if (!connected && errno != EINPROGRESS) {
            lastReason = ErrnoText(errno);
        } else if (!connected) {
            const Wait w = WaitFor(fd, POLLOUT, m_abortFd, m_aborted, Clock::now() + m_timeout);
            if (w != Wait::Ready) {
                lastReason = WaitText(w, m_timeout);
                aborted = w == Wait::Aborted;
            } else {
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                connected = soError == 0;
                if (!connected)
                    lastReason = ErrnoText(soError);
            }
        }
        if (connected) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fd = fd;
            return true;
        }
        ::close(fd);
        if (aborted)
            break;
    }
    error = "connect to " + host + " port " + portText + ": " + lastReason;
    return false;
}

bool CSmtpConnection::LocalAddress(sockaddr_storage& address) const
{
    socklen_t length = sizeof address;
    return m_fd >= 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

bool CSmtpConnection::StartTls(const std::string& host, const std::string& caFile, std::string& error)
{
    m_ctx = SharedTlsContext(caFile, error);
    if (!m_ctx)
        return false;
    m_ssl = SSL_new(m_ctx);
    BIO* bio = m_ssl ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio) {
        error = "TLS: " + OpenSslError();
        return false;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(m_fd)));
    SSL_set_bio(m_ssl, bio, bio);
    if (IsIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
        SSL_set1_host(m_ssl, host.c_str());
    }
    const auto deadline = Clock::now() + m_timeout;
    for (;;) {
        ERR_clear_error();
        const int r = SSL_connect(m_ssl);
        if (r == 1)
            return true;
        const int err = SSL_get_error(m_ssl, r);
        short waitFor = 0;
        if (err == SSL_ERROR_WANT_READ) {
            waitFor = POLLIN;
        } else if (err == SSL_ERROR_WANT_WRITE) {
            waitFor = POLLOUT;
        } else {
            const long verify = SSL_get_verify_result(m_ssl);
            if (verify != X509_V_OK)
                error = "TLS handshake with " + host + ": certificate not trusted: " +
                        X509_verify_cert_error_string(verify);
            else
                error = "TLS handshake with " + host + ": " +
                        (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0
                             ? (errno ? ErrnoText(errno) : std::string("connection closed by the server"))
                             : OpenSslError());
            return false;
        }
        const Wait w = WaitFor(m_fd, waitFor, m_abortFd, m_aborted, deadline);
        if (w != Wait::Ready) {
            error = "TLS handshake with " + host + ": " + WaitText(w, m_timeout);
            return false;
        }
    }
}

bool CSmtpConnection::Flush(std::string& error)
{
    const auto deadline = Clock::now() + m_timeout;
    std::size_t sent = 0;
    while (sent < m_out.size()) {
        const char* data = m_out.data() + sent;
        const std::size_t left = m_out.size() - sent;
        short waitFor = POLLOUT;
        if (m_ssl) {
            std::size_t written = 0;
            ERR_clear_error();
            if (SSL_write_ex(m_ssl, data, left, &written) == 1) {
                sent += written;
                continue;
            }
            const int err = SSL_get_error(m_ssl, 0);
            if (err == SSL_ERROR_WANT_READ) {
                waitFor = POLLIN;
            } else if (err != SSL_ERROR_WANT_WRITE) {
                error = "TLS send: " + (err == SSL_ERROR_SYSCALL ? ErrnoText(errno) : OpenSslError());
                return false;
            }
        } else {
            const ssize_t n = ::send(m_fd, data, left, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = "send: " + ErrnoText(errno);
                return false;
            }
        }
        const Wait w = WaitFor(m_fd, waitFor, m_abortFd, m_aborted, deadline);
        if (w != Wait::Ready) {
            error = "send: " + WaitText(w, m_timeout);
            return false;
        }
    }
    m_out.clear();
    return true;
}

bool CSmtpConnection::ReadLine(Clock::time_point deadline, std::size_t maxLength, std::string& line,
                               std::string& error)
{
    for (;;) {
        const auto nl = m_in.find('\n', m_inPos);
        if (nl != std::string::npos) {
            line = m_in.substr(m_inPos, nl - m_inPos);
            m_inPos = nl + 1;
            return true;
        }
        if (Buffered() > maxLength) {
            error = "reply line longer than " + std::to_string(maxLength) + " bytes";
            return false;
        }
        if (!ReadMore(deadline, error)) {
            const std::string partial = m_in.substr(m_inPos);
            if (!partial.empty())
                error += " after '" + partial + "'";
            return false;
        }
    }
}

bool CSmtpConnection::ReadMore(Clock::time_point deadline, std::string& error)
{
    if (m_inPos > 0 && m_inPos == m_in.size()) {
        m_in.clear();
        m_inPos = 0;
    }
    char buf[4096];
    for (;;) {
        short waitFor = POLLIN;
        if (m_ssl) {
            std::size_t got = 0;
            ERR_clear_error();
            if (SSL_read_ex(m_ssl, buf, sizeof buf, &got) == 1) {
                m_in.append(buf, got);
                return true;
            }
            const int err = SSL_get_error(m_ssl, 0);
            if (err == SSL_ERROR_WANT_WRITE) {
                waitFor = POLLOUT;
            } else if (err == SSL_ERROR_ZERO_RETURN) {
                error = "connection closed by the server";
                return false;
            } else if (err == SSL_ERROR_SYSCALL) {
                error = errno ? "receive: " + ErrnoText(errno) : std::string("connection closed by the server");
                return false;
            } else if (err != SSL_ERROR_WANT_READ) {
                error = "TLS receive: " + OpenSslError();
                return false;
            }
        } else {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                m_in.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            if (n == 0) {
                error = "connection closed by the server";
                return false;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = "receive: " + ErrnoText(errno);
                return false;
            }
        }
        const Wait w = WaitFor(m_fd, waitFor, m_abortFd, m_aborted, deadline);
        if (w != Wait::Ready) {
            error = WaitText(w, m_timeout);
            return false;
        }
    }
}
