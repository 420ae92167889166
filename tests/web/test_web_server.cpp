// SPDX-License-Identifier: GPL-3.0-or-later
// What the web server answers, over plain HTTP and over HTTPS with logins,
// to a real client on loopback.
#include "WebTestKit.h"

#include "WebPages.h"
#include "WebUsers.h"

#include "MailTestKit.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hidvarnok::WebSettings;
using webtest::Exchange;
using webtest::Request;

const char kPolicy[] = "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

TEST(WebServer, AnswersGetAndHeadOnly)
{
    webtest::Server server;
    ASSERT_TRUE(server.Start({}));
    struct Case {
        std::string request;
        int status;
        const char* body;   // nullptr: not checked
        const char* allow;  // the Allow header
    };
    const Case cases[] = {
        {Request("GET", "/"), 200, "hello", ""},
        {Request("HEAD", "/"), 200, "", ""},
        {Request("GET", "/echo?thermometer=Freezer%20A&minutes=60"), 200, "minutes=60;thermometer=Freezer A;", ""},
        {Request("GET", "/nothing"), 404, nullptr, ""},
        {Request("HEAD", "/nothing"), 404, "", ""},
        {Request("POST", "/", "Content-Length: 3\r\n") + "a=b", 405, nullptr, "GET, HEAD"},
        {Request("PUT", "/", "Content-Length: 0\r\n"), 405, nullptr, "GET, HEAD"},
        {Request("DELETE", "/"), 405, nullptr, "GET, HEAD"},
        {Request("OPTIONS", "/"), 405, nullptr, "GET, HEAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const webtest::Reply reply = Exchange(server.Port(), c.request);
        EXPECT_EQ(reply.status, c.status);
        if (c.body) {
            EXPECT_EQ(reply.body, c.body);
        }
        EXPECT_EQ(reply.Header("Allow"), c.allow);
        EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
        EXPECT_EQ(reply.Header("WWW-Authenticate"), "");
        EXPECT_EQ(reply.Header("Content-Security-Policy"), kPolicy);
        EXPECT_EQ(reply.Header("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(reply.Header("Strict-Transport-Security"), "");  // plain HTTP
    }
    // HEAD tells the length GET would send.
    EXPECT_EQ(Exchange(server.Port(), Request("HEAD", "/")).Header("Content-Length"), "5");
    EXPECT_EQ(Exchange(server.Port(), Request("GET", "/")).Header("Content-Type"), "text/plain; charset=utf-8");
}

// HTTP/1.1 keeps the connection between requests, whatever their answer.
TEST(WebServer, OneConnectionManyRequests)
{
    webtest::Server server;
    ASSERT_TRUE(server.Start({}));
    const hidvarnok::CFileDescriptor fd = webtest::Connect(server.Port());
    const struct {
        const char* path;
        int status;
    } requests[] = {{"/", 200}, {"/nothing", 404}, {"/echo?a=b", 200}, {"/", 200}};
    for (const auto& request : requests) {
        SCOPED_TRACE(request.path);
        ASSERT_TRUE(webtest::Send(fd.Get(), webtest::KeepAliveRequest(request.path)));
        const webtest::Reply reply = webtest::ReadAnswer(fd.Get());
        EXPECT_EQ(reply.status, request.status);
        EXPECT_EQ(reply.Header("Connection"), "");
    }
    // A request with a body the server does not take: refused from its
    // head, the body unread, and the connection closed.
    ASSERT_TRUE(webtest::Send(fd.Get(), "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\na=b"));
    const webtest::Reply refused = webtest::ReadReply(fd.Get());
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(refused.Header("Connection"), "close");
}

// A page of another site that a name of its own points at this server
// (DNS rebinding) names that site in Host: it gets nothing.
TEST(WebServer, AnswersOnlyItsOwnHostNames)
{
    webtest::Server server;
    ASSERT_TRUE(server.Start({"127.0.0.1:0", "", "", "", false, " Thermo.example , pi.lan, bücher.example"}));
    char name[256] = {};
    ::gethostname(name, sizeof(name) - 1);
    const std::string port = std::to_string(server.Port());
    const struct {
        std::string host;  // the Host header's line, whole
        int status;
    } cases[] = {
        {"Host: localhost\r\n", 200},
        {"Host: LOCALHOST:" + port + "\r\n", 200},
        {"Host: localhost.\r\n", 200},
        {"Host: 127.0.0.1:" + port + "\r\n", 200},
        {"Host: 192.0.2.7\r\n", 200},
        {"Host: [::1]:" + port + "\r\n", 200},
        {"Host: " + std::string(name) + "\r\n", 200},
        {"Host: thermo.example:" + port + "\r\n", 200},
        {"Host: pi.lan\r\n", 200},
        // An international name arrives as a browser sends it, in punycode.
        {"Host: xn--bcher-kva.example\r\n", 200},
        {"Host: XN--BCHER-KVA.example:" + port + "\r\n", 200},
        {"Host: b\xc3\xbc" "cher.example\r\n", 421},
        {"Host: attacker.example\r\n", 421},
        {"Host: attacker.example:" + port + "\r\n", 421},
        {"Host: localhost.attacker.example\r\n", 421},
        {"Host: [fe80::1\r\n", 421},
        {"Host:\r\n", 400},
        {"", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const webtest::Reply reply = Exchange(server.Port(), "GET / HTTP/1.1\r\n" + c.host + "Connection: close\r\n\r\n");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Header("Content-Security-Policy"), kPolicy);
        // One answer, not the library's and another behind it.
        EXPECT_EQ(reply.body.find("HTTP/1."), std::string::npos) << reply.body;
    }
    // Only the names of the allowed ones reached the content.
    EXPECT_EQ(server.Paths().size(), 11u);
}

TEST(WebServer, ListensOnEveryAddressForPortAlone)
{
    webtest::Server server;
    ASSERT_TRUE(server.Start({":0", "", "", "", false}));
    EXPECT_EQ(Exchange(server.Port(), Request("GET", "/")).status, 200);  // IPv4 on the IPv6 socket
}

TEST(WebServer, LoginsOverHttps)
{
    hidvarnok::test::TempDir dir;
    const std::string password = "c0rrect h0rse\xC3\xA9";
    webtest::WriteUsers(dir / "users", "ann", password);
    const mailtest::Certs& certs = mailtest::Certs::Get();
    webtest::Server server;
    std::string error;
    ASSERT_TRUE(server.Start({"127.0.0.1:0", certs.serverCert, certs.serverKey, (dir / "users").string(), false},
                             &error))
        << error;
    struct Case {
        const char* what;
        std::string credentials;
        int status;
    };
    const Case cases[] = {
        {"right password", "ann:" + password, 200},
        {"wrong password", "ann:" + password + "x", 401},
        {"empty password", "ann:", 401},
        {"unknown user", "bob:" + password, 401},
        {"no login", "", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(webtest::CurlStatus(server.Port(), c.credentials), c.status);
    }
    // Plain HTTP to the HTTPS port gets no page, and no login prompt.
    EXPECT_NE(Exchange(server.Port(), Request("GET", "/")).status, 200);
    // Every path asks for the login, known or not, whatever the method.
    for (const char* path : {"/", "/nothing", "/echo?a=b"}) {
        for (const char* method : {"GET", "POST"}) {
            SCOPED_TRACE(std::string(method) + " " + path);
            std::string output;
            mailtest::Run({HIDVARNOK_CURL, "-s", "-o", "/dev/null", "-D", "-", "-X", method, "--cacert", certs.caFile,
                           "https://localhost:" + std::to_string(server.Port()) + path},
                          &output);
            EXPECT_EQ(output.rfind("HTTP/1.1 401", 0), 0u) << output;
            EXPECT_NE(output.find("WWW-Authenticate: Basic realm=\"HID_Varnok\", charset=\"UTF-8\""),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << output;
        }
    }
    server.Stop();  // every connection's lines are in the log
    EXPECT_EQ(server.Log().find(password), std::string::npos) << server.Log();
    EXPECT_EQ(server.Log().find("Authorization"), std::string::npos) << server.Log();
}

TEST(WebServer, LoginsOverPlainHttpWhenAllowed)
{
    hidvarnok::test::TempDir dir;
    webtest::WriteUsers(dir / "users", "ann", "open sesame");
    webtest::Server server;
    ASSERT_TRUE(server.Start({"", "", "", (dir / "users").string(), true}));
    // "ann:open sesame" in Base64.
    EXPECT_EQ(Exchange(server.Port(), Request("GET", "/", "Authorization: Basic YW5uOm9wZW4gc2VzYW1l\r\n")).status,
              200);
    EXPECT_EQ(Exchange(server.Port(), Request("GET", "/", "Authorization: Basic YW5uOm9wZW4=\r\n")).status, 401);
    EXPECT_EQ(Exchange(server.Port(), Request("GET", "/", "Authorization: Basic !!!\r\n")).status, 401);
    EXPECT_EQ(Exchange(server.Port(), Request("GET", "/")).status, 401);
}

// The Authorization header of a Basic login.
std::string Login(const std::string& user, const std::string& password)
{
    return "Authorization: Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString() + "\r\n";
}

// A login that passed is remembered; wrong ones from one address are
// counted, and past a few a minute that address gets 429 without a check,
// while logins it passed lately, and other addresses, go on.
TEST(WebServer, RemembersLoginsAndSlowsGuessing)
{
    hidvarnok::test::TempDir dir;
    const auto users = dir / "users";
    webtest::WriteUsers(users, "ann", "open sesame");
    ASSERT_TRUE(webtest::Htpasswd({"-B", "-C", "10", "-b", users.string(), "bob", "bobs password"}));
    webtest::Server server;
    ASSERT_TRUE(server.Start({"", "", "", users.string(), true}));
    const auto status = [&server](const std::string& login, const char* source = "127.0.0.1") {
        return Exchange(server.Port(), Request("GET", "/", login), source).status;
    };
    EXPECT_EQ(status(Login("ann", "open sesame")), 200);
    for (unsigned i = 0; i < hidvarnok::CLoginThrottle::kFailuresPerMinute; ++i)
        EXPECT_EQ(status(Login("ann", "guess " + std::to_string(i))), 401) << i;
    const webtest::Reply refused = Exchange(server.Port(), Request("GET", "/", Login("ann", "one more")));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.Header("Retry-After"), "60");
    EXPECT_EQ(status(Login("bob", "bobs password")), 429);  // not checked
    EXPECT_EQ(status(Login("ann", "open sesame")), 200);    // remembered
    EXPECT_EQ(status(""), 401);                             // no login given: asked for
    EXPECT_EQ(status(Login("bob", "bobs password"), "127.0.0.2"), 200);
    EXPECT_EQ(status(Login("nobody", "x"), "127.0.0.2"), 401);
}

// A login's bcrypt check never holds up the threads that serve: while
// guesses against a costly entry are checked, on connections spread over
// every serving thread, a client whose login passed lately has its polls
// answered before any of the guesses is. A server that stops with checks
// still waiting ends, and answers them.
TEST(WebServer, ChecksPasswordsBesideTheServingThreads)
{
    hidvarnok::test::TempDir dir;
    const auto users = dir / "users";
    // 2^14 rounds: about a second a check.
    webtest::WriteUsers(users, "ann", "open sesame", 14);
    ASSERT_TRUE(webtest::Htpasswd({"-B", "-C", "14", "-b", users.string(), "slow", "slow password"}));
    webtest::Server server;
    ASSERT_TRUE(server.Start({"", "", "", users.string(), true}));
    const hidvarnok::CFileDescriptor poller = webtest::Connect(server.Port());
    const auto poll = [&] {
        EXPECT_TRUE(webtest::Send(poller.Get(), webtest::KeepAliveRequest("/", Login("ann", "open sesame"))));
        return webtest::ReadAnswer(poller.Get()).status;
    };
    ASSERT_EQ(poll(), 200);  // checked once, remembered from now on

    constexpr int kGuesses = 8;
    std::vector<hidvarnok::CFileDescriptor> guesses;
    for (int i = 0; i < kGuesses; ++i) {
        guesses.push_back(webtest::Connect(server.Port(), "127.0.0." + std::to_string(i + 2)));
        ASSERT_TRUE(webtest::Send(guesses.back().Get(), Request("GET", "/", Login("slow", "guess"))));
    }
    const auto answered = [](const hidvarnok::CFileDescriptor& guess) {
        pollfd ready {guess.Get(), POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(poll(), 200) << i;
    for (int i = 0; i < kGuesses; ++i)
        EXPECT_FALSE(answered(guesses[static_cast<size_t>(i)])) << "guess " << i << " came first";

    server.Stop();
    for (const hidvarnok::CFileDescriptor& guess : guesses) {
        const int status = webtest::ReadReply(guess.Get()).status;
        EXPECT_TRUE(status == 401 || status == 503 || status == 0) << status;
    }
}

// A changed users file counts from the next request on: a password
// changed there no longer passes, though it was remembered; a file that is
// now refused lets nobody in, and says why once.
TEST(WebServer, FollowsTheUsersFile)
{
    hidvarnok::test::TempDir dir;
    const auto users = dir / "users";
    webtest::WriteUsers(users, "ann", "first");
    webtest::Server server;
    ASSERT_TRUE(server.Start({"", "", "", users.string(), true}));
    const auto status = [&server](const std::string& password) {
        return Exchange(server.Port(), Request("GET", "/", Login("ann", password))).status;
    };
    EXPECT_EQ(status("first"), 200);
    webtest::WriteUsers(users, "ann", "second");
    EXPECT_EQ(status("first"), 401);
    EXPECT_EQ(status("second"), 200);
    ::chmod(users.c_str(), 0644);
    EXPECT_EQ(status("second"), 401);
    EXPECT_EQ(status("second"), 401);
    const std::string log = server.Log();
    const std::string reason = "WebUsersFile: " + users.string() + " may be read by group or others";
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_EQ(log.find(reason), log.rfind(reason)) << log;
    ::chmod(users.c_str(), 0600);
    EXPECT_EQ(status("second"), 200);
}

// A line the server logs again and again is counted, and the count goes
// out with that line, not with the next one.
TEST(WebServer, CountsRepeatedLogLines)
{
    hidvarnok::test::TempDir dir;
    const auto users = dir / "users";
    webtest::WriteUsers(users, "ann", "open sesame");
    const mailtest::Certs& certs = mailtest::Certs::Get();
    webtest::Server server;
    ASSERT_TRUE(server.Start({"127.0.0.1:0", certs.serverCert, certs.serverKey, users.string(), false}));
    // Plain HTTP on the HTTPS port: a failed handshake each.
    for (int i = 0; i < 3; ++i)
        Exchange(server.Port(), Request("GET", "/"));
    ::chmod(users.c_str(), 0644);
    EXPECT_EQ(webtest::CurlStatus(server.Port(), "ann:open sesame"), 401);
    server.Stop();
    const std::string log = server.Log();
    const size_t first = log.find('\n');
    ASSERT_NE(first, std::string::npos) << log;
    const std::string handshake = log.substr(0, first);
    const size_t second = log.find('\n', first + 1);
    EXPECT_EQ(log.substr(first + 1, second - first - 1), handshake + " (2 times more)") << log;
    EXPECT_EQ(log.find("WebUsersFile: " + users.string() + " may be read", second), second + 1) << log;
}

// Requests at the edges of HTTP: a body framed two ways (which a proxy in
// between may read otherwise), a NUL in a path (which would end it early:
// "/static%00.html" would be "/static"), two Host headers, a body where
// none is taken, announced or waited on with "Expect: 100-continue". Each
// is refused from its head, the body left unread and the connection
// closed, with the headers every answer has. libmicrohttpd (0.9.75) makes
// its own answers to a head too large or an unknown version with no way to
// add a header to them: they say only the status and close.
TEST(WebServer, RefusesProtocolEdges)
{
    webtest::Server server;
    ASSERT_TRUE(server.Start({}));
    const std::string host = "Host: localhost\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
        bool closes;
        bool libraryOwn = false;
    } cases[] = {
        {"Content-Length and Transfer-Encoding",
         "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, true},
        {"encoded NUL", webtest::KeepAliveRequest("/static%00.html"), 400, true},
        {"encoded NUL alone", webtest::KeepAliveRequest("/%00"), 400, true},
        // The library ends the path at the NUL and keeps the rest of the line from the path.
        {"NUL", std::string("GET /static\0.html HTTP/1.1\r\n", 29) + host + "\r\n", 400, false},
        {"two Hosts", "GET / HTTP/1.1\r\n" + host + "Host: attacker.example\r\n\r\n", 400, true},
        {"a body to GET", "GET / HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\n\r\nabc", 413, true},
        {"a chunked body to GET", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 413, true},
        {"POST waiting to send", "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nExpect: 100-continue\r\n\r\n",
         405, true},
        {"a head too large", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(40000, 'b') + "\r\n\r\n", 431, true,
         true},
        {"an unknown version", "GET / HTTP/2.7\r\n" + host + "\r\n", 505, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const hidvarnok::CFileDescriptor fd = webtest::Connect(server.Port());
        ASSERT_TRUE(webtest::Send(fd.Get(), c.request));
        const webtest::Reply reply = webtest::ReadAnswer(fd.Get());
        EXPECT_EQ(reply.status, c.status) << reply.head;
        EXPECT_EQ(reply.head.find("100 Continue"), std::string::npos) << reply.head;
        if (!c.libraryOwn) {
            EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << reply.head;
            EXPECT_NE(reply.Header("Content-Security-Policy"), "") << reply.head;
        }
        const bool closed = !webtest::Send(fd.Get(), webtest::KeepAliveRequest("/"))
            || webtest::ReadAnswer(fd.Get()).status == 0;
        EXPECT_EQ(closed, c.closes);
    }
    for (const std::string& path : server.Paths())
        EXPECT_NE(path, "/static");
}

// Refused logins and 429s are said in the log with the client's address,
// the first of a minute at once and the rest counted, and /metrics counts
// every answer by its status code and every refused login.
TEST(WebServer, LogsAndCountsRefusals)
{
    hidvarnok::test::TempDir dir;
    webtest::WriteUsers(dir / "users", "ann", "open sesame");
    webtest::Server server;
    ASSERT_TRUE(server.Start({"", "", "", (dir / "users").string(), true, ""}));
    const std::string guess = Login("ann", "guess");
    for (int i = 0; i < 8; ++i)
        Exchange(server.Port(), Request("GET", "/", guess), "127.0.0.7");
    Exchange(server.Port(), "GET / HTTP/1.1\r\nHost: attacker.example\r\nConnection: close\r\n\r\n", "127.0.0.8");
    const std::string metrics = Exchange(server.Port(), Request("GET", "/metrics", Login("ann", "open sesame"))).body;
    EXPECT_EQ(metrics.rfind("published 1\n", 0), 0u) << metrics;
    const unsigned failures = hidvarnok::CLoginThrottle::kFailuresPerMinute;
    for (const std::string& line :
         {"hidvarnok_web_requests_total{code=\"401\"} " + std::to_string(failures) + "\n",
          "hidvarnok_web_requests_total{code=\"429\"} " + std::to_string(8 - failures) + "\n",
          "hidvarnok_web_login_failures_total " + std::to_string(failures) + "\n",
          std::string("# TYPE hidvarnok_web_requests_total counter\n")})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
    server.Stop();
    const std::string log = server.Log();
    EXPECT_NE(log.find("login refused from 127.0.0.7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("login refused: " + std::to_string(failures - 1) + " more within a minute, from 1 address (127.0.0.7)\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("too many failures from the address from 127.0.0.7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("a Host this server does not answer for from 127.0.0.8 (Host attacker.example)\n"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("guess"), std::string::npos) << log;
}

// What gzip -d makes of data.
std::string Gunzipped(const std::string& data)
{
    hidvarnok::test::TempDir dir;
    hidvarnok::test::WriteBytes(dir / "body.gz", data);
    std::string output;
    mailtest::Run({"/usr/bin/gzip", "-dc", (dir / "body.gz").string()}, &output);
    return output;
}

// A file that stays the same is kept by the client and asked for again
// with its validator, and goes compressed to a client that takes gzip;
// what changes (the JSON, /metrics) is never kept.
TEST(WebServer, StaticFilesCachedAndCompressed)
{
    webtest::Server server;
    ASSERT_TRUE(server.Start({}));
    const auto get = [&server](const std::string& path, const std::string& headers = {}) {
        return Exchange(server.Port(), Request("GET", path, headers));
    };
    const webtest::Reply plain = get("/static");
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, webtest::Server::StaticText());
    EXPECT_EQ(plain.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding");
    EXPECT_EQ(plain.Header("Content-Encoding"), "");
    const std::string etag = plain.Header("ETag");
    ASSERT_EQ(etag.size() > 2 && etag.front() == '"' && etag.back() == '"', true) << etag;

    const webtest::Reply zipped = get("/static", "Accept-Encoding: deflate, gzip;q=0.8\r\n");
    EXPECT_EQ(zipped.status, 200);
    EXPECT_EQ(zipped.Header("Content-Encoding"), "gzip");
    EXPECT_LT(zipped.body.size(), plain.body.size() / 4);
    EXPECT_EQ(Gunzipped(zipped.body), plain.body);
    const std::string zippedTag = zipped.Header("ETag");
    EXPECT_NE(zippedTag, etag);
    EXPECT_EQ(Exchange(server.Port(), Request("HEAD", "/static", "Accept-Encoding: gzip\r\n")).Header("Content-Length"),
              std::to_string(zipped.body.size()));

    struct Case {
        std::string headers;
        int status;
        const char* encoding;
    };
    const Case cases[] = {
        {"If-None-Match: " + etag + "\r\n", 304, ""},
        {"If-None-Match: \"other\", W/" + etag + "\r\n", 304, ""},
        {"If-None-Match: *\r\n", 304, ""},
        {"If-None-Match: \"other\"\r\n", 200, ""},
        {"If-None-Match: " + zippedTag + "\r\n", 200, ""},
        {"If-None-Match: " + zippedTag + "\r\nAccept-Encoding: gzip\r\n", 304, "gzip"},
        {"Accept-Encoding: gzip;q=0\r\n", 200, ""},
        {"Accept-Encoding: identity\r\n", 200, ""},
        {"Accept-Encoding: GZIP\r\n", 200, "gzip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const webtest::Reply reply = get("/static", c.headers);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Header("Content-Encoding"), c.status == 200 ? c.encoding : "");
        EXPECT_EQ(reply.Header("ETag"), *c.encoding ? zippedTag : etag);
        EXPECT_EQ(reply.Header("Cache-Control"), "no-cache");
        if (c.status == 304) {
            EXPECT_EQ(reply.body, "");
        }
    }
    const webtest::Reply changing = get("/", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(changing.Header("Cache-Control"), "no-store");
    EXPECT_EQ(changing.Header("ETag"), "");
    EXPECT_EQ(changing.Header("Content-Encoding"), "");
}

// The page's own files and the chart library are such files; the JSON and
// /metrics are not.
TEST(WebPages, OwnFilesKeptAndCompressed)
{
    const hidvarnok::CWebPages pages("/usr/share/javascript/chart.js/chart.min.js", {});
    const hidvarnok::WebSnapshot snapshot;
    for (const char* path : {"/", "/page.css", "/page.js", hidvarnok::CWebPages::kChartPath}) {
        SCOPED_TRACE(path);
        const std::optional<hidvarnok::WebResponse> answer = pages.Answer(snapshot, path, {}, 0);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->etag.empty());
        ASSERT_TRUE(answer->file);
        EXPECT_EQ(Gunzipped(answer->file->gzipped), answer->file->body);
    }
    for (const char* path : {"/metrics", "/api/v1/thermometers", "/api/v1/texts"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pages.Answer(snapshot, path, {}, 0)->etag, "");
    }
}

}  // namespace
