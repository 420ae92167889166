// The SMTP dialogue of CSmtpClient over a non-blocking socket, optionally wrapped
// in TLS (OpenSSL); every wait is bounded by the client's time-out and can be cut
// short by Abort().
#include "mail/SmtpClient.h"

#include "mail/Base64.h"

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
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxReplyLine = 4096;   // longer lines are not a server's reply
constexpr int kMaxReplyLines = 200;           // a reply with more lines is refused
constexpr std::size_t kFlushAt = 64 * 1024;   // queued output sent before it grows past this
constexpr const char* kMailer = "HIDVarnok";

std::string ErrnoText(int err)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    return strerror_r(err, buf, sizeof buf);
}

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

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Base64 on one line: credentials and encoded words must not be broken by CR LF.
std::string Base64OneLine(const std::string& s)
{
    std::string b64 = CBase64().Encode(s.data(), static_cast<std::int32_t>(s.size()));
    std::string out;
    out.reserve(b64.size());
    for (char c : b64)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// RFC 2047 encoded words of at most 75 characters, split between UTF-8 sequences
// and folded onto continuation lines.
std::string EncodedWords(const std::string& text)
{
    constexpr std::size_t kMaxBytes = 45;   // 60 Base64 characters + 12 of framing
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = std::min(text.size(), pos + kMaxBytes);
        while (end < text.size() && end > pos + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?utf-8?B?" + Base64OneLine(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// The text of an unstructured header: as it is when ASCII, else encoded words.
std::string HeaderText(const std::string& text)
{
    return IsAscii(text) ? text : EncodedWords(text);
}

// The display name of the From: header: atoms as they are, other ASCII quoted,
// anything else as encoded words.
std::string DisplayName(const std::string& name)
{
    if (!IsAscii(name))
        return EncodedWords(name);
    static const std::string kAtext = "!#$%&'*+-/=?^_`{|}~ ";
    bool plain = true;
    for (unsigned char c : name)
        if (!std::isalnum(c) && kAtext.find(static_cast<char>(c)) == std::string::npos)
            plain = false;
    if (plain)
        return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A MIME parameter "Name=value": a plain token as it is, other ASCII quoted,
// anything else in the RFC 2231 form Name*=utf-8''%XX.
std::string MimeParameter(const char* name, const std::string& value)
{
    static const std::string kTspecials = "()<>@,;:\\\"/[]?= \t";
    bool token = !value.empty();
    for (unsigned char c : value)
        if (c < 0x21 || c >= 0x7F || kTspecials.find(static_cast<char>(c)) != std::string::npos)
            token = false;
    if (token)
        return std::string(name) + "=" + value;
    if (IsAscii(value)) {
        std::string quoted = std::string(name) + "=\"";
        for (char c : value) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }
    std::string encoded = std::string(name) + "*=utf-8''";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string DateHeader()
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const long offset = tm.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    // Day and month names fixed in English: the program's locale must not leak in.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return buf;
}

std::string MessageId(const std::string& senderAddress)
{
    std::string domain;
    const auto at = senderAddress.rfind('@');
    if (at != std::string::npos)
        domain = senderAddress.substr(at + 1);
    if (domain.empty() || domain.find_first_of("<>\"() \t[]\\,;:") != std::string::npos)
        domain = "hidvarnok.localdomain";
    std::random_device rd;
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    char buf[96];
    std::snprintf(buf, sizeof buf, "<%llx.%08x%08x.hidvarnok@", static_cast<unsigned long long>(ticks),
                  rd(), rd());
    return buf + domain + ">";
}

// The To: header, folded before a line would pass 78 characters.
std::string ToHeader(const std::vector<std::string>& recipients)
{
    std::string out = "To: ";
    std::size_t lineLength = out.size();
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        std::string item = recipients[i] + (i + 1 < recipients.size() ? "," : "");
        if (i > 0) {
            if (lineLength + 1 + item.size() > 78) {
                out += "\r\n";
                lineLength = 0;
            }
            out += ' ';
            ++lineLength;
        }
        out += item;
        lineLength += item.size();
    }
    return out + "\r\n";
}

// The body with CR LF line ends and every line that begins with "." given a
// second one, so no body line can end the DATA section.
std::string BodyForData(const std::string& body)
{
    std::string out;
    out.reserve(body.size() + 16);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

std::string FileName(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

struct IoResult
{
    bool ok;
    std::string error;
};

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

// ---- byte transport --------------------------------------------------------

// The open connection: the socket, the TLS session over it when there is one, and
// the bytes read but not yet taken and written but not yet sent.
struct CSmtpClient::Connection
{
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    std::string in;
    std::size_t inPos = 0;
    std::string out;

    ~Connection()
    {
        if (ssl) {
            SSL_shutdown(ssl);   // one try at close_notify; the socket is non-blocking
            SSL_free(ssl);
        }
        if (ctx)
            SSL_CTX_free(ctx);
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
    std::size_t Buffered() const { return in.size() - inPos; }
    // Sends all that is queued in out, within the time-out as a whole.
    IoResult Flush(int abortFd, const std::atomic<bool>& aborted, std::chrono::milliseconds timeout);
    // Reads at least one more byte into in, by the deadline.
    IoResult ReadMore(int abortFd, const std::atomic<bool>& aborted, std::chrono::milliseconds timeout,
                      Clock::time_point deadline);
};

IoResult CSmtpClient::Connection::Flush(int abortFd, const std::atomic<bool>& aborted,
                                        std::chrono::milliseconds timeout)
{
    Connection& c = *this;
    const auto deadline = Clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < c.out.size()) {
        const char* data = c.out.data() + sent;
        const std::size_t left = c.out.size() - sent;
        short waitFor = POLLOUT;
        if (c.ssl) {
            std::size_t written = 0;
            ERR_clear_error();
            if (SSL_write_ex(c.ssl, data, left, &written) == 1) {
                sent += written;
                continue;
            }
            const int err = SSL_get_error(c.ssl, 0);
            if (err == SSL_ERROR_WANT_READ)
                waitFor = POLLIN;
            else if (err != SSL_ERROR_WANT_WRITE)
                return {false, "TLS send: " + (err == SSL_ERROR_SYSCALL ? ErrnoText(errno) : OpenSslError())};
        } else {
            const ssize_t n = ::send(c.fd, data, left, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return {false, "send: " + ErrnoText(errno)};
        }
        const Wait w = WaitFor(c.fd, waitFor, abortFd, aborted, deadline);
        if (w != Wait::Ready)
            return {false, "send: " + WaitText(w, timeout)};
    }
    c.out.clear();
    return {true, {}};
}

IoResult CSmtpClient::Connection::ReadMore(int abortFd, const std::atomic<bool>& aborted,
                                           std::chrono::milliseconds timeout, Clock::time_point deadline)
{
    Connection& c = *this;
    if (c.inPos > 0 && c.inPos == c.in.size()) {
        c.in.clear();
        c.inPos = 0;
    }
    char buf[4096];
    for (;;) {
        short waitFor = POLLIN;
        if (c.ssl) {
            std::size_t got = 0;
            ERR_clear_error();
            if (SSL_read_ex(c.ssl, buf, sizeof buf, &got) == 1) {
                c.in.append(buf, got);
                return {true, {}};
            }
            const int err = SSL_get_error(c.ssl, 0);
            if (err == SSL_ERROR_WANT_WRITE)
                waitFor = POLLOUT;
            else if (err == SSL_ERROR_ZERO_RETURN)
                return {false, "connection closed by the server"};
            else if (err == SSL_ERROR_SYSCALL)
                return {false, errno ? "receive: " + ErrnoText(errno) : std::string("connection closed by the server")};
            else if (err != SSL_ERROR_WANT_READ)
                return {false, "TLS receive: " + OpenSslError()};
        } else {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                c.in.append(buf, static_cast<std::size_t>(n));
                return {true, {}};
            }
            if (n == 0)
                return {false, "connection closed by the server"};
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return {false, "receive: " + ErrnoText(errno)};
        }
        const Wait w = WaitFor(c.fd, waitFor, abortFd, aborted, deadline);
        if (w != Wait::Ready)
            return {false, WaitText(w, timeout)};
    }
}

SmtpOptions SmtpOptions::FromEnvironment()
{
    SmtpOptions options;
    if (const char* ca = std::getenv("HIDVARNOK_SMTP_CAFILE"); ca && *ca)
        options.caFile = ca;
    return options;
}

CSmtpClient::CSmtpClient(SmtpOptions options)
    : m_options(std::move(options))
    , m_abortFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CSmtpClient::~CSmtpClient()
{
    Close();
    if (m_abortFd >= 0)
        ::close(m_abortFd);
}

void CSmtpClient::Close()
{
    m_conn.reset();
    m_offersStartTls = false;
}

void CSmtpClient::Abort()
{
    m_aborted = true;
    if (m_abortFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_abortFd, &one, sizeof one);
    }
}

bool CSmtpClient::IsEncrypted() const
{
    return m_conn && m_conn->ssl;
}

bool CSmtpClient::Fail(const std::string& what)
{
    m_lastError = what;
    Close();
    return false;
}

bool CSmtpClient::HasLineBreak(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool CSmtpClient::SplitServer(const std::string& field, std::string& host, std::uint16_t& port)
{
    const std::string text = Trim(field);
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            portText = rest.substr(1);
            if (portText.empty())
                return false;
        }
    } else {
        const auto colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            host = text.substr(0, colon);
            portText = text.substr(colon + 1);
            if (portText.empty())
                return false;
        } else {
            host = text;   // no colon, or a bare IPv6 address
        }
    }
    if (host.empty())
        return false;
    port = kDefaultPort;
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const long value = std::strtol(portText.c_str(), nullptr, 10);
        if (value < 1 || value > 65535)
            return false;
        port = static_cast<std::uint16_t>(value);
    }
    return true;
}

// ---- dialogue --------------------------------------------------------------

bool CSmtpClient::SendCommand(const std::string& line, const char* step)
{
    if (!m_conn)
        return Fail(std::string(step) + ": not connected");
    m_conn->out += line;
    m_conn->out += "\r\n";
    const IoResult r = m_conn->Flush(m_abortFd, m_aborted, m_options.timeout);
    return r.ok || Fail(std::string(step) + ": " + r.error);
}

// Reads one whole reply (every line up to "NNN " or a bare "NNN") and checks its
// code. Each line must start with the same three digits followed by '-', ' ' or
// the line's end.
bool CSmtpClient::Await(int code, const char* step, int alsoAccepted)
{
    if (!m_conn)
        return Fail(std::string(step) + ": not connected");
    if (!m_conn->out.empty()) {
        const IoResult r = m_conn->Flush(m_abortFd, m_aborted, m_options.timeout);
        if (!r.ok)
            return Fail(std::string(step) + ": " + r.error);
    }
    const auto deadline = Clock::now() + m_options.timeout;
    std::string firstLine;
    int replyCode = -1;
    std::vector<std::string> lines;
    for (int count = 0;; ++count) {
        if (count == kMaxReplyLines)
            return Fail(std::string(step) + ": reply of more than " + std::to_string(kMaxReplyLines) + " lines");
        std::string line;
        for (;;) {
            Connection& c = *m_conn;
            const auto nl = c.in.find('\n', c.inPos);
            if (nl != std::string::npos) {
                line = c.in.substr(c.inPos, nl - c.inPos);
                c.inPos = nl + 1;
                break;
            }
            if (c.Buffered() > kMaxReplyLine)
                return Fail(std::string(step) + ": reply line longer than " + std::to_string(kMaxReplyLine) + " bytes");
            const IoResult r = c.ReadMore(m_abortFd, m_aborted, m_options.timeout, deadline);
            if (!r.ok) {
                std::string partial = c.in.substr(c.inPos);
                return Fail(std::string(step) + ": " + r.error +
                            (partial.empty() ? std::string() : " after '" + partial + "'"));
            }
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool wellFormed = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                                std::isdigit(static_cast<unsigned char>(line[1])) &&
                                std::isdigit(static_cast<unsigned char>(line[2])) &&
                                (line.size() == 3 || line[3] == ' ' || line[3] == '-');
        if (!wellFormed)
            return Fail(std::string(step) + ": malformed reply '" + line + "'");
        const int lineCode = std::atoi(line.substr(0, 3).c_str());
        if (replyCode < 0) {
            replyCode = lineCode;
            firstLine = line;
        } else if (lineCode != replyCode) {
            return Fail(std::string(step) + ": reply codes differ in '" + firstLine + "' and '" + line + "'");
        }
        lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.size() == 3 || line[3] == ' ')
            break;
    }
    m_lastCode = replyCode;
    if (replyCode != code && replyCode != alsoAccepted) {
        m_lastError = std::string(step) + ": server replied '" + firstLine + "'";
        return false;   // the caller decides whether this ends the dialogue
    }
    if (code == 250 && std::string(step).rfind("EHLO", 0) == 0) {
        m_offersStartTls = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string keyword = lines[i].substr(0, lines[i].find(' '));
            for (char& ch : keyword)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (keyword == "STARTTLS")
                m_offersStartTls = true;
        }
    }
    return true;
}

bool CSmtpClient::Hello(const std::string& server)
{
    if (!SendCommand("EHLO " + server, "EHLO"))
        return false;
    if (Await(250, "EHLO"))
        return true;
    if (!m_conn || m_lastCode / 100 != 5)
        return Fail(m_lastError);   // no reply at all, or a refusal of the whole session
    // EHLO refused: the server speaks only the old dialogue, without extensions.
    m_offersStartTls = false;
    if (!SendCommand("HELO " + server, "HELO"))
        return false;
    return Await(250, "HELO") || Fail(m_lastError);
}

bool CSmtpClient::StartTls(const std::string& server)
{
    Connection& c = *m_conn;
    std::string error;
    c.ctx = SharedTlsContext(m_options.caFile, error);
    if (!c.ctx)
        return Fail(error);
    c.ssl = SSL_new(c.ctx);
    BIO* bio = c.ssl ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio)
        return Fail("TLS: " + OpenSslError());
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(c.fd)));
    SSL_set_bio(c.ssl, bio, bio);
    if (IsIpLiteral(server)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), server.c_str());
    } else {
        SSL_set_tlsext_host_name(c.ssl, server.c_str());
        SSL_set1_host(c.ssl, server.c_str());
    }
    const auto deadline = Clock::now() + m_options.timeout;
    for (;;) {
        ERR_clear_error();
        const int r = SSL_connect(c.ssl);
        if (r == 1)
            return true;
        const int err = SSL_get_error(c.ssl, r);
        short waitFor = 0;
        if (err == SSL_ERROR_WANT_READ)
            waitFor = POLLIN;
        else if (err == SSL_ERROR_WANT_WRITE)
            waitFor = POLLOUT;
        else {
            const long verify = SSL_get_verify_result(c.ssl);
            if (verify != X509_V_OK)
                return Fail("TLS handshake with " + server + ": certificate not trusted: " +
                            X509_verify_cert_error_string(verify));
            return Fail("TLS handshake with " + server + ": " +
                        (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0
                             ? (errno ? ErrnoText(errno) : std::string("connection closed by the server"))
                             : OpenSslError()));
        }
        const Wait w = WaitFor(c.fd, waitFor, m_abortFd, m_aborted, deadline);
        if (w != Wait::Ready)
            return Fail("TLS handshake with " + server + ": " + WaitText(w, m_options.timeout));
    }
}

bool CSmtpClient::Connect(const std::string& server, std::uint16_t port)
{
    Close();
    m_lastError.clear();
    if (server.empty() || HasLineBreak(server))
        return Fail("connect: the server name is empty or holds a line break");
    if (port == 0)
        return Fail("connect: port 0");

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: on a machine with loopback only it hides localhost. An
    // address of a family the machine cannot reach fails at once and the next is tried.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string portText = std::to_string(port);
    const int rc = ::getaddrinfo(server.c_str(), portText.c_str(), &hints, &found);
    if (rc != 0 || !found)
        return Fail("resolve " + server + ": " + (rc == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(rc)));
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);

    std::string lastReason = "no address";
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        auto conn = std::make_unique<Connection>();
        conn->fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (conn->fd < 0) {
            lastReason = "socket: " + ErrnoText(errno);
            continue;
        }
        if (::connect(conn->fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                lastReason = ErrnoText(errno);
                continue;
            }
            const Wait w = WaitFor(conn->fd, POLLOUT, m_abortFd, m_aborted, Clock::now() + m_options.timeout);
            if (w != Wait::Ready) {
                lastReason = WaitText(w, m_options.timeout);
                if (w == Wait::Aborted)
                    break;
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(conn->fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                lastReason = ErrnoText(soError);
                continue;
            }
        }
        const int one = 1;
        ::setsockopt(conn->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_conn = std::move(conn);
        break;
    }
    if (!m_conn)
        return Fail("connect to " + server + " port " + portText + ": " + lastReason);

    if ((port == kImplicitTlsPort || m_options.implicitTls) && !StartTls(server))
        return false;
    if (!Await(220, "greeting"))
        return Fail(m_lastError);
    if (!Hello(server))
        return false;
    if (m_offersStartTls && !IsEncrypted()) {
        if (!SendCommand("STARTTLS", "STARTTLS") || !Await(220, "STARTTLS"))
            return Fail(m_lastError);
        // Bytes queued behind the 220 were sent before the handshake, in clear text:
        // taking them as if protected would let an attacker inject replies.
        if (m_conn->Buffered() != 0)
            return Fail("STARTTLS: unexpected data after the 220 reply");
        if (!StartTls(server))
            return false;
        if (!Hello(server))   // capabilities learnt before TLS are void now
            return false;
    }
    return true;
}

bool CSmtpClient::Login(const std::string& userName, const std::string& password)
{
    m_lastError.clear();
    if (HasLineBreak(userName) || HasLineBreak(password))
        return Fail("AUTH LOGIN: the user name or the password holds a line break");
    if (!SendCommand("AUTH LOGIN", "AUTH LOGIN") || !Await(334, "AUTH LOGIN"))
        return Fail(m_lastError);
    if (!SendCommand(Base64OneLine(userName), "AUTH LOGIN user name") || !Await(334, "AUTH LOGIN user name"))
        return Fail(m_lastError);
    if (!SendCommand(Base64OneLine(password), "AUTH LOGIN password") || !Await(235, "AUTH LOGIN password"))
        return Fail(m_lastError);
    return true;
}

bool CSmtpClient::SendAttachment(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail("attachment " + path + ": " + ErrnoText(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    const std::string name = FileName(path);
    m_conn->out += std::string("--") + kBoundary + "\r\n" +
                   "Content-Type:application/octet-stream;" + MimeParameter("Name", name) + "\r\n" +
                   "Content-Disposition:attachment;" + MimeParameter("FileName", name) + "\r\n" +
                   "Content-Transfer-Encoding:Base64\r\n\r\n";
    // One buffer per file: a chunk is encoded and queued before the next is read.
    std::vector<unsigned char> buffer(kChunkSize + 1, 0);
    const CBase64 base64;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, kChunkSize, file);
        if (std::ferror(file))
            return Fail("attachment " + path + ": read error");
        if (n == static_cast<std::size_t>(kChunkSize)) {
            m_conn->out += base64.Encode(buffer.data(), kChunkSize);
        } else {
            if (n > 0)
                m_conn->out += base64.Encode(buffer.data(), static_cast<std::int32_t>(n)) + "\r\n\r\n";
            break;
        }
        if (m_conn->out.size() >= kFlushAt) {
            const IoResult r = m_conn->Flush(m_abortFd, m_aborted, m_options.timeout);
            if (!r.ok)
                return Fail("DATA: " + r.error);
        }
        std::fill(buffer.begin(), buffer.end(), 0);
    }
    return true;
}

bool CSmtpClient::SendMail(const std::string& senderAddress, const std::vector<std::string>& recipients,
                           const std::string& senderName, const std::string& subject,
                           const std::string& body, const std::vector<std::string>& attachmentPaths,
                           bool html)
{
    m_lastError.clear();
    if (!m_conn)
        return Fail("send mail: not connected");
    // Everything that goes into a command or a header is checked before the first byte.
    std::vector<std::string> to;
    for (const std::string& r : recipients) {
        std::string address = Trim(r);
        if (HasLineBreak(address))
            return Fail("send mail: a recipient holds a line break");
        if (!address.empty())
            to.push_back(std::move(address));
    }
    if (senderAddress.empty())
        return Fail("send mail: no sender address");
    if (to.empty())
        return Fail("send mail: no recipient");
    if (HasLineBreak(senderAddress) || HasLineBreak(senderName) || HasLineBreak(subject))
        return Fail("send mail: the sender, the sender name or the subject holds a line break");
    for (const std::string& path : attachmentPaths)
        if (HasLineBreak(FileName(path)))
            return Fail("send mail: an attachment's file name holds a line break");

    if (!SendCommand("MAIL FROM:<" + senderAddress + ">", "MAIL FROM") || !Await(250, "MAIL FROM"))
        return Fail(m_lastError);
    for (const std::string& address : to) {
        const std::string step = "RCPT TO <" + address + ">";
        // 251, "not local, will forward", accepts the recipient too.
        if (!SendCommand("RCPT To:<" + address + ">", step.c_str()) || !Await(250, step.c_str(), 251))
            return Fail(m_lastError);
    }
    if (!SendCommand("DATA", "DATA") || !Await(354, "DATA"))
        return Fail(m_lastError);

    std::string head;
    head += "From:" + DisplayName(senderName) + "<" + senderAddress + ">\r\n";
    head += ToHeader(to);
    head += "Subject:" + HeaderText(subject) + "\r\n";
    head += "Date: " + DateHeader() + "\r\n";
    head += "Message-ID: " + MessageId(senderAddress) + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += std::string("X-Mailer:") + kMailer + "\r\n";
    head += std::string("Content-type:multipart/mixed;Boundary=") + kBoundary + "\r\n\r\n";
    head += std::string("--") + kBoundary + "\r\n";
    head += html ? "Content-type:text/html;Charset=utf-8\r\n" : "Content-type:text/plain;Charset=utf-8\r\n";
    head += "Content-Transfer-Encoding:8bit\r\n\r\n";
    head += BodyForData(body) + "\r\n\r\n";
    m_conn->out += head;
    for (const std::string& path : attachmentPaths)
        if (!SendAttachment(path))
            return false;
    m_conn->out += std::string("--") + kBoundary + "--\r\n.\r\n";
    if (!Await(250, "end of data"))
        return Fail(m_lastError);
    // The message is accepted: a QUIT that goes wrong no longer changes that.
    if (SendCommand("QUIT", "QUIT"))
        Await(221, "QUIT");
    m_lastError.clear();
    Close();
    return true;
}
