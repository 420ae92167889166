// SPDX-License-Identifier: GPL-3.0-or-later
// Acknowledging and silencing alarms from the page: a POST taken only from
// a logged-in user over HTTPS, from a page of this server (its Origin and
// its session's token), its body bounded; anything else is refused from
// the head, before a byte of the body is read ("100 Continue" is never
// sent to it). curl is the client; the alarms are a recording stand-in.
#include "WebTestKit.h"

#include "MailTestKit.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// What the server was asked to do, in order.
class RecordedActions : public hidvarnok::IWebAlarmActions
{
public:
    bool Acknowledge(int id, const std::string& by) override { return Note("acknowledge " + std::to_string(id) + " by " + by, id); }
    bool Silence(int id, std::int64_t until, const std::string& by) override
    {
        return Note("silence " + std::to_string(id) + " until " + std::to_string(until) + " by " + by, id);
    }
    std::vector<std::string> Done() const
    {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }

private:
    // Alarm 404 does not exist.
    bool Note(std::string what, int id)
    {
        const std::lock_guard lock(m_mutex);
        m_done.push_back(std::move(what));
        return id != 404;
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_done;
};

struct Answer {
    int status = 0;
    bool continued = false;  // "100 Continue" came first
    std::string body;
};

class AlarmActions : public testing::Test
{
protected:
    void SetUp() override
    {
        webtest::WriteUsers(m_dir / "users", "ann", "open sesame");
        m_server.SetAlarmActions(m_actions);
    }
    bool StartHttps()
    {
        const mailtest::Certs& certs = mailtest::Certs::Get();
        return m_server.Start({"127.0.0.1:0", certs.serverCert, certs.serverKey, (m_dir / "users").string(), false});
    }
    std::string Origin() const { return "https://localhost:" + std::to_string(m_server.Port()); }

    // curl's request with the headers given ("Name: value") and, for a POST,
    // the body; with "Expect: 100-continue", so that the server's choice to
    // read the body or not shows.
    Answer Curl(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                const std::string& body = {}, const std::string& login = "ann:open sesame", bool https = true) const
    {
        std::vector<std::string> args = {HIDVARNOK_CURL, "-s", "-D", "-", "-X", method, "--cacert",
                                         mailtest::Certs::Get().caFile};
        if (!login.empty())
            args.insert(args.end(), {"-u", login});
        for (const std::string& header : headers)
            args.insert(args.end(), {"-H", header});
        if (method == "POST")
            args.insert(args.end(), {"-H", "Expect: 100-continue", "--data-binary", body});
        args.push_back((https ? "https" : "http") + std::string("://localhost:") + std::to_string(m_server.Port()) + path);
        std::string output;
        mailtest::Run(args, &output);
        Answer answer;
        answer.continued = output.rfind("HTTP/1.1 100", 0) == 0;
        const size_t last = output.rfind("HTTP/1.1 ");
        if (last != std::string::npos)
            answer.status = std::atoi(output.c_str() + last + 9);
        const size_t blank = output.find("\r\n\r\n", last);
        if (blank != std::string::npos)
            answer.body = output.substr(blank + 4);
        return answer;
    }
    std::string Token() const
    {
        const std::string body = Curl("GET", "/api/v1/session", {}).body;
        const size_t at = body.find("\"token\":\"");
        return at == std::string::npos ? "" : body.substr(at + 9, 64);
    }

    hidvarnok::test::TempDir m_dir;
    const std::shared_ptr<RecordedActions> m_actions = std::make_shared<RecordedActions>();
    webtest::Server m_server;
};

TEST_F(AlarmActions, TakenFromALoggedInPageOverHttpsOnly)
{
    ASSERT_TRUE(StartHttps());
    // The first login is checked with a GET, as the page's first request is.
    ASSERT_EQ(webtest::CurlStatus(m_server.Port(), "ann:open sesame"), 200);
    const std::string token = Token();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_NE(Curl("GET", "/api/v1/session", {}).body.find("\"user\":\"ann\""), std::string::npos);
    const std::string origin = "Origin: " + Origin();
    const std::string session = std::string(hidvarnok::CWebServer::kTokenHeader) + ": " + token;
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> headers;
        std::string body;
        std::string login;
        int status;
    } refused[] = {
        {"no login", "/api/v1/alarms/acknowledge", {origin, session}, "id=3", "", 401},
        {"a wrong password", "/api/v1/alarms/acknowledge", {origin, session}, "id=3", "ann:guess", 401},
        {"no Origin", "/api/v1/alarms/acknowledge", {session}, "id=3", "ann:open sesame", 403},
        {"a foreign Origin", "/api/v1/alarms/acknowledge", {"Origin: https://attacker.example", session}, "id=3",
         "ann:open sesame", 403},
        {"plain HTTP's Origin", "/api/v1/alarms/acknowledge",
         {"Origin: http://localhost:" + std::to_string(m_server.Port()), session}, "id=3", "ann:open sesame", 403},
        {"no token", "/api/v1/alarms/acknowledge", {origin}, "id=3", "ann:open sesame", 403},
        {"another token", "/api/v1/alarms/acknowledge",
         {origin, std::string(hidvarnok::CWebServer::kTokenHeader) + ": " + std::string(64, '0')}, "id=3",
         "ann:open sesame", 403},
        {"a body too long", "/api/v1/alarms/acknowledge", {origin, session}, "id=3&" + std::string(2000, 'x'),
         "ann:open sesame", 413},
        {"another path", "/api/v1/thermometers", {origin, session}, "id=3", "ann:open sesame", 405},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const Answer answer = Curl("POST", c.path, c.headers, c.body, c.login);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_FALSE(answer.continued);
    }
    EXPECT_TRUE(m_actions->Done().empty());

    const Answer acknowledged = Curl("POST", "/api/v1/alarms/acknowledge", {origin, session}, "id=3");
    EXPECT_EQ(acknowledged.status, 202) << acknowledged.body;
    EXPECT_TRUE(acknowledged.continued);
    EXPECT_EQ(Curl("POST", "/api/v1/alarms/silence", {origin, session}, "id=5&until=1800000000").status, 202);
    EXPECT_EQ(Curl("POST", "/api/v1/alarms/acknowledge", {origin, session}, "id=404").status, 404);
    EXPECT_EQ(Curl("POST", "/api/v1/alarms/acknowledge", {origin, session}, "id=three").status, 400);
    EXPECT_EQ(Curl("POST", "/api/v1/alarms/silence", {origin, session}, "id=5").status, 400);
    EXPECT_EQ(m_actions->Done(), (std::vector<std::string> {"acknowledge 3 by ann", "silence 5 until 1800000000 by ann",
                                                             "acknowledge 404 by ann"}));
}

// Over plain HTTP (logins allowed there by WebPlainLogin) the page stays
// read-only: an acknowledgement is refused from its head, and no token is given.
TEST_F(AlarmActions, RefusedOverPlainHttp)
{
    ASSERT_TRUE(m_server.Start({"127.0.0.1:0", "", "", (m_dir / "users").string(), true}));
    const std::string origin = "Origin: http://localhost:" + std::to_string(m_server.Port());
    ASSERT_EQ(Curl("GET", "/", {}, {}, "ann:open sesame", false).status, 200);
    EXPECT_EQ(Curl("GET", "/api/v1/session", {}, {}, "ann:open sesame", false).status, 404);
    const Answer answer = Curl("POST", "/api/v1/alarms/acknowledge", {origin}, "id=3", "ann:open sesame", false);
    EXPECT_EQ(answer.status, 403);
    EXPECT_FALSE(answer.continued);
    EXPECT_TRUE(m_actions->Done().empty());
}

}  // namespace
