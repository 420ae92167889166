// SPDX-License-Identifier: GPL-3.0-or-later
// Sends requests to one URL through libcurl, one at a time, on the caller's
// thread (the output's own): the push alerts' webhook, the heartbeat's ping
// URLs. TLS certificates are always verified; a token goes as libcurl's own
// bearer authentication. The multi interface lets the end of the program cut
// a transfer short at once instead of waiting for a slow receiver.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hidvarnok {

struct HttpRequest {
    std::string method = "POST";  // or "GET": no body
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type; ASCII, one line each
    std::string body;
};

// Where requests go and how.
struct HttpTarget {
    std::string url;
    std::string token;   // empty: none; never shown
    std::string caFile;  // empty: the system's CAs
    std::string caKey;   // the key that names caFile, for texts that tell how to add a CA
};

class CHttpSender
{
public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTransferTimeoutMs = 30000;

    enum class Outcome {
        Delivered,  // a 2xx answer
        Retry,      // the receiver is away or busy (no connection, time-out, TLS, 5xx, 429): try again later
        Failed,     // refused for good (any other answer)
        Abandoned,  // given up on before an answer (the end of the program)
    };
    struct Result {
        Outcome outcome = Outcome::Abandoned;
        std::string reason;  // empty when delivered; never holds the token
        std::string cause;   // the kind of failure ("curl error 7", "HTTP 503"), without the details that vary
    };

    // The start of an answer's body, as far as it is kept.
    struct Reply {
        std::string body;
        bool cut = false;  // more came than was kept
    };

    CHttpSender(const HttpTarget& target, const std::string& userAgent);
    ~CHttpSender();
    CHttpSender(const CHttpSender&) = delete;
    CHttpSender& operator=(const CHttpSender&) = delete;

    using TimePoint = std::chrono::steady_clock::time_point;
    // When to abandon a transfer; none: let it run to its time-out.
    using GiveUpAt = std::function<std::optional<TimePoint>()>;

    // Sends the request; abandons it at the time giveUpAt() names, asked
    // again whenever Wake() is called.
    Result Send(const HttpRequest& request, const GiveUpAt& giveUpAt);
    // The same to another URL (a heartbeat's failure URL).
    Result SendTo(const std::string& url, const HttpRequest& request, const GiveUpAt& giveUpAt);
    // From any thread: a transfer under way asks giveUpAt() again now.
    void Wake();

private:
    Result Classify(CURLcode code) const;
    std::string CurlFailure(CURLcode code) const;
    std::string HttpFailure(long status) const;

    std::string m_url;
    std::string m_token;
    std::string m_caKey;
    std::unique_ptr<CURL, void (*)(CURL*)> m_easy;
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> m_multi;
    char m_error[CURL_ERROR_SIZE] = {};
    std::string m_statusLine;  // "HTTP/1.1 503 Service Unavailable" of the last answer
    Reply m_reply;             // the start of the last answer's body
};

// Checks a URL for the key: http or https, with a host. False, with the
// reason naming the key, when it is none.
bool CheckHttpUrl(const std::string& key, const std::string& url, std::string& error);
// The URL as status texts show it: scheme, host and port, the path elided
// ("https://ntfy.example.org/..."): user, password, path (an ntfy topic, a
// Slack webhook's key, a ping URL's id), query and fragment may all be secrets.
std::string ShownUrl(const std::string& url);
// A plain http URL to another machine than this one (127.0.0.0/8, ::1 and
// localhost are this one).
bool PlainHttpToAnotherMachine(const std::string& url);

// A receiver's reply as status texts show it: one line of at most 200
// characters, without the token, even one the cuts would have split.
std::string ShownReply(const CHttpSender::Reply& reply, const std::string& token);

}  // namespace hidvarnok
