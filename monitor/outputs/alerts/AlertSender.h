// Sends push alert requests to the webhook through libcurl, one at a time,
// on the caller's thread (the alerts' own). The multi interface lets the end
// of the program cut a transfer short at once instead of waiting for a slow
// receiver.
#pragma once

#include "AlertMessages.h"
#include "AlertSettings.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hidvarnok {

class CAlertSender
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

    CAlertSender(const AlertSettings& settings, const std::string& userAgent);
    ~CAlertSender();
    CAlertSender(const CAlertSender&) = delete;
    CAlertSender& operator=(const CAlertSender&) = delete;

    using TimePoint = std::chrono::steady_clock::time_point;
    // When to abandon a transfer; none: let it run to its time-out.
    using GiveUpAt = std::function<std::optional<TimePoint>()>;

    // POSTs the request; abandons it at the time giveUpAt() names, asked
    // again whenever Wake() is called.
    Result Post(const AlertRequest& request, const GiveUpAt& giveUpAt);
    // From any thread: a Post under way asks giveUpAt() again now.
    void Wake();

private:
    Result Classify(CURLcode code) const;
    std::string CurlFailure(CURLcode code) const;
    std::string HttpFailure(long status) const;

    std::string m_token;
    std::unique_ptr<CURL, void (*)(CURL*)> m_easy;
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> m_multi;
    char m_error[CURL_ERROR_SIZE] = {};
    std::string m_statusLine;  // "HTTP/1.1 503 Service Unavailable" of the last answer
    Reply m_reply;             // the start of the last answer's body
};

// A receiver's reply as status texts show it: one line of at most 200
// characters, without the token, even one the cuts would have split.
std::string ShownReply(const CAlertSender::Reply& reply, const std::string& token);

}  // namespace hidvarnok
