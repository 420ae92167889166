// SPDX-License-Identifier: GPL-3.0-or-later
// A read-only HTTP server (libmicrohttpd) on threads of its own, for the web
// view and a native /metrics. It answers GET and HEAD from content that the
// engine's thread published beforehand, so a request never waits on a
// device, a disk or the network; HTTPS when a certificate and key are set,
// HTTP Basic logins checked against an htpasswd file of bcrypt entries, on
// a thread beside those that serve.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace hidvarnok {

class CIniFile;

// The web keys of section "ConfigInfo". Off unless WebListen is set.
struct WebSettings {
    std::string listen;       // "WebListen": "host:port", ":port" for every address, "[::1]:port"
    std::string tlsCert;      // "WebTlsCert": PEM file; with tlsKey only HTTPS is served
    std::string tlsKey;       // "WebTlsKey": PEM file
    std::string usersFile;    // "WebUsersFile": htpasswd file of bcrypt entries; every path then asks for a login
    bool plainLogin = false;  // "WebPlainLogin": logins allowed over plain HTTP
    std::string hostNames {}; // "WebHostNames": names of this machine, comma-separated, that Host may carry
};

// Reads the web keys. True with an empty listen when the web view is off.
bool ReadWebSettings(const CIniFile& ini, WebSettings& settings, std::string& error);

// A body that stays the same while the server runs (the page's own files),
// and its gzip form: made once, shared by every answer that sends it.
struct WebFile {
    std::string body;
    std::string gzipped;
};

struct WebResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    // Set for a file (and then body is empty): its validator, and the file.
    // Such an answer may be kept by the client, which asks again with
    // If-None-Match; one without an etag is never stored.
    std::string etag {};
    std::shared_ptr<const WebFile> file {};
    // A body made for this request (JSON): gzipped as it is sent, for a
    // client whose Accept-Encoding takes gzip.
    bool compress = false;
    // Not empty: a download, saved under this file name (Content-Disposition).
    std::string attachment {};
};

// The answer of a file that stays the same while the server runs, its
// validator and gzip form made once, here.
WebResponse StaticWebResponse(std::string contentType, std::string body);

// What a GET (or HEAD) of path with its query parameters gives; no value:
// no such path (404). Called on a server thread: it must not block.
using WebQuery = std::map<std::string, std::string>;
using WebContent = std::function<std::optional<WebResponse>(const std::string& path, const WebQuery& query)>;

// What the server has to say beyond its answers (a client's failed TLS
// handshake, a refused connection): one line each, never a password or an
// Authorization header.
using WebLog = std::function<void(const std::string& line)>;

// What a logged-in user may do to the alarms from the page. With it the
// server takes, over HTTPS with a users file only, POST /api/v1/alarms/
// acknowledge (form "id=N": thermometer N's firing alarms) and
// /api/v1/alarms/silence ("id=N&until=T", seconds since the epoch, 0 lifts
// it), answered 202 once taken, and GET /api/v1/session gives the token
// those need. Called on a server thread: must not block.
class IWebAlarmActions
{
public:
    virtual ~IWebAlarmActions() = default;
    // False: not taken, no such thermometer (404). by: the user's name.
    virtual bool Acknowledge(int id, const std::string& by) = 0;
    virtual bool Silence(int id, std::int64_t until, const std::string& by) = 0;
};

class CWebServer
{
public:
    // At most this many connections at once: each one past them closes the
    // connection that has waited longest for its request or its answer, so
    // that a new client always finds room, however many addresses hold the
    // rest. From one address at most kConnectionsPerAddress; further ones
    // are closed as they come.
    static constexpr unsigned kConnectionLimit = 400;
    static constexpr unsigned kConnectionsPerAddress = 32;
    // An acknowledgement's body, the one body taken, is at most this long.
    static constexpr size_t kBodyLimit = 1024;
    // The header an acknowledgement carries its session's token in.
    static constexpr char kTokenHeader[] = "X-HidVarnok-Token";
    // How long a connection may stay idle, and how long a client may take to
    // send a request and take its answer; tests change it with SetTimeout.
    static constexpr std::chrono::seconds kTimeout {10};
    // The same while half of kConnectionLimit are open.
    static constexpr std::chrono::seconds kCrowdedTimeout {2};

    CWebServer();
    // Stops serving; requests in progress end first.
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // Listens as settings say and serves content. False with the reason
    // when it cannot: an address that does not parse or is in use, a
    // certificate or key that does not load, a users file that is refused,
    // logins over plain HTTP without WebPlainLogin=1.
    bool Start(const WebSettings& settings, WebContent content, std::string& error);
    void Stop();
    // Both take effect at the next Start. The log goes to standard error
    // ("web: ...") unless set.
    void SetLog(WebLog log);
    void SetTimeout(std::chrono::seconds timeout);
    // None (the default): the web view is read-only.
    void SetAlarmActions(std::shared_ptr<IWebAlarmActions> actions);
    // The server's own metrics in the Prometheus text format (answers by
    // status code, refused logins, connections closed); /metrics ends with them.
    std::string Metrics() const;
    // The port listened on (port 0 in the settings picks a free one).
    std::uint16_t Port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace hidvarnok
