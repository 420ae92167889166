// SPDX-License-Identifier: GPL-3.0-or-later
// See HttpSender.h. URLs are taken apart by libcurl's own parser, the one
// that later sends to them.
#include "HttpSender.h"

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace hidvarnok {
namespace {

// Runs HTTP requests through one libcurl easy handle, driven by a multi handle so that a transfer
// can be abandoned midway, and words failures for status texts. The constructor sets the lasting
// options; SendTo() adds URL, headers and body, runs the transfer and passes libcurl's code to
// Classify(). The two callbacks meanwhile fill m_reply and m_statusLine, which HttpFailure() reads
// afterwards, so one object carries one request at a time. The free functions check URLs and keep
// secrets out of shown texts.
constexpr std::size_t kBodyKept = 1024;
constexpr int kBodyShown = 200;
constexpr int kPollMs = 1000;
constexpr long kMaxRedirects = 5;

void InitLibrary()
{
    static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)once;
}

// With 1000 bytes kept and 100 arriving, room is 24: 24 bytes are appended and cut is set.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* self)
{
    CHttpSender::Reply& reply = *static_cast<CHttpSender::Reply*>(self);
    const std::size_t bytes = size * count;
    const std::size_t room = kBodyKept - std::min(kBodyKept, reply.body.size());
    reply.body.append(data, std::min(bytes, room));
    reply.cut = reply.cut || bytes > room;
    // Dropped bytes count as taken too: a smaller number would make libcurl end the transfer with
    // a write error.
    return bytes;
}

// Keeps the status line of each answer (the last one counts after redirects).
std::size_t KeepStatusLine(char* data, std::size_t size, std::size_t count, void* self)
{
    const std::size_t bytes = size * count;
    if (bytes > 5 && std::memcmp(data, "HTTP/", 5) == 0)
        *static_cast<std::string*>(self) = QString::fromLatin1(data, static_cast<int>(bytes)).trimmed().toStdString();
    return bytes;
}

// The text without the token, whatever a receiver echoes back.
std::string WithoutToken(std::string text, const std::string& token)
{
    // An empty token is found at every position, so the loop below would not end.
    if (token.empty())
        return text;
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
        text.replace(at, token.size(), "<token>");
    return text;
}

// A text that was cut may end in the first part of the token: that goes too.
std::string WithoutTokenStart(std::string text, const std::string& token)
{
    // Longest part first: with the token "abcdef" and a text ending in "abc", lengths 5 and 4 fail
    // and 3 matches. The token must not be empty, or size() - 1 would wrap around.
    for (std::size_t length = std::min(token.size() - 1, text.size()); length > 0; --length)
        if (text.compare(text.size() - length, length, token, 0, length) == 0) {
            text.replace(text.size() - length, length, "<token>");
            break;
        }
    return text;
}

bool TlsFailure(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR
        || code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM;
}

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

// Flags of 0 make libcurl refuse a text without a scheme instead of guessing one.
UrlHandle ParsedUrl(const std::string& url, CURLUcode& code)
{
    UrlHandle handle(curl_url(), curl_url_cleanup);
    code = handle ? curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    return handle;
}

std::string UrlPart(CURLU* url, CURLUPart what)
{
    char* part = nullptr;
    if (curl_url_get(url, what, &part, 0) != CURLUE_OK || !part)
        return {};
    std::string text = part;
    curl_free(part);
    return text;
}

// 127.0.0.0/8, ::1 and localhost: a token sent there stays on this machine.
bool Loopback(std::string host)
{
    // A URL writes IPv6 hosts in brackets, which inet_pton() does not take: "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (QString::fromStdString(host).toLower() == QLatin1String("localhost"))
        return true;
    in_addr v4{};
    // No name is looked up: a host name other than localhost counts as another machine, even if it
    // resolves to 127.0.0.1.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool CheckHttpUrl(const std::string& key, const std::string& url, std::string& error)
{
    CURLUcode code = CURLUE_OK;
    const UrlHandle parsed = ParsedUrl(url, code);
    if (code != CURLUE_OK) {
        error = key + ": not a URL (" + curl_url_strerror(code) + ")";
        return false;
    }
    const QString scheme = QString::fromStdString(UrlPart(parsed.get(), CURLUPART_SCHEME)).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        error = key + ": only http and https URLs are taken, not " + scheme.toStdString();
        return false;
    }
    if (UrlPart(parsed.get(), CURLUPART_HOST).empty()) {
        error = key + ": the URL names no host";
        return false;
    }
    return true;
}

std::string ShownUrl(const std::string& url)
{
    CURLUcode code = CURLUE_OK;
    const UrlHandle parsed = ParsedUrl(url, code);
    if (code != CURLUE_OK)
        return {};
    std::string shown = UrlPart(parsed.get(), CURLUPART_SCHEME) + "://" + UrlPart(parsed.get(), CURLUPART_HOST);
    const std::string port = UrlPart(parsed.get(), CURLUPART_PORT);
    if (!port.empty())
        shown += ":" + port;
    // A bare "/" is shown as it is; a longer path, say "/topic", becomes "/...".
    const std::string path = UrlPart(parsed.get(), CURLUPART_PATH);
    return shown + (path.empty() || path == "/" ? "/" : "/...");
}

bool PlainHttpToAnotherMachine(const std::string& url)
{
    CURLUcode code = CURLUE_OK;
    const UrlHandle parsed = ParsedUrl(url, code);
    const QString scheme = QString::fromStdString(UrlPart(parsed.get(), CURLUPART_SCHEME)).toLower();
    return code == CURLUE_OK && scheme == QLatin1String("http") && !Loopback(UrlPart(parsed.get(), CURLUPART_HOST));
}

std::string ShownReply(const CHttpSender::Reply& reply, const std::string& token)
{
    // Secrets first: every cut after this one sees the token's place only.
    std::string text = WithoutToken(reply.body, token);
    // KeepBody() may have cut the body inside the token, where WithoutToken() finds no whole one
    // to replace.
    if (reply.cut && !token.empty())
        text = WithoutTokenStart(text, token);
    QString line = QString::fromUtf8(text.data(), static_cast<int>(text.size())).simplified();
    if (line.size() > kBodyShown)
        line = line.left(kBodyShown) + QStringLiteral("...");
    return line.toStdString();
}

// If a handle cannot be made the object still exists, and SendTo() answers Retry.
CHttpSender::CHttpSender(const HttpTarget& target, const std::string& userAgent)
    : m_url(target.url), m_token(target.token), m_caKey(target.caKey), m_easy(nullptr, curl_easy_cleanup), m_multi(nullptr, curl_multi_cleanup)
{
    InitLibrary();
    m_easy.reset(curl_easy_init());
    m_multi.reset(curl_multi_init());
    CURL* easy = m_easy.get();
    if (!easy || !m_multi)
        return;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // libcurl would otherwise repeat a POST as a GET after a 301 or 302 and lose the body; a 303
    // still turns into a GET.
    curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!target.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, target.caFile.c_str());
    if (!m_token.empty()) {
        // libcurl's own bearer authentication: never sent on to another host after a redirect.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
        curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, m_token.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    // libcurl holds the addresses of m_error, m_reply and m_statusLine from here on, so the object
    // must stay where it is.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_reply);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepStatusLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m_statusLine);
}

CHttpSender::~CHttpSender() = default;

// curl_multi_wakeup() is made for calls from other threads. A wake-up that comes between two polls
// ends the next one at once, so it is not lost.
void CHttpSender::Wake()
{
    if (m_multi)
        curl_multi_wakeup(m_multi.get());
}

CHttpSender::Result CHttpSender::Send(const HttpRequest& request, const GiveUpAt& giveUpAt)
{
    return SendTo(m_url, request, giveUpAt);
}

CHttpSender::Result CHttpSender::SendTo(const std::string& url, const HttpRequest& request, const GiveUpAt& giveUpAt)
{
    CURL* easy = m_easy.get();
    CURLM* multi = m_multi.get();
    if (!easy || !multi)
        return {Outcome::Retry, "libcurl could not be set up", "set-up"};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    // curl_slist_append() returns the head of the list, usually the one it was given; release()
    // keeps reset() from freeing a list still in use.
    auto add = [&headers](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
    if (!request.contentType.empty())
        add("Content-Type: " + request.contentType);
    for (const auto& [name, value] : request.headers)
        add(name + ": " + value);
    add("Expect:");  // no wait for "100 Continue"
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    // Both branches set the method anew, since the handle remembers the last one.
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // With the size given, the body may hold zero bytes. libcurl does not copy it, so
        // request.body must stay unchanged until the transfer is over.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    // libcurl may leave the buffer untouched on an error; without this CurlFailure() could show
    // the text of an earlier request.
    m_error[0] = '\0';
    m_statusLine.clear();
    m_reply = {};

    curl_multi_add_handle(multi, easy);
    std::optional<CURLcode> done;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE)
                done = message->data.result;
        // Looked at before the time, so an answer that is already in counts even when giving up is
        // due.
        if (done)
            break;
        std::chrono::milliseconds wait(kPollMs);
        if (const std::optional<TimePoint> end = giveUpAt()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= *end)
                break;
            // Rounded up, as a wait of 0 would make the loop spin: 0.4 ms left gives 1 ms, 5 s
            // left stays at 1000 ms.
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*end - now));
        }
        // Returns early on socket activity or Wake(); unlike curl_multi_wait() it also waits while
        // there is no socket yet.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    // The list is freed on return, and the easy handle must not keep pointing to it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (!done)
        return {Outcome::Abandoned, "the end came before the receiver answered", "end"};
    Result result = Classify(*done);
    // libcurl's message and the status phrase may hold the token too; ShownReply() strips it from
    // the body alone.
    result.reason = WithoutToken(result.reason, m_token);
    return result;
}

// Every curl error gives Retry, even a bad certificate or too many redirects. Of the answers, 429
// and 503 give Retry, 404 gives Failed.
CHttpSender::Result CHttpSender::Classify(CURLcode code) const
{
    if (code != CURLE_OK)
        return {Outcome::Retry, CurlFailure(code), "curl error " + std::to_string(code)};
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300)
        return {Outcome::Delivered, {}, {}};
    const bool busy = status == 429 || status >= 500;
    return {busy ? Outcome::Retry : Outcome::Failed, HttpFailure(status), "HTTP " + std::to_string(status)};
}

// "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to
// server (Connection refused; curl error 7)".
std::string CHttpSender::CurlFailure(CURLcode code) const
{
    std::string text = m_error[0] ? m_error : curl_easy_strerror(code);
    long osError = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_OS_ERRNO, &osError);
    std::string detail;
    if (osError != 0 && text.find(std::strerror(static_cast<int>(osError))) == std::string::npos)
        detail = std::string(std::strerror(static_cast<int>(osError))) + "; ";
    text += " (" + detail + "curl error " + std::to_string(code) + ")";
    if (TlsFailure(code))
        text += "; the receiver's certificate must be signed by a trusted CA and name the host (" + m_caKey
            + " adds a CA)";
    return text;
}

// "HTTP 503 Service Unavailable: busy, try later".
std::string CHttpSender::HttpFailure(long status) const
{
    std::string text = "HTTP " + std::to_string(status);
    // "HTTP/1.1 503 Service Unavailable": the phrase after the code, when the answer gives one.
    const std::size_t code = m_statusLine.find(' ');
    // In "HTTP/1.1 503 Service Unavailable" the spaces are at 8 and 12, and the text from 12 on
    // brings its own space. "HTTP/2 503" has no second space, so no phrase is added.
    const std::size_t phrase = code == std::string::npos ? code : m_statusLine.find(' ', code + 1);
    if (phrase != std::string::npos)
        text += m_statusLine.substr(phrase);
    const std::string body = ShownReply(m_reply, m_token);
    if (!body.empty())
        text += ": " + body;
    return text;
}

}  // namespace hidvarnok
