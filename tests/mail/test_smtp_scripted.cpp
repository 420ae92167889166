// SPDX-License-Identifier: GPL-3.0-or-later
// CSmtpClient against scripted servers: each file in transcripts/ gives the
// server's replies, the exact commands the client must send and which operation
// must fail, for what a real server will not do on demand (replies split over
// segments, short replies, a server that closes or never answers, refusals, a
// server without TLS). "{hello}" in a transcript stands for the EHLO argument
// the client derives from this machine's name and the local address 127.0.0.1.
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

// A backslash takes the next character with it: \r, \n and \t become control characters, and any
// other character stands for itself, so two backslashes give one. A lone backslash at the end has
// nothing to take and is kept.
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

// The text is cut at '|' before the pieces are unescaped, so a backslash does not protect a bar.
// "a||b" gives three items with an empty one in the middle, while a bar at the end adds no item.
// An empty text gives an empty list.
std::vector<std::string> SplitList(const std::string& s)
{
    std::vector<std::string> items;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, '|');)
        items.push_back(Unescape(item));
    return items;
}

// Replaces the first mark in the line; 7 is the length of "{hello}". A line without the mark comes
// back as it was.
std::string WithHello(std::string line)
{
    if (const auto at = line.find("{hello}"); at != std::string::npos)
        line.replace(at, 7, mailtest::LoopbackHello(false));
    return line;
}

// A transcript file: "key: value" lines, "---", then the steps.
struct Transcript
{
    // The file name without folder and extension; it is used for the line printed at the end of
    // the test.
    std::string name;
    std::string fails = "none";           // connect, login, send or none
    bool plainLogin = true;               // the scripted server speaks without TLS
    // Left unset it matches at position 0 of any text, so a transcript without this key accepts
    // whatever error the client gives.
    std::string errorContains;            // a piece of LastError() after the failure
    std::vector<std::string> recipients = {"to@example.com"};
    std::string body = "Body line";
    bool html = true;
    // Given to the client, and also the base of the limit on the whole run: 2000 ms allows 2 * 2 s
    // + 1 s = 5 s.
    std::chrono::milliseconds timeout{2000};
    // The key may be repeated; each such line adds one piece that the received message must
    // contain.
    std::vector<std::string> dataContains;
    std::vector<std::string> steps;

    // A key that is absent keeps the default of its field. An unknown key fails the test, but
    // reading goes on, so one run reports all of them. A file that cannot be opened gives the
    // defaults and no steps.
    static Transcript Load(const std::filesystem::path& path)
    {
        Transcript t;
        t.name = path.stem().string();
        std::ifstream in(path);
        bool header = true;
        for (std::string line; std::getline(in, line);) {
            // This holds for the steps as well as the header, so a step cannot be a blank line or
            // start with '#'.
            if (line.empty() || line[0] == '#')
                continue;
            if (header) {
                if (line == "---") {
                    header = false;
                    continue;
                }
                const auto colon = line.find(':');
                const std::string key = line.substr(0, colon);
                // The value starts two characters after the colon, past the blank: in "fails:
                // login" the colon is at 5 and the value begins at 7. "body:" has size 5, and 4 +
                // 2 is beyond it, so the value is empty instead of substr() throwing.
                const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
                if (key == "fails") t.fails = value;
                else if (key == "plain-login") t.plainLogin = value == "yes";
                else if (key == "error-contains") t.errorContains = value;
                else if (key == "recipients") t.recipients = SplitList(value);
                else if (key == "body") t.body = Unescape(value);
                else if (key == "html") t.html = value == "yes";
                else if (key == "timeout") t.timeout = std::chrono::milliseconds(std::stoi(value));
                else if (key == "data-contains") t.dataContains.push_back(Unescape(value));
                else ADD_FAILURE() << path << ": unknown key " << key;
            } else {
                // The mark is filled in here, but escapes stay as written: Play() resolves them
                // for "P: " steps, and the text of "S: " and "C: " steps is taken literally.
                t.steps.push_back(WithHello(line));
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
        // The thread starts last, when the socket already listens and the members it uses are set.
        // A client may therefore connect as soon as the constructor returns, even before Play()
        // reaches its poll().
        m_thread = std::thread([this] { Play(); });
    }
    ~ScriptedServer()
    {
        // Joins the script's thread, or the empty one that Finish() left in its place. The
        // listening socket must stay open until then because Play() polls it. A test that leaves
        // early waits here until the script runs out or one of its time limits ends it.
        m_thread.join();
        close(m_listen);
    }
    std::uint16_t Port() const { return m_port; }
    // Call after the client is done: waits for the script's end.
    std::vector<std::string> Finish()
    {
        // The join is what makes m_problems and m_data fit to read: the script's thread writes
        // both without a lock.
        m_thread.join();
        // The destructor joins m_thread again, and joining a thread that is not joinable throws. A
        // thread that does nothing keeps that second join valid.
        m_thread = std::thread([] {});
        return m_problems;
    }
    // To be read after Finish(), since Play() appends to the string while the script runs.
    const std::string& Data() const { return m_data; }

private:
    // Gives the next line without its CRLF and leaves what follows in m_in: "MAIL\r\nRC" yields
    // "MAIL" and keeps "RC". The limit covers the whole line, however many pieces it comes in. On
    // a time-out, an error or a closed connection it returns false and leaves the caller's line
    // untouched.
    bool ReadLine(std::string& line, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The buffer is searched before the socket is read, because one recv() can bring
            // several lines; waiting first could time out with a full line at hand.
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
    // Makes one recv() and adds its bytes to m_in. The result is positive for data, 0 when the
    // client has closed and -1 for a time-out or an error; the EOF and SILENT steps depend on
    // telling 0 from -1.
    int ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_conn, POLLIN, 0};
        // The time left is tested first because poll() takes a negative time-out as "wait for
        // ever". The cast cuts off fractions, so less than 1 ms left counts as expired.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return -1;
        char buf[4096];
        const ssize_t n = recv(m_conn, buf, sizeof buf, 0);
        if (n > 0)
            m_in.append(buf, static_cast<std::size_t>(n));
        return static_cast<int>(n);
    }
    // MSG_NOSIGNAL matters when the client has already closed: the SIGPIPE raised otherwise would
    // end the whole test program.
    void Send(const std::string& bytes) { send(m_conn, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Runs on the server's own thread and keeps mismatches as text, which the test reports after
    // Finish(). The first wrong or missing client line ends the script, since the later steps
    // would no longer match the dialogue.
    void Play()
    {
        pollfd p{m_listen, POLLIN, 0};
        // Without this limit a client that never connects would leave accept4() blocked, and with
        // it the join in Finish() or the destructor.
        if (poll(&p, 1, 10000) <= 0) {
            m_problems.push_back("no connection");
            return;
        }
        m_conn = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;   // each step's bytes leave at once, as the script has them
        setsockopt(m_conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (const std::string& step : m_steps) {
            if (step.rfind("S: ", 0) == 0) {
                // An "S: " step is one whole reply line, so the CRLF is added here. A "P: " step
                // sends just the bytes it spells out, which lets a script cut a reply anywhere and
                // put a PAUSE between the pieces.
                Send(step.substr(3) + "\r\n");
            } else if (step.rfind("P: ", 0) == 0) {
                Send(Unescape(step.substr(3)));
            } else if (step.rfind("PAUSE ", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(6))));
            } else if (step.rfind("C: ", 0) == 0) {
                std::string line;
                if (!ReadLine(line, 5s)) {
                    m_problems.push_back("expected '" + step.substr(3) + "', got nothing more");
                    // Leaving the loop closes the connection below, so the client sees its end at
                    // once and need not wait for its own time-out.
                    break;
                }
                // The comparison is exact, with case and blanks.
                if (line != step.substr(3)) {
                    m_problems.push_back("expected '" + step.substr(3) + "', got '" + line + "'");
                    break;
                }
            } else if (step == "DATA") {
                std::string line;
                // Lines are stored as they came over the wire: a doubled leading dot stays
                // doubled, and data-contains pieces have to be written that way. The closing "."
                // is not stored. When ReadLine() fails, the line still holds its earlier text,
                // which is not ".", so the check below reports the missing end.
                while (ReadLine(line, 5s) && line != ".")
                    m_data += line + "\r\n";
                if (line != ".")
                    m_problems.push_back("message not ended by '.'");
            } else if (step == "CLOSE") {
                break;
            } else if (step == "EOF" || step == "SILENT") {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                int n;
                // For SILENT this loop reads on and answers nothing until the client closes or the
                // 10 s are over. For EOF the second condition ends it after one read, so data from
                // the client leaves n positive and counts as a mismatch. Both steps pass with n ==
                // 0.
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
        // Every way out of the loop comes here, so a script that has run through its steps also
        // ends by closing the connection.
        close(m_conn);
    }

    std::vector<std::string> m_steps;
    std::vector<std::string> m_problems;
    // Bytes received but not yet handed out as lines.
    std::string m_in;
    std::string m_data;
    int m_listen = -1;
    int m_conn = -1;
    std::uint16_t m_port = 0;
    // Joinable from the constructor's end to the destructor, apart from the moment inside Finish()
    // when it is replaced.
    std::thread m_thread;
};

// The parameter is the path of one transcript file.
class Transcripts : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Transcripts, ClientFollowsScript)
{
    const Transcript t = Transcript::Load(GetParam());
    ScriptedServer server(t.steps);
    SmtpOptions options;
    options.timeout = t.timeout;
    options.allowPlainLogin = t.plainLogin;
    CSmtpClient client(options);

    std::string failed = "none";
    const auto start = std::chrono::steady_clock::now();
    // The chain stops at the first operation that returns false, so "failed" names that one and
    // the later operations are not tried.
    if (!client.Connect("127.0.0.1", server.Port()))
        failed = "connect";
    else if (!client.Login("reporter", "s3cret!"))
        failed = "login";
    else if (!client.SendMail("hid@example.com", t.recipients, "HID Varnok", "Subject", t.body, {}, t.html))
        failed = "send";
    // Taken before Close() and Finish(), so the limit below measures the client's calls and not
    // how long the script takes to end.
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(failed, t.fails) << "last error: " << client.LastError();
    if (failed != "none") {
        EXPECT_FALSE(client.LastError().empty());
        // The password must not show up in an error text, neither as typed nor in the form AUTH
        // LOGIN puts on the wire.
        EXPECT_EQ(client.LastError().find("s3cret!"), std::string::npos);
        EXPECT_EQ(client.LastError().find("czNjcmV0IQ=="), std::string::npos);   // the same in Base64
        EXPECT_NE(client.LastError().find(t.errorContains), std::string::npos) << client.LastError();
    }
    client.Close();   // lets the server see the end of a connection left open
    // Finish() has to come before Data() is read below, since it waits for the thread that fills
    // it.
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
    // The order of directory_iterator is unspecified; sorting keeps the order of the tests the
    // same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Smtp, Transcripts, ::testing::ValuesIn(TranscriptFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = std::filesystem::path(param.param).stem().string();
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "a-b" becomes "a_b". The names must also be unique: two files
                             // that differ just in such characters would collide.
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
    // Ports from 1 to 65535 are accepted, and 25 is used when none is given. Blanks around the
    // field are dropped. "::1" without brackets is read as an address and not as a host with port
    // 1; a port after an IPv6 address needs the brackets.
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
        // For a refused field the host and port columns are placeholders and are not compared.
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
    // The length is given because the constructor would otherwise stop at the NUL and test just
    // "a". A NUL has to count as a line break too.
    EXPECT_TRUE(CSmtpClient::HasLineBreak(std::string("a\0b", 3)));
    EXPECT_FALSE(CSmtpClient::HasLineBreak("a b\t"));

    // After a good greeting and login, a subject with a line break: no MAIL FROM.
    ScriptedServer server({"S: 220 ready", WithHello("C: EHLO {hello}"), "S: 250 ok", "C: AUTH LOGIN",
                           "S: 334 VXNlcm5hbWU6", "C: cmVwb3J0ZXI=", "S: 334 UGFzc3dvcmQ6", "C: czNjcmV0IQ==",
                           "S: 235 ok", "EOF"});
    SmtpOptions options;
    options.allowPlainLogin = true;
    CSmtpClient client(options);
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port())) << client.LastError();
    ASSERT_TRUE(client.Login("reporter", "s3cret!")) << client.LastError();
    // The client is not closed by the test before Finish(), so the EOF step passes only if
    // SendMail() itself drops the connection, without sending a byte first.
    EXPECT_FALSE(client.SendMail("hid@example.com", {"to@example.com"}, "HID", "Sub\r\nBcc: x@y", "b", {}, true));
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
}

TEST(SmtpClientInput, LineBreakInServerOrUserNameSendsNothing)
{
    CSmtpClient client;
    // The same client object connects properly two lines on, so a refused server name must leave
    // it usable.
    EXPECT_FALSE(client.Connect("127.0.0.1\r\nQUIT", 25));
    ScriptedServer server({"S: 220 ready", WithHello("C: EHLO {hello}"), "S: 250 ok", "EOF"});
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    // As above, the script's EOF step demands that the refused Login() sends nothing and closes
    // the connection.
    EXPECT_FALSE(client.Login("reporter\r\nRSET", "s3cret!"));
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
}

TEST(SmtpClientAbort, AbortEndsAWaitAtOnce)
{
    ScriptedServer server({"SILENT"});
    SmtpOptions options;
    // Far above the 5 s allowed below, so the client's own time-out cannot make this test pass.
    options.timeout = 30s;
    CSmtpClient client(options);
    std::thread aborter([&] {
        std::this_thread::sleep_for(200ms);
        client.Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    // The server accepts but sends no greeting, so Connect() is waiting for a reply when Abort()
    // comes from the other thread.
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(client.LastError().find("aborted"), std::string::npos) << client.LastError();
    // Destroying a joinable thread ends the program; the checks above are EXPECT and not ASSERT,
    // so this join is reached even when they fail.
    aborter.join();
    for (const std::string& problem : server.Finish())
        ADD_FAILURE() << problem;
}

// Closing the program while the resolver hangs: the lookup runs on a thread of
// its own, so Abort() ends the wait instead of the resolver's own time-out.
// The resolver is pointed at a silent DNS server of the probe's own through a
// resolv.conf bind-mounted in a mount namespace, which needs root.
TEST(SmtpClientAbort, AbortEndsAHangingNameLookup)
{
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root and unshare(1) for a resolv.conf of the test's own";
    const std::string dnsAddress = "127.53.0.1";
    mailtest::TempDir dir;
    // With 30 s for a try and three tries, the resolver would hang far longer than the test means
    // to wait.
    mailtest::WriteFile(dir.File("resolv.conf"), "nameserver " + dnsAddress + "\noptions timeout:30 attempts:3\n");
    std::string output;
    // The words after the script become its arguments: "sh" is $0, the prepared file $1, the probe
    // $2 and the DNS address $3. Private propagation keeps the bind mount out of the rest of the
    // system. Standard error is joined to the output so that a message from mount can be
    // recognised below, and the second exec puts the probe in the shell's place.
    const int status = mailtest::Run({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                      "exec 2>&1; mount --bind \"$1\" /etc/resolv.conf && exec \"$2\" \"$3\"", "sh",
                                      dir.File("resolv.conf"), HIDVARNOK_LOOKUP_PROBE, dnsAddress},
                                     &output);
    if (output.empty() || output.find("mount:") == 0)
        GTEST_SKIP() << "no mount namespace here (unshare or mount failed) " << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("resolve relay.hang.test: aborted"), std::string::npos) << output;
}

TEST(SmtpClientHello, NameOrAddressLiteralOfTheLocalEnd)
{
    struct Case
    {
        const char* hostName;
        const char* local;   // an IPv4 or IPv6 address; empty: unknown
        const char* hello;
    };
    const Case cases[] = {
        {"mail.example.org", "192.0.2.7", "mail.example.org"},
        {"Box-1.Example.ORG", "192.0.2.7", "Box-1.Example.ORG"},
        {"vm", "192.0.2.7", "[192.0.2.7]"},                    // not fully qualified
        {"", "192.0.2.7", "[192.0.2.7]"},
        {"localhost", "127.0.0.1", "[127.0.0.1]"},
        {"localhost.localdomain", "127.0.0.1", "[127.0.0.1]"},  // stands for this machine only
        {"printer.local", "192.0.2.7", "[192.0.2.7]"},          // multicast DNS, unknown to others
        {"192.0.2.9", "192.0.2.7", "[192.0.2.7]"},              // an address, not a name
        {"under_score.example.org", "192.0.2.7", "[192.0.2.7]"},
        {"-dash.example.org", "192.0.2.7", "[192.0.2.7]"},
        {"dot.example.org.", "192.0.2.7", "[192.0.2.7]"},
        {"two..dots.org", "192.0.2.7", "[192.0.2.7]"},
        {"vm", "2001:db8::7", "[IPv6:2001:db8::7]"},
        {"vm", "::1", "[IPv6:::1]"},
        {"vm", "::ffff:192.0.2.7", "[192.0.2.7]"},              // IPv4 over an IPv6 socket
        {"vm", "", "[127.0.0.1]"},
    };
    for (const Case& c : cases) {
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        const sockaddr* local = nullptr;
        if (inet_pton(AF_INET, c.local, &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            local = reinterpret_cast<const sockaddr*>(&v4);
        } else if (inet_pton(AF_INET6, c.local, &v6.sin6_addr) == 1) {
            v6.sin6_family = AF_INET6;
            local = reinterpret_cast<const sockaddr*>(&v6);
        }
        EXPECT_EQ(CSmtpClient::HelloName(c.hostName, local), c.hello) << c.hostName << " at " << c.local;
    }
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
    // The port stays 0, which asks the kernel to choose a free one; getsockname() then tells which
    // it was, in network byte order.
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
