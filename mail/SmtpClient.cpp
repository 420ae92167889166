// SPDX-License-Identifier: GPL-3.0-or-later
// The SMTP dialogue of CSmtpClient: one function a command, each reading the
// whole reply; the bytes go through CSmtpConnection, the message text comes
// from SmtpMessage.
#include "SmtpClient.h"

#include "Base64.h"
#include "SmtpConnection.h"
#include "SmtpMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kMaxReplyLine = 4096;   // longer lines are not a server's reply
constexpr int kMaxReplyLines = 200;           // a reply with more lines is refused
constexpr std::size_t kFlushAt = 64 * 1024;   // queued output sent before it grows past this

} // namespace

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
    return m_conn && m_conn->IsEncrypted();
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

namespace {

// A name of at least two dot-separated labels of letters, digits and hyphens,
// not all digits at the end (an IPv4 address), and not one of the names that
// stand for "this machine" only.
bool IsFullyQualified(const std::string& name)
{
    if (name.empty() || name.size() > 253 || name.find('.') == std::string::npos)
        return false;
    std::vector<std::string> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        labels.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    for (const std::string& label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                return false;
    }
    std::string last = labels.back();
    for (char& c : last)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return last.find_first_not_of("0123456789") != std::string::npos && last != "localdomain" &&
           last != "localhost" && last != "local";
}

std::string ThisHostName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// Every form a credential takes in the dialogue, for keeping it out of error texts.
std::string Redacted(std::string text, const std::string& secret)
{
    for (const std::string& form : {secret, smtp::Base64OneLine(secret)}) {
        if (form.empty())
            continue;
        for (std::size_t at; (at = text.find(form)) != std::string::npos;)
            text.replace(at, form.size(), "***");
    }
    return text;
}

} // namespace

std::string CSmtpClient::HelloName(const std::string& hostName, const sockaddr* local)
{
    if (IsFullyQualified(hostName))
        return hostName;
    char text[INET6_ADDRSTRLEN] = {};
    if (local && local->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(local);
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
            return "[" + std::string(text) + "]";
    }
    if (local && local->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(local);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            if (inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text))
                return "[" + std::string(text) + "]";
        } else if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) {
            return "[IPv6:" + std::string(text) + "]";
        }
    }
    return "[127.0.0.1]";   // no local address known: the one every host has
}

bool CSmtpClient::SplitServer(const std::string& field, std::string& host, std::uint16_t& port)
{
    std::string portText;
    if (!SplitHostPort(field, host, portText) || host.empty())
        return false;
    port = kDefaultPort;
    return portText.empty() || ParsePort(portText, 1, port);
}

bool CSmtpClient::SplitHostPort(const std::string& field, std::string& host, std::string& portText)
{
    const std::string text = smtp::Trim(field);
    portText.clear();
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
            return !portText.empty();
        }
        return true;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        host = text;   // no colon, or a bare IPv6 address
        return true;
    }
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    return !portText.empty();
}

bool CSmtpClient::ParsePort(const std::string& text, long lowest, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < lowest || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// ---- dialogue --------------------------------------------------------------

bool CSmtpClient::SendCommand(const std::string& line, const char* step)
{
    if (!m_conn)
        return Fail(std::string(step) + ": not connected");
    m_conn->Queue(line + "\r\n");
    std::string error;
    return m_conn->Flush(error) || Fail(std::string(step) + ": " + error);
}

// Reads one whole reply (every line up to "NNN " or a bare "NNN") and checks its
// code. Each line must start with the same three digits followed by '-', ' ' or
// the line's end.
bool CSmtpClient::Await(int code, const char* step, int alsoAccepted)
{
    if (!m_conn)
        return Fail(std::string(step) + ": not connected");
    std::string error;
    if (m_conn->Queued() != 0 && !m_conn->Flush(error))
        return Fail(std::string(step) + ": " + error);
    const auto deadline = CSmtpConnection::Clock::now() + m_options.timeout;
    std::string firstLine;
    int replyCode = -1;
    std::vector<std::string> lines;
    for (int count = 0;; ++count) {
        if (count == kMaxReplyLines)
            return Fail(std::string(step) + ": reply of more than " + std::to_string(kMaxReplyLines) + " lines");
        std::string line;
        if (!m_conn->ReadLine(deadline, kMaxReplyLine, line, error))
            return Fail(std::string(step) + ": " + error);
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

bool CSmtpClient::Hello()
{
    if (!SendCommand("EHLO " + m_helloName, "EHLO"))
        return false;
    if (Await(250, "EHLO"))
        return true;
    if (!m_conn || m_lastCode / 100 != 5)
        return Fail(m_lastError);   // no reply at all, or a refusal of the whole session
    // EHLO refused: the server speaks only the old dialogue, without extensions.
    m_offersStartTls = false;
    if (!SendCommand("HELO " + m_helloName, "HELO"))
        return false;
    return Await(250, "HELO") || Fail(m_lastError);
}

bool CSmtpClient::StartTls(const std::string& server)
{
    std::string error;
    return m_conn->StartTls(server, m_options.caFile, error) || Fail(error);
}

bool CSmtpClient::Connect(const std::string& server, std::uint16_t port)
{
    Close();
    m_lastError.clear();
    if (server.empty() || HasLineBreak(server))
        return Fail("connect: the server name is empty or holds a line break");
    if (port == 0)
        return Fail("connect: port 0");
    auto conn = std::make_unique<CSmtpConnection>(m_options.timeout, m_abortFd, m_aborted);
    std::string error;
    if (!conn->Open(server, port, error))
        return Fail(error);
    m_conn = std::move(conn);
    sockaddr_storage local{};
    m_helloName = HelloName(ThisHostName(), m_conn->LocalAddress(local) ? reinterpret_cast<sockaddr*>(&local)
                                                                        : nullptr);

    if ((port == kImplicitTlsPort || m_options.implicitTls) && !StartTls(server))
        return false;
    if (!Await(220, "greeting"))
        return Fail(m_lastError);
    if (!Hello())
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
        if (!Hello())   // capabilities learnt before TLS are void now
            return false;
    }
    return true;
}

bool CSmtpClient::Login(const std::string& userName, const std::string& password)
{
    m_lastError.clear();
    m_refusedInClear = false;
    if (HasLineBreak(userName) || HasLineBreak(password))
        return Fail("AUTH LOGIN: the user name or the password holds a line break");
    if (m_conn && !IsEncrypted() && !m_options.allowPlainLogin) {
        m_refusedInClear = true;
        return Fail("AUTH LOGIN: not sent, the password would go in clear: no TLS protects the connection "
                    "(the server offered no STARTTLS)");
    }
    if (!SendCommand("AUTH LOGIN", "AUTH LOGIN") || !Await(334, "AUTH LOGIN") ||
        !SendCommand(smtp::Base64OneLine(userName), "AUTH LOGIN user name") ||
        !Await(334, "AUTH LOGIN user name") ||
        !SendCommand(smtp::Base64OneLine(password), "AUTH LOGIN password") ||
        !Await(235, "AUTH LOGIN password"))
        // A server may echo what it was sent: the reason never carries the password.
        return Fail(Redacted(m_lastError, password));
    return true;
}

bool CSmtpClient::SendAttachment(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail("attachment " + path + ": " + ErrnoText(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    m_conn->Queue(smtp::AttachmentHead(smtp::FileName(path)));
    // One buffer per file: a chunk is encoded and queued before the next is read.
    std::vector<unsigned char> buffer(kChunkSize + 1, 0);
    const CBase64 base64;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, kChunkSize, file);
        if (std::ferror(file))
            return Fail("attachment " + path + ": read error");
        if (n == static_cast<std::size_t>(kChunkSize)) {
            m_conn->Queue(base64.Encode(buffer.data(), kChunkSize));
        } else {
            if (n > 0)
                m_conn->Queue(base64.Encode(buffer.data(), static_cast<std::int32_t>(n)) + "\r\n\r\n");
            break;
        }
        std::string error;
        if (m_conn->Queued() >= kFlushAt && !m_conn->Flush(error))
            return Fail("DATA: " + error);
        std::fill(buffer.begin(), buffer.end(), 0);
    }
    return true;
}

bool CSmtpClient::SendMail(const std::string& senderAddress, const std::vector<std::string>& recipients,
                           const std::string& senderName, const std::string& subject,
                           const std::string& body, const std::vector<std::string>& attachmentPaths,
                           bool html, const std::string& plainAlternative)
{
    m_lastError.clear();
    if (!m_conn)
        return Fail("send mail: not connected");
    // Everything that goes into a command or a header is checked before the first byte.
    std::vector<std::string> to;
    for (const std::string& r : recipients) {
        std::string address = smtp::Trim(r);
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
        if (HasLineBreak(smtp::FileName(path)))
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

    m_conn->Queue(smtp::MessageHead(senderName, senderAddress, to, subject, body, html, plainAlternative));
    for (const std::string& path : attachmentPaths)
        if (!SendAttachment(path))
            return false;
    m_conn->Queue(smtp::MessageEnd());
    if (!Await(250, "end of data"))
        return Fail(m_lastError);
    // The message is accepted: a QUIT that goes wrong no longer changes that.
    if (SendCommand("QUIT", "QUIT"))
        Await(221, "QUIT");
    m_lastError.clear();
    Close();
    return true;
}
