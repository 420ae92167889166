// SPDX-License-Identifier: GPL-3.0-or-later
// See WebTestKit.h.
#include "WebTestKit.h"

#include "MailTestKit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webtest {

using hidvarnok::CFileDescriptor;

Server::Server(std::chrono::seconds timeout)
    : m_static(hidvarnok::StaticWebResponse("text/plain; charset=utf-8", StaticText()))
{
    m_server.SetTimeout(timeout);
    m_server.SetLog([this](const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_log += line + "\n";
    });
}

bool Server::Start(hidvarnok::WebSettings settings, std::string* error)
{
    if (settings.listen.empty())
        settings.listen = "127.0.0.1:0";
    auto content = [this](const std::string& path,
                          const hidvarnok::WebQuery& query) -> std::optional<hidvarnok::WebResponse> {
        {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(path);
        }
        if (path == "/")
            return hidvarnok::WebResponse {200, "text/plain; charset=utf-8", "hello"};
        if (path == "/static")
            return m_static;
        if (path == "/metrics")
            return hidvarnok::WebResponse {200, "text/plain; version=0.0.4; charset=utf-8", "published 1\n"};
        if (path == "/echo") {
            std::string text;
            for (const auto& [key, value] : query)
                text += key + "=" + value + ";";
            return hidvarnok::WebResponse {200, "text/plain; charset=utf-8", text};
        }
        return std::nullopt;
    };
    std::string reason;
    const bool started = m_server.Start(settings, content, reason);
    if (error)
        *error = reason;
    return started;
}

std::string Server::StaticText()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + " of a file that stays the same\n";
    return text;
}

std::vector<std::string> Server::Paths() const
{
    std::lock_guard lock(m_mutex);
    return m_paths;
}

std::string Server::Log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::string Reply::Header(const std::string& name) const
{
    const std::string key = "\r\n" + name + ":";
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        if (strncasecmp(head.c_str() + at, key.c_str(), key.size()) == 0) {
            const size_t start = head.find_first_not_of(' ', at + key.size());
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return {};
}

CFileDescriptor Connect(std::uint16_t port, const std::string& source, int receiveBuffer)
{
    CFileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Before connecting, so that the window the server sees is that small.
    if (receiveBuffer > 0)
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in from {};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0
        || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
        return CFileDescriptor();
    return fd;
}

bool Send(int fd, const std::string& data)
{
    for (size_t sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Appends what one recv gives; false at the end of the stream or an error.
bool ReceiveMore(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<size_t>(n));
        return true;
    }
}

Reply Parsed(const std::string& text)
{
    Reply reply;
    const size_t end = text.find("\r\n\r\n");
    if (text.compare(0, 5, "HTTP/") != 0 || end == std::string::npos)
        return reply;
    reply.head = text.substr(0, end);
    reply.body = text.substr(end + 4);
    reply.status = std::atoi(text.c_str() + text.find(' ') + 1);
    return reply;
}

}  // namespace

Reply ReadReply(int fd)
{
    std::string text;
    while (ReceiveMore(fd, text)) {
    }
    return Parsed(text);
}

Reply ReadAnswer(int fd)
{
    std::string text;
    while (text.find("\r\n\r\n") == std::string::npos && ReceiveMore(fd, text)) {
    }
    Reply reply = Parsed(text);
    const std::string length = reply.Header("Content-Length");
    const size_t expected = length.empty() ? 0 : std::stoul(length);
    while (reply.body.size() < expected && ReceiveMore(fd, reply.body)) {
    }
    return reply;
}

Reply Exchange(std::uint16_t port, const std::string& request, const std::string& source)
{
    const CFileDescriptor fd = Connect(port, source);
    Send(fd.Get(), request);
    return ReadReply(fd.Get());
}

std::string Request(const std::string& method, const std::string& path, const std::string& extraHeaders)
{
    return method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + extraHeaders + "\r\n";
}

std::string KeepAliveRequest(const std::string& path, const std::string& extraHeaders)
{
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n";
}

int CurlStatus(std::uint16_t port, const std::string& credentials)
{
    std::vector<std::string> args = {HIDVARNOK_CURL, "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                     "--cacert", mailtest::Certs::Get().caFile,
                                     "https://localhost:" + std::to_string(port) + "/"};
    if (!credentials.empty())
        args.insert(args.end() - 1, {"-u", credentials});
    std::string output;
    mailtest::Run(args, &output);
    return std::atoi(output.c_str());
}

bool Htpasswd(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {HIDVARNOK_HTPASSWD};
    argv.insert(argv.end(), args.begin(), args.end());
    return mailtest::Run(argv) == 0;
}

void WriteUsers(const std::filesystem::path& file, const std::string& user, const std::string& password, int cost)
{
    Htpasswd({"-B", "-C", std::to_string(cost), "-b", "-c", file.string(), user, password});
    ::chmod(file.c_str(), 0600);
}

}  // namespace webtest
