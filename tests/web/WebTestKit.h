// SPDX-License-Identifier: GPL-3.0-or-later
// What the web server tests share: a server on loopback with a trivial
// content, a raw HTTP client over real sockets, curl for HTTPS, htpasswd
// for users files.
#pragma once

#include "PosixFile.h"
#include "WebServer.h"
#include "WebUsers.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace webtest {

// A server whose content is "/" (text "hello"), "/echo" (its query as
// "key=value;" pairs), "/static" (StaticText(), a file that stays the
// same) and "/metrics" ("published 1"); it records every path asked for
// and every log line.
class Server
{
public:
    explicit Server(std::chrono::seconds timeout = hidvarnok::CWebServer::kTimeout);
    // Start with settings whose listen is "127.0.0.1:0" unless it says otherwise.
    bool Start(hidvarnok::WebSettings settings, std::string* error = nullptr);
    void Stop() { m_server.Stop(); }
    // Before Start.
    void SetAlarmActions(std::shared_ptr<hidvarnok::IWebAlarmActions> actions) { m_server.SetAlarmActions(std::move(actions)); }
    std::uint16_t Port() const { return m_server.Port(); }
    std::vector<std::string> Paths() const;
    std::string Log() const;
    static std::string StaticText();

private:
    const hidvarnok::WebResponse m_static;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::string m_log;
    hidvarnok::CWebServer m_server;  // last: stops before what it calls goes
};

struct Reply {
    int status = 0;    // 0: the server closed without an answer
    std::string head;  // status line and headers
    std::string body;
    std::string Header(const std::string& name) const;
};

// A TCP connection to 127.0.0.1:port from the loopback address source,
// receiving into a buffer of receiveBuffer bytes when it is given.
hidvarnok::CFileDescriptor Connect(std::uint16_t port, const std::string& source = "127.0.0.1", int receiveBuffer = 0);
// Sends what it can of data; false once the server no longer takes it.
bool Send(int fd, const std::string& data);
// Reads until the server closes, or fails the connection.
Reply ReadReply(int fd);
// Reads one answer to a GET, as far as its Content-Length says, leaving the
// connection open for the next request.
Reply ReadAnswer(int fd);
// One request on a connection of its own from the loopback address source;
// the reply as far as it came.
Reply Exchange(std::uint16_t port, const std::string& request, const std::string& source = "127.0.0.1");
// "METHOD path HTTP/1.1" with Host and Connection: close.
std::string Request(const std::string& method, const std::string& path, const std::string& extraHeaders = {});
// "GET path HTTP/1.1" with Host only: the connection stays for the next one.
std::string KeepAliveRequest(const std::string& path, const std::string& extraHeaders = {});

// curl's answer to https://localhost:port/ trusting the tests' CA, with
// "-u credentials" when given: the status code, 0 when curl failed.
int CurlStatus(std::uint16_t port, const std::string& credentials = {});

// Makes a users file (htpasswd -B -C cost) with one user, mode 600; the
// lowest cost the server takes, unless told.
void WriteUsers(const std::filesystem::path& file, const std::string& user, const std::string& password,
                int cost = hidvarnok::CWebUsers::kMinCost);
// Runs htpasswd with args; true when it succeeded.
bool Htpasswd(const std::vector<std::string>& args);

}  // namespace webtest
