// SPDX-License-Identifier: GPL-3.0-or-later
// See WebServer.h.
#include "WebServer.h"

#include "Config.h"
#include "IniFile.h"
#include "PosixFile.h"
#include "WebDeadline.h"
#include "WebListen.h"
#include "WebRefusals.h"
#include "WebUsers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <microhttpd.h>
#include <mutex>
#include <set>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <strings.h>
#include <zlib.h>
#include <string_view>
#include <vector>

namespace hidvarnok {
namespace {

constexpr char kRealm[] = "Basic realm=\"HID_Varnok\", charset=\"UTF-8\"";
// Bounds what one connection may hold: its request line and headers.
constexpr size_t kConnectionMemory = 32 * 1024;
// Two threads that serve; logins are checked beside them (CLoginChecker).
constexpr unsigned kThreads = 2;
// HTTPS as Mozilla's "intermediate" profile has it: TLS 1.2 and 1.3, and in
// TLS 1.2 only ECDHE key exchanges with AEAD ciphers, so that no CBC suite is
// left for BEAST or LUCKY13 and no version below 1.2 for a downgrade.
constexpr char kTlsPriorities[] = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2"
                                  ":-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305"
                                  ":-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA";

struct DaemonStop {
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
struct ResponseRelease {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using Response = std::unique_ptr<MHD_Response, ResponseRelease>;

// What MHD hands out from an Authorization header; the password is wiped
// before it is freed.
struct Credentials {
    char* user = nullptr;
    char* password = nullptr;
    Credentials() = default;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials()
    {
        if (password) {
            ::explicit_bzero(password, std::strlen(password));
            MHD_free(password);
        }
        if (user)
            MHD_free(user);
    }
};

bool ReadPem(const char* key, const std::string& file, std::string& pem, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::string(key) + ": " + SystemErrorText("open", file, errno);
        return false;
    }
    pem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// HTTPS needs both files; one alone is a mistake, not plain HTTP.
bool TlsPairComplete(const WebSettings& settings, std::string& error)
{
    if (settings.tlsCert.empty() == settings.tlsKey.empty())
        return true;
    error = "WebTlsCert and WebTlsKey go together: set both for HTTPS, or neither";
    return false;
}

// A path with a "." or ".." step, or a backslash, names nothing here;
// MHD has already decoded "%2e%2e".
bool IsPlainPath(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.find('\\') != std::string_view::npos)
        return false;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        if (step == "." || step == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// What every answer says besides its own: where the page may load from (its
// own files only, no inline script, in no other site's frame), what the
// browser may not guess, and that no link tells another site where it came from.
const std::pair<const char*, const char*> kEveryAnswer[] = {
    {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

WebResponse Plain(int status, std::string text)
{
    return {status, "text/plain; charset=utf-8", std::move(text)};
}

// The client's address as bytes: what its failed logins are counted by.
std::string ClientAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const sockaddr* address = info ? info->client_addr : nullptr;
    if (address && address->sa_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
        return std::string(reinterpret_cast<const char*>(&in), sizeof(in));
    }
    if (address && address->sa_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return std::string(reinterpret_cast<const char*>(&in6), sizeof(in6));
    }
    return {};
}

// The tokens of a header that lists them by commas, trimmed.
std::vector<std::string_view> ListItems(const char* header)
{
    std::vector<std::string_view> items;
    const std::string_view text = header ? header : "";
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(',', start), text.size());
        std::string_view item = text.substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (!item.empty())
            items.push_back(item);
        start = end + 1;
    }
    return items;
}

// Whether Accept-Encoding takes gzip: named, without q=0.
bool TakesGzip(const char* acceptEncoding)
{
    for (std::string_view item : ListItems(acceptEncoding)) {
        const std::string_view name = item.substr(0, item.find(';'));
        if (name.size() != 4 || ::strncasecmp(name.data(), "gzip", 4) != 0)
            continue;
        const size_t q = item.find("q=");
        return q == std::string_view::npos || std::strtod(std::string(item.substr(q + 2)).c_str(), nullptr) > 0;
    }
    return false;
}

// Whether If-None-Match names etag, weakly compared as RFC 9110 has it for GET.
bool NamesTag(const char* ifNoneMatch, const std::string& etag)
{
    for (std::string_view item : ListItems(ifNoneMatch)) {
        if (item.substr(0, 2) == "W/")
            item.remove_prefix(2);
        if (item == "*" || item == etag)
            return true;
    }
    return false;
}

std::string Gzipped(const std::string& body)
{
    z_stream stream {};
    // 16 above the window bits: a gzip header and trailer.
    if (::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(::deflateBound(&stream, body.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = ::deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(stream.total_out);
    ::deflateEnd(&stream);
    return done ? out : std::string();
}

// One request's progress, made when its request line arrives: what its
// line held, whether its head has been looked at, its login once known. A
// login that needs a bcrypt check has its connection suspended until the
// checker has spoken; the checker sets login before it resumes the
// connection, and the serving thread reads it after the resume, both under
// the library's lock.
struct RequestState {
    bool nulInPath = false;
    bool headSeen = false;
    std::optional<LoginResult> login;
    // An alarm action whose head passed: its path, user and body so far.
    std::string action {};
    std::string user {};
    std::string body {};
};

constexpr char kAcknowledgePath[] = "/api/v1/alarms/acknowledge";
constexpr char kSilencePath[] = "/api/v1/alarms/silence";
constexpr char kSessionPath[] = "/api/v1/session";

// text as a JSON string.
std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The fields of an application/x-www-form-urlencoded body of numbers
// ("id=3&until=1700000000"); none when it is not one.
std::optional<std::map<std::string, std::int64_t>> NumberFields(std::string_view body)
{
    std::map<std::string, std::int64_t> fields;
    for (size_t start = 0; start < body.size();) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string_view field = body.substr(start, end - start);
        const size_t equals = field.find('=');
        const std::string value(field.substr(equals == std::string_view::npos ? field.size() : equals + 1));
        char* stop = nullptr;
        errno = 0;
        const long long number = std::strtoll(value.c_str(), &stop, 10);
        if (equals == std::string_view::npos || value.empty() || *stop || errno)
            return std::nullopt;
        fields[std::string(field.substr(0, equals))] = number;
        start = end + 1;
    }
    return fields;
}

// Whether the path of a request line's target holds a NUL, encoded or not;
// the library would decode "%00" and end the path there.
bool HasNulInPath(const char* uri)
{
    const std::string_view target(uri);
    const std::string_view path = target.substr(0, target.find('?'));
    for (size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1))
        if (path.substr(at + 1, 2) == "00")
            return true;
    return false;
}

// The client's address as text, for the log.
std::string ClientAddressText(MHD_Connection* connection)
{
    const std::string bytes = ClientAddress(connection);
    char text[INET6_ADDRSTRLEN] = "?";
    if (bytes.size() == sizeof(in_addr) || bytes.size() == sizeof(in6_addr))
        ::inet_ntop(bytes.size() == sizeof(in_addr) ? AF_INET : AF_INET6, bytes.data(), text, sizeof(text));
    return text;
}

enum MHD_Result CountHost(void* count, enum MHD_ValueKind, const char* key, const char*)
{
    if (::strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0)
        ++*static_cast<int*>(count);
    return MHD_YES;
}

// Keeps a shared file alive while the library sends it.
void ReleaseFile(void* file)
{
    const std::unique_ptr<std::shared_ptr<const WebFile>> release(static_cast<std::shared_ptr<const WebFile>*>(file));
}

enum MHD_Result AddQuery(void* query, enum MHD_ValueKind, const char* key, const char* value)
{
    static_cast<WebQuery*>(query)->emplace(key, value ? value : "");
    return MHD_YES;
}

}  // namespace

WebResponse StaticWebResponse(std::string contentType, std::string body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ::EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr);
    std::string tag = "\"";
    char hex[3];
    for (unsigned int i = 0; i < 12 && i < length; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        tag += hex;
    }
    tag += '"';
    auto file = std::make_shared<WebFile>();
    file->gzipped = Gzipped(body);
    file->body = std::move(body);
    return {200, std::move(contentType), {}, std::move(tag), std::move(file)};
}

bool ReadWebSettings(const CIniFile& ini, WebSettings& settings, std::string& error)
{
    auto text = [&](std::string_view key) { return SettingText(ini, key); };
    settings = WebSettings {};
    settings.listen = text("WebListen");
    settings.tlsCert = text("WebTlsCert");
    settings.tlsKey = text("WebTlsKey");
    settings.usersFile = text("WebUsersFile");
    settings.plainLogin = text("WebPlainLogin") == "1";
    settings.hostNames = text("WebHostNames");
    if (settings.listen.empty())
        return true;
    WebListenAddress address;
    std::set<std::string> names;
    return ParseWebListen(settings.listen, address, error) && TlsPairComplete(settings, error)
        && CWebHostNames::Parse(settings.hostNames, names, error);
}

struct CWebServer::Impl {
    WebLog log;
    std::chrono::seconds timeout = kTimeout;

    // While the server runs:
    WebContent content;
    std::unique_ptr<CWebUsers> users;  // none: no login asked for
    CLoginThrottle throttle;
    std::unique_ptr<CLoginChecker> checker;  // with users
    std::uint16_t port = 0;
    bool tls = false;
    std::unique_ptr<CWebHostNames> hostNames;
    std::string tlsCert;
    std::string tlsKey;
    std::unique_ptr<CRequestDeadline> deadline;
    CWebRefusals refusals {[this](const std::string& line) { Log(line); }};
    std::shared_ptr<IWebAlarmActions> actions;  // set: taken while TLS and users are
    std::array<unsigned char, 32> tokenKey {};  // the sessions' tokens are keyed by it, new at each start
    // Answers by status code; every slot a code of 100 to 599.
    std::array<std::atomic<unsigned long>, 600> answers {};
    std::mutex logMutex;
    // Lines MHD logs while it starts: the reason when it does not.
    std::vector<std::string>* startLines = nullptr;
    // Last: stops, and ends every connection, before the rest goes.
    std::unique_ptr<MHD_Daemon, DaemonStop> daemon;

    // A client that does harm can cause a line per connection: the same line
    // again within a minute is counted, and the count goes out, as a line of
    // its own, before the next different line or when the server stops.
    std::string lastLine;
    std::chrono::steady_clock::time_point lastTime;
    unsigned repeats = 0;

    void Log(const std::string& line)
    {
        std::vector<std::string> out;
        {
            std::lock_guard lock(logMutex);
            if (startLines)
                startLines->push_back(line);
            const auto now = std::chrono::steady_clock::now();
            if (line == lastLine && now - lastTime < std::chrono::minutes(1)) {
                ++repeats;
                return;
            }
            out = TakeRepeats();
            out.push_back(line);
            lastLine = line;
            lastTime = now;
        }
        Write(out);
    }
    // The count of the last line's repeats, if any; called with logMutex held.
    std::vector<std::string> TakeRepeats()
    {
        std::vector<std::string> out;
        if (repeats)
            out.push_back(lastLine + " (" + std::to_string(repeats) + " times more)");
        repeats = 0;
        return out;
    }
    void Write(const std::vector<std::string>& lines) const
    {
        for (const std::string& line : lines) {
            if (log)
                log(line);
            else
                std::cerr << "web: " << line << std::endl;
        }
    }

    bool Start(const WebSettings& settings, const WebListenAddress& address, std::string& error);
    // What a request's head alone gets: a refusal, or none when it may go on.
    std::optional<WebResponse> RefuseHead(MHD_Connection* connection, std::string_view url, const char* method,
                                          RequestState& request) const;
    // What a request gets, and sending it with the headers every answer
    // has. No answer yet: the connection waits, suspended, for its login's check.
    std::optional<WebResponse> Respond(MHD_Connection* connection, const char* url, RequestState& request);
    // close: the connection ends after the answer (a body left unread).
    enum MHD_Result Send(MHD_Connection* connection, const WebResponse& answer, bool close = false);
    std::string Metrics() const;
    // Whether the request carries a login that passed lately; user gets its name.
    bool HasRememberedLogin(MHD_Connection* connection, std::string* user = nullptr) const;
    // The token of the request's login (its user and password, keyed by
    // tokenKey); empty without a login.
    std::string SessionToken(MHD_Connection* connection) const;
    bool ActionsTaken() const { return actions && users; }
    // An alarm action's head: a refusal, or none when its body may come.
    std::optional<WebResponse> RefuseAction(MHD_Connection* connection, RequestState& request) const;
    WebResponse Act(const RequestState& request) const;
    // Sets request.login, or suspends the connection until the checker sets it.
    void LogIn(MHD_Connection* connection, RequestState& request);

    // libmicrohttpd's callbacks; impl is this.
    static void LogLine(void* impl, const char* format, va_list args);
    static void* BeginRequest(void* impl, const char* uri, MHD_Connection* connection);
    static void NoteConnection(void* impl, MHD_Connection* connection, void**, enum MHD_ConnectionNotificationCode code);
    static void NoteAnswered(void* impl, MHD_Connection* connection, void**, enum MHD_RequestTerminationCode);
    static enum MHD_Result AnswerRequest(void* impl, MHD_Connection* connection, const char* url, const char* method,
                                         const char*, const char*, size_t*, void**);
};

void CWebServer::Impl::LogLine(void* impl, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    static_cast<Impl*>(impl)->Log(text);
}

void* CWebServer::Impl::BeginRequest(void*, const char* uri, MHD_Connection*)
{
    auto request = std::make_unique<RequestState>();  // NoteAnswered takes it back
    request->nulInPath = HasNulInPath(uri);
    return request.release();
}

void CWebServer::Impl::NoteConnection(void* impl, MHD_Connection* connection, void**,
                                      enum MHD_ConnectionNotificationCode code)
{
    CRequestDeadline& watch = *static_cast<Impl*>(impl)->deadline;
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        watch.Opened(connection, MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd);
    else
        watch.Closed(connection);
}

void CWebServer::Impl::NoteAnswered(void* impl, MHD_Connection* connection, void** request,
                                    enum MHD_RequestTerminationCode)
{
    // The request's state, handed to the library when it began, comes back here.
    const std::unique_ptr<RequestState> ended(static_cast<RequestState*>(*request));
    *request = nullptr;
    static_cast<Impl*>(impl)->deadline->Answered(connection);
}

enum MHD_Result CWebServer::Impl::AnswerRequest(void* impl, MHD_Connection* connection, const char* url,
                                                const char* method, const char*, const char* body, size_t* bodySize,
                                                void** request)
{
    Impl& self = *static_cast<Impl*>(impl);
    RequestState& state = *static_cast<RequestState*>(*request);
    // The first call comes with the head alone: a request that has a body
    // is refused then, before a byte of the body is read (and before the
    // library would send "100 Continue"), and its connection closed. Any
    // other answer goes out on the next call: one queued now would close
    // the connection.
    if (!state.headSeen) {
        state.headSeen = true;
        if (const std::optional<WebResponse> refusal = self.RefuseHead(connection, url, method, state))
            return self.Send(connection, *refusal, true);
        return MHD_YES;
    }
    // Only an alarm action's body comes this far, bounded by RefuseAction.
    if (*bodySize != 0) {
        if (state.action.empty() || state.body.size() + *bodySize > kBodyLimit)
            return MHD_NO;
        state.body.append(body, *bodySize);
        *bodySize = 0;
        return MHD_YES;
    }
    if (!state.action.empty())
        return self.Send(connection, self.Act(state));
    const std::optional<WebResponse> answer = self.Respond(connection, url, state);
    // Without one the connection is suspended: this is called again once it resumes.
    return answer ? self.Send(connection, *answer) : MHD_YES;
}

bool CWebServer::Impl::Start(const WebSettings& settings, const WebListenAddress& address, std::string& error)
{
    if (!TlsPairComplete(settings, error))
        return false;
    tls = !settings.tlsCert.empty();
    if (::RAND_bytes(tokenKey.data(), static_cast<int>(tokenKey.size())) != 1) {
        error = "no random bytes for the web server's session tokens";
        return false;
    }
    std::set<std::string> names;
    if (!CWebHostNames::Parse(settings.hostNames, names, error))
        return false;
    hostNames = std::make_unique<CWebHostNames>(address, names);
    // The key is refused, as the users file is, when others may read it.
    if (tls && (!ReadPem("WebTlsCert", settings.tlsCert, tlsCert, error)
                || !ReadSecretFile("WebTlsKey", settings.tlsKey, tlsKey, error)))
        return false;
    if (!settings.usersFile.empty()) {
        if (!tls && !settings.plainLogin) {
            error = "WebUsersFile: refused, the passwords would go in clear: no TLS protects the web server "
                    "(WebTlsCert and WebTlsKey are not set); to allow it anyway, set WebPlainLogin=1 in Config.ini";
            return false;
        }
        users = std::make_unique<CWebUsers>();
        if (!users->Load(settings.usersFile, error))
            return false;
        checker = std::make_unique<CLoginChecker>(*users, throttle);
    }
    CFileDescriptor listening;
    if (!OpenListenSocket(address, listening, port, error))
        return false;
    // The daemon closes the socket it is given when it stops, and when it
    // fails to start once it has taken it (not when it refuses its options
    // outright): it gets a copy, and the original goes here either way.
    const int daemonSocket = ::fcntl(listening.Get(), F_DUPFD_CLOEXEC, 0);
    if (daemonSocket < 0) {
        error = "WebListen: " + SystemErrorText("dup", settings.listen, errno);
        return false;
    }

    deadline = std::make_unique<CRequestDeadline>(timeout, kCrowdedTimeout, kConnectionLimit / 2, kConnectionLimit);
    std::vector<std::string> lines;
    {
        std::lock_guard lock(logMutex);
        startLines = &lines;
    }
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG
        | MHD_ALLOW_SUSPEND_RESUME | (tls ? MHD_USE_TLS : 0);
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, daemonSocket, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, kThreads, nullptr},
        // Room for the connections closed for new ones to go.
        {MHD_OPTION_CONNECTION_LIMIT, 2 * kConnectionLimit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(timeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, nullptr},
        // Not strict: the library's own answer to a request without Host
        // would go out with this server's behind it; Respond refuses it.
        {MHD_OPTION_STRICT_FOR_CLIENT, 0, nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&NoteConnection), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&NoteAnswered), this},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&BeginRequest), this},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, tlsCert.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, tlsKey.data()});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    daemon.reset(MHD_start_daemon(flags, 0, nullptr, nullptr, &AnswerRequest, this,
                                  // First, so that no line goes to MHD's own logger.
                                  MHD_OPTION_EXTERNAL_LOGGER, &LogLine, this, MHD_OPTION_ARRAY, options.data(),
                                  MHD_OPTION_END));
    {
        std::lock_guard lock(logMutex);
        startLines = nullptr;
    }
    if (!daemon) {
        error = "the web server does not start";
        if (tls)
            error += " with the certificate " + settings.tlsCert + " and the key " + settings.tlsKey;
        for (const std::string& line : lines)
            error += ": " + line;
        return false;
    }
    return true;
}

bool CWebServer::Impl::HasRememberedLogin(MHD_Connection* connection, std::string* user) const
{
    Credentials credentials;
    credentials.user = MHD_basic_auth_get_username_password(connection, &credentials.password);
    const bool remembered
        = credentials.user && credentials.password && users->Remembered(credentials.user, credentials.password);
    if (remembered && user)
        *user = credentials.user;
    return remembered;
}

std::string CWebServer::Impl::SessionToken(MHD_Connection* connection) const
{
    Credentials credentials;
    credentials.user = MHD_basic_auth_get_username_password(connection, &credentials.password);
    if (!credentials.user || !credentials.password)
        return {};
    std::string text = std::string("session:") + credentials.user + ':' + credentials.password;
    unsigned char digest[32];
    unsigned int length = 0;
    ::HMAC(EVP_sha256(), tokenKey.data(), static_cast<int>(tokenKey.size()),
           reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    ::explicit_bzero(text.data(), text.size());
    std::string token;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        token += hex;
    }
    return token;
}

std::optional<WebResponse> CWebServer::Impl::RefuseAction(MHD_Connection* connection, RequestState& request) const
{
    const auto header = [connection](const char* name) {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return std::string(value ? value : "");
    };
    if (!tls)
        return Plain(MHD_HTTP_FORBIDDEN, "Alarms are acknowledged over HTTPS only.\n");
    if (!HasRememberedLogin(connection, &request.user))
        return Plain(MHD_HTTP_UNAUTHORIZED, "Log in, please.\n");
    // A form of another site posts with its own Origin; a browser always
    // sends one with a POST. The Host is one of this machine's names.
    const std::string host = header(MHD_HTTP_HEADER_HOST);
    if (!hostNames->Allows(host) || header(MHD_HTTP_HEADER_ORIGIN) != "https://" + host)
        return Plain(MHD_HTTP_FORBIDDEN, "Refused: the request comes from another site.\n");
    // Only a page of this server can read the token (GET /api/v1/session).
    const std::string token = header(CWebServer::kTokenHeader);
    const std::string expected = SessionToken(connection);
    if (token.size() != expected.size() || CRYPTO_memcmp(token.data(), expected.data(), token.size()) != 0)
        return Plain(MHD_HTTP_FORBIDDEN, "Refused: no token of this session.\n");
    const std::string length = header(MHD_HTTP_HEADER_CONTENT_LENGTH);
    char* stop = nullptr;
    const unsigned long long size = std::strtoull(length.c_str(), &stop, 10);
    if (length.empty() || *stop || header(MHD_HTTP_HEADER_TRANSFER_ENCODING) != "" || size > CWebServer::kBodyLimit)
        return Plain(MHD_HTTP_CONTENT_TOO_LARGE, "The body is at most 1024 bytes, with its Content-Length.\n");
    return std::nullopt;
}

WebResponse CWebServer::Impl::Act(const RequestState& request) const
{
    const std::optional<std::map<std::string, std::int64_t>> fields = NumberFields(request.body);
    const bool silence = request.action == kSilencePath;
    if (!fields || !fields->count("id") || fields->size() != (silence ? 2u : 1u) || (silence && !fields->count("until")))
        return Plain(MHD_HTTP_BAD_REQUEST, silence ? "Give id=N&until=SECONDS.\n" : "Give id=N.\n");
    const std::int64_t id = fields->at("id");
    if (id < 0 || id > std::numeric_limits<int>::max())
        return Plain(MHD_HTTP_NOT_FOUND, "No such alarm.\n");
    const bool done = silence ? actions->Silence(static_cast<int>(id), fields->at("until"), request.user)
                              : actions->Acknowledge(static_cast<int>(id), request.user);
    if (!done)
        return Plain(MHD_HTTP_NOT_FOUND, "No such alarm.\n");
    // Taken: the engine does it on its own thread, and the next poll shows it.
    return {MHD_HTTP_ACCEPTED, "application/json", "{\"taken\":true}"};
}

void CWebServer::Impl::LogIn(MHD_Connection* connection, RequestState& request)
{
    if (!users) {
        request.login = LoginResult::Passed;
        return;
    }
    Credentials credentials;
    credentials.user = MHD_basic_auth_get_username_password(connection, &credentials.password);
    // No login given (a browser's first request): asked for, no failure.
    if (!credentials.user || !credentials.password) {
        request.login = LoginResult::Asked;
        return;
    }
    if (std::string problem; !users->ReloadIfChanged(problem))
        Log(problem);
    if (users->Remembered(credentials.user, credentials.password)) {
        request.login = LoginResult::Passed;
        return;
    }
    const std::string address = ClientAddress(connection);
    if (!throttle.Allows(address)) {
        request.login = LoginResult::TooManyFailures;
        return;
    }
    // Suspended first, so that the check cannot end before: the library
    // allows that only from here, a serving thread in this callback.
    MHD_suspend_connection(connection);
    const auto resume = [connection, &request](LoginResult result) {
        request.login = result;
        MHD_resume_connection(connection);
    };
    if (const std::optional<LoginResult> now = checker->Post(credentials.user, credentials.password, address, resume))
        resume(*now);
}

std::optional<WebResponse> CWebServer::Impl::RefuseHead(MHD_Connection* connection, std::string_view url,
                                                        const char* method, RequestState& request) const
{
    const auto has = [connection](const char* name) {
        return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) != nullptr;
    };
    if (request.nulInPath)
        return Plain(MHD_HTTP_BAD_REQUEST, "No such path.\n");
    int hosts = 0;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountHost, &hosts);
    if (hosts > 1)
        return Plain(MHD_HTTP_BAD_REQUEST, "More than one Host header.\n");
    // Two framings of one body: a proxy in between may read another request
    // into it than this server does (request smuggling).
    const bool sized = has(MHD_HTTP_HEADER_CONTENT_LENGTH);
    const bool chunked = has(MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if (sized && chunked)
        return Plain(MHD_HTTP_BAD_REQUEST, "Content-Length and Transfer-Encoding together.\n");
    const std::string_view verb(method);
    const bool readOnly = verb == MHD_HTTP_METHOD_GET || verb == MHD_HTTP_METHOD_HEAD;
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const bool body = chunked || (length && std::string_view(length) != "0");
    if (readOnly && !body)
        return std::nullopt;
    if (verb == MHD_HTTP_METHOD_POST && ActionsTaken() && (url == kAcknowledgePath || url == kSilencePath)) {
        request.action = std::string(url);
        return RefuseAction(connection, request);
    }
    // Nothing is told of this server but that it wants a login, and no
    // password is checked for a request that is refused anyway.
    if (users && !HasRememberedLogin(connection))
        return Plain(MHD_HTTP_UNAUTHORIZED, "Log in, please.\n");
    if (!readOnly)
        return Plain(MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD are answered.\n");
    return Plain(MHD_HTTP_CONTENT_TOO_LARGE, "No request here takes a body.\n");
}

std::optional<WebResponse> CWebServer::Impl::Respond(MHD_Connection* connection, const char* url,
                                                     RequestState& request)
{
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!host || !*host)
        return Plain(MHD_HTTP_BAD_REQUEST, "No Host header.\n");
    if (!hostNames->Allows(host)) {
        refusals.Refused(CWebRefusals::ForeignHost, ClientAddressText(connection), "Host " + std::string(host).substr(0, 80));
        return Plain(MHD_HTTP_MISDIRECTED_REQUEST, "This server does not answer for that name.\n");
    }
    if (!request.login) {
        LogIn(connection, request);
        if (!request.login)
            return std::nullopt;
    }
    switch (*request.login) {
    case LoginResult::Passed:
        break;
    case LoginResult::Asked:
        return Plain(MHD_HTTP_UNAUTHORIZED, "Log in, please.\n");
    case LoginResult::Failed:
        refusals.Refused(CWebRefusals::LoginFailed, ClientAddressText(connection));
        return Plain(MHD_HTTP_UNAUTHORIZED, "Log in, please.\n");
    case LoginResult::TooManyFailures:
        refusals.Refused(CWebRefusals::TooManyLogins, ClientAddressText(connection));
        return Plain(MHD_HTTP_TOO_MANY_REQUESTS, "Too many failed logins from this address: try again in a minute.\n");
    case LoginResult::ServerStopping:
        return Plain(MHD_HTTP_SERVICE_UNAVAILABLE, "The server is stopping.\n");
    }
    if (!IsPlainPath(url))
        return Plain(MHD_HTTP_BAD_REQUEST, "No such path.\n");
    if (std::string_view(url) == kSessionPath && ActionsTaken() && tls) {
        std::string user;
        HasRememberedLogin(connection, &user);  // it passed: remembered
        return WebResponse {MHD_HTTP_OK, "application/json",
                            "{\"user\":" + JsonString(user) + ",\"token\":\"" + SessionToken(connection) + "\"}"};
    }
    WebQuery query;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &AddQuery, &query);
    if (std::optional<WebResponse> found = content(url, query)) {
        if (std::string_view(url) == "/metrics" && found->status == MHD_HTTP_OK)
            found->body += Metrics();
        return std::move(*found);
    }
    return Plain(MHD_HTTP_NOT_FOUND, "Not found.\n");
}

enum MHD_Result CWebServer::Impl::Send(MHD_Connection* connection, const WebResponse& answer, bool close)
{
    const auto header = [connection](const char* name) {
        return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    };
    const bool kept = !answer.etag.empty();
    const WebFile* file = answer.file.get();
    const bool takesGzip = TakesGzip(header(MHD_HTTP_HEADER_ACCEPT_ENCODING));
    const std::string fresh = !file && answer.compress && takesGzip ? Gzipped(answer.body) : std::string();
    const std::string& gzipped = file ? file->gzipped : fresh;
    const bool zipped = takesGzip && !gzipped.empty();
    // The gzip form is another body: another validator.
    const std::string etag = zipped && kept ? answer.etag.substr(0, answer.etag.size() - 1) + "-gzip\"" : answer.etag;
    const bool unchanged = kept && NamesTag(header(MHD_HTTP_HEADER_IF_NONE_MATCH), etag);
    static const std::string nothing;
    const std::string& body = unchanged ? nothing : zipped ? gzipped : file ? file->body : answer.body;
    const int status = unchanged ? MHD_HTTP_NOT_MODIFIED : answer.status;
    // A file is sent from where it is, kept while the library needs it;
    // anything else is copied.
    const Response response(
        file && !unchanged
            ? MHD_create_response_from_buffer_with_free_callback_cls(
                  body.size(), const_cast<char*>(body.data()), &ReleaseFile,
                  std::make_unique<std::shared_ptr<const WebFile>>(answer.file).release())
            : MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY));
    if (!response)
        return MHD_NO;
    if (status >= 100 && status < static_cast<int>(answers.size()))
        ++answers[static_cast<size_t>(status)];
    const auto add = [&response](const char* name, const char* value) {
        MHD_add_response_header(response.get(), name, value);
    };
    if (!answer.contentType.empty() && !unchanged)
        add(MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    // Kept, but asked about each time: a new version's files are seen at once.
    add(MHD_HTTP_HEADER_CACHE_CONTROL, kept ? "no-cache" : "no-store");
    if (kept)
        add(MHD_HTTP_HEADER_ETAG, etag.c_str());
    if (kept || answer.compress)
        add(MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    if (zipped && !unchanged)
        add(MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    if (!answer.attachment.empty())
        add(MHD_HTTP_HEADER_CONTENT_DISPOSITION, ("attachment; filename=\"" + answer.attachment + "\"").c_str());
    for (const auto& [name, value] : kEveryAnswer)
        add(name, value);
    if (tls)
        add(MHD_HTTP_HEADER_STRICT_TRANSPORT_SECURITY, "max-age=31536000");
    if (answer.status == MHD_HTTP_METHOD_NOT_ALLOWED)
        add(MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    if (answer.status == MHD_HTTP_UNAUTHORIZED)
        add(MHD_HTTP_HEADER_WWW_AUTHENTICATE, kRealm);
    if (answer.status == MHD_HTTP_TOO_MANY_REQUESTS)
        add(MHD_HTTP_HEADER_RETRY_AFTER, "60");
    if (close)
        add(MHD_HTTP_HEADER_CONNECTION, "close");
    return MHD_queue_response(connection, static_cast<unsigned>(status), response.get());
}

std::string CWebServer::Impl::Metrics() const
{
    std::string text = "# HELP hidvarnok_web_requests_total Requests the web view answered, by status code.\n"
                       "# TYPE hidvarnok_web_requests_total counter\n";
    for (size_t code = 100; code < answers.size(); ++code)
        if (const unsigned long count = answers[code].load())
            text += "hidvarnok_web_requests_total{code=\"" + std::to_string(code) + "\"} " + std::to_string(count) + "\n";
    const auto counter = [&text](const char* name, const char* help, const std::string& labels, unsigned long value) {
        if (!help) {
            text += std::string(name) + labels + " " + std::to_string(value) + "\n";
            return;
        }
        text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" + name + labels + " "
            + std::to_string(value) + "\n";
    };
    counter("hidvarnok_web_login_failures_total", "Logins the web view refused after a password check.", "",
            refusals.Count(CWebRefusals::LoginFailed));
    counter("hidvarnok_web_login_throttled_total",
            "Logins the web view refused unchecked: too many failures from the address.", "",
            refusals.Count(CWebRefusals::TooManyLogins));
    counter("hidvarnok_web_connections_closed_total",
            "Connections the web view closed: a new one needed the room, or a request or answer took too long.",
            "{reason=\"room\"}", deadline ? deadline->Evicted() : 0);
    counter("hidvarnok_web_connections_closed_total", nullptr, "{reason=\"time\"}",
            deadline ? deadline->TimedOut() : 0);
    return text;
}

CWebServer::CWebServer() : m_impl(std::make_unique<Impl>()) {}

CWebServer::~CWebServer()
{
    Stop();
}

bool CWebServer::Start(const WebSettings& settings, WebContent content, std::string& error)
{
    Stop();
    WebListenAddress address;
    if (!ParseWebListen(settings.listen, address, error))
        return false;
    m_impl->content = std::move(content);
    if (m_impl->Start(settings, address, error))
        return true;
    Stop();
    return false;
}

void CWebServer::Stop()
{
    Impl& impl = *m_impl;
    // Checks first: every connection that waits for one is resumed, as the
    // library needs before it stops; a request that comes meanwhile is
    // told the server is stopping.
    if (impl.checker)
        impl.checker->Stop();
    impl.daemon.reset();
    impl.refusals.Flush();
    {
        std::unique_lock lock(impl.logMutex);
        const std::vector<std::string> repeats = impl.TakeRepeats();
        impl.lastLine.clear();
        lock.unlock();
        impl.Write(repeats);
    }
    impl.deadline.reset();
    impl.content = nullptr;
    impl.checker.reset();
    impl.users.reset();
    impl.port = 0;
    impl.tls = false;
    impl.hostNames.reset();
    impl.tlsCert.clear();
    // The private key goes from memory with the server.
    ::explicit_bzero(impl.tlsKey.data(), impl.tlsKey.size());
    impl.tlsKey.clear();
}

void CWebServer::SetLog(WebLog log)
{
    m_impl->log = std::move(log);
}

void CWebServer::SetAlarmActions(std::shared_ptr<IWebAlarmActions> actions)
{
    m_impl->actions = std::move(actions);
}

void CWebServer::SetTimeout(std::chrono::seconds timeout)
{
    m_impl->timeout = timeout;
}

std::string CWebServer::Metrics() const
{
    return m_impl->Metrics();
}

std::uint16_t CWebServer::Port() const
{
    return m_impl->port;
}

}  // namespace hidvarnok
