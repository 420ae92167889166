// CSmtpClient against scripted servers: each file in transcripts/ gives the
// server's replies, the exact commands the client must send and which operation
// must fail, for what a real server will not do on demand (replies split over
// segments, short replies, a server that closes or never answers, refusals).
#include "MailTestKit.h"
#include "SmtpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> SplitList(const std::string& s)
{
    std::vector<std::string> items;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, '|');)
        items.push_back(Unescape(item));
    return items;
}

// A transcript file: "key: value" lines, "---", then the steps.
struct Transcript
{
    std::string name;
    std::string fails = "none";           // connect, login, send or none
    std::vector<std::string> recipients = {"to@example.com"};
    std::string body = "Body line";
    bool html = true;
    std::chrono::milliseconds timeout{2000};
    std::vector<std::string> dataContains;
    std::vector<std::string> steps;

    static Transcript Load(const std::filesystem::path& path)
    {
        Transcript t;
        t.name = path.stem().string();
        std::ifstream in(path);
        bool header = true;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            if (header) {
                if (line == "---") {
                    header = false;
                    continue;
                }
                const auto colon = line.find(':');
                const std::string key = line.substr(0, colon);
                const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
                if (key == "fails") t.fails = value;
                else if (key == "recipients") t.recipients = SplitList(value);
                else if (key == "body") t.body = Unescape(value);
                else if (key == "html") t.html = value == "yes";
                else if (key == "timeout") t.timeout = std::chrono::milliseconds(std::stoi(value));
                else if (key == "data-contains") t.dataContains.push_back(Unescape(value));
                else ADD_FAILURE() << path << ": unknown key " << key;
            } else {
                t.steps.push_back(line);
            }
        }
        return t;
    }
};

// Plays the steps of one transcript on one connection; records every mismatch.
class ScriptedServer
{
public:
    explicit ScriptedServer(std::vector<std::string> steps)
        : m_steps(std::move(steps))
    {
        m_listen = mailtest::ListenOnLoopback(m_port);
        m_thread = std::thread([this] { Play(); });
    }
    ~ScriptedServer()
    {
        m_thread.join();
        close(m_listen);
    }
    std::uint16_t Port() const { return m_port; }
    // Call after the client is done: waits for the script's end.
    std::vector<std::string> Finish()
    {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_problems;
    }
    const std::string& Data() const { return m_data; }

private:
    bool ReadLine(std::string& line, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto nl = m_in.find("\r\n");
            if (nl != std::string::npos) {
                line = m_in.substr(0, nl);
                m_in.erase(0, nl + 2);
                return true;
            }
            const int n = ReadSome(deadline);
            if (n <= 0)
                return false;
        }
    }
    int ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_conn, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return -1;
        char buf[4096];
        const ssize_t n = recv(m_conn, buf, sizeof buf, 0);
        if (n > 0)
            m_in.append(buf, static_cast<std::size_t>(n));
        return static_cast<int>(n);
    }
    void Send(const std::string& bytes) { send(m_conn, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void Play()
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            m_problems.push_back("no connection");
            return;
        }
        m_conn = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;   // each step's bytes leave at once, as the script has them
        setsockopt(m_conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (const std::string& step : m_steps) {
            if (step.rfind("S: ", 0) == 0) {
                Send(step.substr(3) + "\r\n");
            } else if (step.rfind("P: ", 0) == 0) {
                Send(Unescape(step.substr(3)));
            } else if (step.rfind("PAUSE ", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(6))));
            } else if (step.rfind("C: ", 0) == 0) {
                std::string line;
                if (!ReadLine(line, 5s)) {
                    m_problems.push_back("expected '" + step.substr(3) + "', got nothing more");
                    break;
                }
                if (line != step.substr(3)) {
                    m_problems.push_back("expected '" + step.substr(3) + "', got '" + line + "'");
                    break;
                }
            } else if (step == "DATA") {
                std::string line;
                while (ReadLine(line, 5s) && line != ".")
                    m_data += line + "\r\n";
                if (line != ".")
                    m_problems.push_back("message not ended by '.'");
            } else if (step == "CLOSE") {
                break;
            } else if (step == "EOF" || step == "SILENT") {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                int n;
                while ((n = ReadSome(deadline)) > 0 && step == "SILENT") {
                }
                if (n != 0)
                    m_problems.push_back(n > 0 ? "expected the client to close, got '" + m_in + "'"
                                               : "the client did not close the connection");
                break;
            } else {
                m_problems.push_back("unknown step " + step);
            }
        }
        close(m_conn);
    }

    std::vector<std::string> m_steps;
    std::vector<std::string> m_problems;
    std::string m_in;
    std::string m_data;
    int m_listen = -1;
    int m_conn = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

class Transcripts : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Transcripts, ClientFollowsScript)
{
    const Transcript t = Transcript::Load(GetParam());
    ScriptedServer server(t.steps);
    SmtpOptions options;
    options.timeout = t.timeout;
    CSmtpClient client(options);

    std::string failed = "none";
    const auto start = std::chrono::steady_clock::now();
    if (!client.Connect("127.0.0.1", server.Port()))
        failed = "connect";
    else if (!client.Login("reporter", "s3cret!"))
        failed = "login";
    else if (!client.SendMail("hid@example.com", t.recipients, "HID Varnok", "Subject", t.body, {}, t.html))
        failed = "send";
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(failed, t.fails) << "last error: " << client.LastError();
    if (failed != "none") {
        EXPECT_FALSE(client.LastError().empty());
        EXPECT_EQ(client.LastError().find("s3cret!"), std::string::npos);
    }
    client.Close();   // lets the server see the end of a connection left open
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
    for (const std::string& piece : t.dataContains)
        EXPECT_NE(server.Data().find(piece), std::string::npos) << "message lacks '" << piece << "':\n" << server.Data();
    // No step waits longer than the time-out (a silent server costs one time-out).
    EXPECT_LT(elapsed, t.timeout * 2 + 1s);
    std::cout << "  " << t.name << ": " << (client.LastError().empty() ? "ok" : client.LastError()) << "\n";
}

std::vector<std::string> TranscriptFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(HIDVARNOK_TRANSCRIPTS))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Smtp, Transcripts, ::testing::ValuesIn(TranscriptFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = std::filesystem::path(param.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(SmtpClientServerField, SplitsHostAndPort)
{
    struct Case
    {
        const char* field;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"smtp.example.com", true, "smtp.example.com", 25},
        {"smtp.example.com:587", true, "smtp.example.com", 587},
        {"  smtp.example.com:465 ", true, "smtp.example.com", 465},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"[::1]:2525", true, "::1", 2525},
        {"[::1]", true, "::1", 25},
        {"::1", true, "::1", 25},
        {"host:65535", true, "host", 65535},
        {"host:1", true, "host", 1},
        {"host:65536", false, "", 0},
        {"host:0", false, "", 0},
        {"host:99999999", false, "", 0},
        {"host:-5", false, "", 0},
        {"host:25x", false, "", 0},
        {"host:", false, "", 0},
        {":25", false, "", 0},
        {"", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        std::uint16_t port = 0;
        EXPECT_EQ(CSmtpClient::SplitServer(c.field, host, port), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.field;
            EXPECT_EQ(port, c.port) << c.field;
        }
    }
}

TEST(SmtpClientInput, LineBreaksAreCaughtBeforeAnythingIsSent)
{
    EXPECT_TRUE(CSmtpClient::HasLineBreak("a\rb"));
    EXPECT_TRUE(CSmtpClient::HasLineBreak("a\nb"));
    EXPECT_TRUE(CSmtpClient::HasLineBreak(std::string("a\0b", 3)));
    EXPECT_FALSE(CSmtpClient::HasLineBreak("a b\t"));

    // After a good greeting and login, a subject with a line break: no MAIL FROM.
    ScriptedServer server({"S: 220 ready", "C: EHLO 127.0.0.1", "S: 250 ok", "C: AUTH LOGIN",
                           "S: 334 VXNlcm5hbWU6", "C: cmVwb3J0ZXI=", "S: 334 UGFzc3dvcmQ6", "C: czNjcmV0IQ==",
                           "S: 235 ok", "EOF"});
    CSmtpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port())) << client.LastError();
    ASSERT_TRUE(client.Login("reporter", "s3cret!")) << client.LastError();
    EXPECT_FALSE(client.SendMail("hid@example.com", {"to@example.com"}, "HID", "Sub\r\nBcc: x@y", "b", {}, true));
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
}

TEST(SmtpClientInput, LineBreakInServerOrUserNameSendsNothing)
{
    CSmtpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1\r\nQUIT", 25));
    ScriptedServer server({"S: 220 ready", "C: EHLO 127.0.0.1", "S: 250 ok", "EOF"});
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    EXPECT_FALSE(client.Login("reporter\r\nRSET", "s3cret!"));
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
}

TEST(SmtpClientAbort, AbortEndsAWaitAtOnce)
{
    ScriptedServer server({"SILENT"});
    SmtpOptions options;
    options.timeout = 30s;
    CSmtpClient client(options);
    std::thread aborter([&] {
        std::this_thread::sleep_for(200ms);
        client.Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(client.LastError().find("aborted"), std::string::npos) << client.LastError();
    aborter.join();
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
}

TEST(SmtpClientConnect, UnknownHostAndClosedPortFail)
{
    CSmtpClient client;
    // A name the resolver refuses on its own (an empty label): a valid unknown
    // name would send a DNS query off this machine, and the tests stay on loopback.
    EXPECT_FALSE(client.Connect("no-such-host..invalid", 25));
    EXPECT_NE(client.LastError().find("resolve"), std::string::npos) << client.LastError();

    // A port nobody listens on: bound for a moment to learn a free one, then closed.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    EXPECT_FALSE(client.Connect("127.0.0.1", ntohs(addr.sin_port)));
    EXPECT_NE(client.LastError().find("refused"), std::string::npos) << client.LastError();
    EXPECT_FALSE(client.Connect("127.0.0.1", 0));
}

} // namespace
