// SPDX-License-Identifier: GPL-3.0-or-later
// CSmtpClient against aiosmtpd on loopback, with AUTH LOGIN: in plain text, with
// STARTTLS and with TLS from the first byte; every delivered message is parsed
// by Python's email package (check_message.py).
#include "MailTestKit.h"
#include "SmtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace {

using mailtest::Certs;
using mailtest::CheckMessage;
using mailtest::SmtpServer;
using mailtest::TempDir;

const char* const kFrom = "hid@example.com";

// The standard fixes the sequence of mt19937 for a given seed, so a failing run can be repeated
// with the same bytes. Any byte value can occur, NUL, CR and LF among them.
std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// The common base: it trusts the test's own CA and limits waits to 10 s. The choice of TLS from
// the first byte and the leave to log in without TLS stay at their defaults; tests that need them
// set them on the copy they get.
SmtpOptions TestOptions()
{
    SmtpOptions options;
    options.caFile = Certs::Get().caFile;
    options.timeout = std::chrono::seconds(10);
    return options;
}

// For the servers without TLS: the user allowed login in clear.
SmtpOptions PlainLoginOptions()
{
    SmtpOptions options = TestOptions();
    options.allowPlainLogin = true;
    return options;
}

// Compares the start of each line, so "AUTH" finds an event whatever follows the word, but not one
// that has it further on.
bool Contains(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// One whole delivery: connect, login, send; the client's error on failure.
std::string Deliver(CSmtpClient& client, const std::string& host, int port, const std::vector<std::string>& to,
                    const std::string& subject, const std::string& body,
                    const std::vector<std::string>& attachments = {}, const std::string& name = "HID Varnok",
                    const std::string& password = SmtpServer::kPassword)
{
    // Each stage puts its own word before the client's error, so a test can tell from the start of
    // the result where the delivery stopped. The client belongs to the caller, who can still
    // question it afterwards.
    if (!client.Connect(host, static_cast<std::uint16_t>(port)))
        return "connect: " + client.LastError();
    if (!client.Login(SmtpServer::kUser, password))
        return "login: " + client.LastError();
    if (!client.SendMail(kFrom, to, name, subject, body, attachments, true))
        return "send: " + client.LastError();
    return std::string();
}

// The parameter is the mode handed to SmtpServer: "plain", "starttls" or "tls".
class SmtpServers : public ::testing::TestWithParam<std::string>
{
};

// The same message over each kind of server: attachments of 0, 11400 and 11401
// bytes come back byte for byte; the session is encrypted where TLS is offered.
TEST_P(SmtpServers, DeliversMessageWithAttachments)
{
    const std::string mode = GetParam();
    const Certs& certs = Certs::Get();
    SmtpServer server(mode, certs.serverCert, certs.serverKey);
    ASSERT_TRUE(server.Running());

    TempDir files;
    std::vector<std::string> attachments;
    for (const std::size_t size : {std::size_t{0}, std::size_t{11400}, std::size_t{11401}}) {
        const std::string path = files.File("data-" + std::to_string(size) + ".bin");
        // The size also serves as the seed, so the files of 11400 and 11401 bytes differ in
        // content and not just in length; mixing them up would be noticed.
        mailtest::WriteFile(path, RandomBytes(size, static_cast<unsigned>(size)));
        attachments.push_back(path);
    }

    SmtpOptions options = TestOptions();
    // For "starttls" neither this option nor the next is set: the client has to find the server's
    // offer and take it up by itself, or the login would be refused.
    options.implicitTls = mode == "tls";
    options.allowPlainLogin = mode == "plain";   // over TLS the login needs no leave
    CSmtpClient client(options);
    // A certificate is checked against the host the client was told to connect to, so the two TLS
    // modes meet the same certificate once under a name and once under an address.
    const std::string host = mode == "starttls" ? "localhost" : "127.0.0.1";
    // The blank before the second address is intended: the envelope and the header checked below
    // must have it without the blank.
    EXPECT_EQ(Deliver(client, host, server.Port(), {"one@example.com", " two@example.com"}, "Report 23.50",
                      "HIDVarnok :Temp=23.50 2024-06-11 12:00:00", attachments),
              "");

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    std::vector<std::string> args = {"--from", kFrom, "--from-name", "HID Varnok",
                                     "--to", "one@example.com,two@example.com", "--subject", "Report 23.50",
                                     "--body", "HIDVarnok :Temp=23.50 2024-06-11 12:00:00"};
    // One "--attach" for each file, in the order in which they were sent.
    for (const std::string& a : attachments)
        args.insert(args.end(), {"--attach", a});
    EXPECT_EQ(CheckMessage(messages[0], args), "");

    const std::string envelope = server.Envelope(1);
    // The envelope is searched as JSON text, so quotes and blanks must match the server's way of
    // writing it. It shows what the SMTP commands carried, while the check above looks at the
    // message itself.
    EXPECT_NE(envelope.find("\"login\": \"reporter\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("\"rcpt_tos\": [\"one@example.com\", \"two@example.com\"]"), std::string::npos) << envelope;
    EXPECT_NE(envelope.find(mode == "plain" ? "\"tls\": false" : "\"tls\": true"), std::string::npos) << envelope;
    // The greeting names this machine (or its loopback address), not the server.
    const auto events = server.EventsAfter(mode == "starttls" ? 8 : 7);
    const auto hello = std::count(events.begin(), events.end(), "EHLO " + mailtest::LoopbackHello(false)) +
                       std::count(events.begin(), events.end(), "EHLO " + mailtest::LoopbackHello(true));
    // After STARTTLS the client must forget what the server said in clear and greet it again
    // inside TLS, hence two greetings in that mode.
    EXPECT_EQ(hello, mode == "starttls" ? 2 : 1);
}

// Without a name function GoogleTest numbers the cases: /0 is plain, /1 starttls and /2 tls.
INSTANTIATE_TEST_SUITE_P(Aiosmtpd, SmtpServers, ::testing::Values("plain", "starttls", "tls"));

TEST(SmtpTls, Port465MeansTlsFromTheFirstByte)
{
    const Certs& certs = Certs::Get();
    // Port 465 of a loopback address of its own, so no other server is in the way.
    SmtpServer server("tls", certs.serverCert, certs.serverKey, Certs::ExtraIp(), 465);
    // Ports below 1024 often need special rights, so failing to listen here says nothing about the
    // client and skips the test.
    if (!server.Running())
        GTEST_SKIP() << "cannot listen on " << Certs::ExtraIp() << ":465";
    CSmtpClient client(TestOptions());   // no implicitTls: the port alone decides
    EXPECT_EQ(Deliver(client, Certs::ExtraIp(), 465, {"to@example.com"}, "s", "b"), "");
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_NE(server.Envelope(1).find("\"tls\": true"), std::string::npos);
}

struct BadCertCase
{
    const char* name;
    const char* mode;
    bool rogue;          // signed by an unknown CA; else: the right CA, the wrong name
    // False removes the CA file from the options, so the test's CA is unknown to the client.
    bool trustTestCa;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// type. Without it a failure would print the raw bytes of the structure, pointers included.
void PrintTo(const BadCertCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmtpBadCertificate : public ::testing::TestWithParam<BadCertCase>
{
};

// A certificate that does not verify ends the dialogue before AUTH: the
// credentials never leave, no message is delivered.
TEST_P(SmtpBadCertificate, FailsBeforeCredentials)
{
    const BadCertCase c = GetParam();
    const Certs& certs = Certs::Get();
    // Certificate and key must be chosen by the same condition, since a key that does not belong
    // to the certificate would break the handshake for another reason.
    SmtpServer server(c.mode, c.rogue ? certs.rogueCert : certs.wrongNameCert,
                      c.rogue ? certs.rogueKey : certs.wrongNameKey);
    ASSERT_TRUE(server.Running());
    SmtpOptions options = TestOptions();
    if (!c.trustTestCa)
        options.caFile.clear();   // the system's store only
    options.implicitTls = std::string(c.mode) == "tls";
    CSmtpClient client(options);
    // The handshake is part of Connect() in both modes, so the failure must show here, before
    // there is a chance to call Login(). "localhost" is the name the certificate is measured
    // against.
    EXPECT_FALSE(client.Connect("localhost", static_cast<std::uint16_t>(server.Port())));
    EXPECT_NE(client.LastError().find("TLS handshake"), std::string::npos) << client.LastError();
    EXPECT_FALSE(client.IsEncrypted());
    const auto events = server.Events();
    EXPECT_FALSE(Contains(events, "AUTH"));
    EXPECT_FALSE(Contains(events, "MAIL"));
    EXPECT_TRUE(server.Messages().empty());
}

// The first field becomes the test's name unchanged, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Aiosmtpd, SmtpBadCertificate,
                         ::testing::Values(BadCertCase{"StartTlsUnknownCa", "starttls", true, true},
                                           BadCertCase{"StartTlsWrongName", "starttls", false, true},
                                           BadCertCase{"ImplicitUnknownCa", "tls", true, true},
                                           BadCertCase{"ImplicitWrongName", "tls", false, true},
                                           BadCertCase{"TestCaNotGiven", "starttls", false, false}),
                         [](const ::testing::TestParamInfo<BadCertCase>& param) { return param.param.name; });

TEST(SmtpAiosmtpd, WrongPasswordFailsLogin)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CSmtpClient client(PlainLoginOptions());
    // The sender's name is spelled out just to reach the last parameter, the password.
    const std::string error = Deliver(client, "127.0.0.1", server.Port(), {"to@example.com"}, "s", "b", {},
                                      "HID Varnok", "wrong");
    EXPECT_EQ(error.rfind("login:", 0), 0u) << error;
    // The password is itself the word "wrong", so this also fails if a reply quoted in the error
    // happens to contain that word.
    EXPECT_EQ(error.find("wrong"), std::string::npos) << "the password must not show: " << error;
    EXPECT_TRUE(server.Messages().empty());
}

// Without TLS the password stays home unless the user allowed login in clear.
TEST(SmtpAiosmtpd, NoLoginInClearUnlessAllowed)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CSmtpClient client(TestOptions());
    const std::string error = Deliver(client, "127.0.0.1", server.Port(), {"to@example.com"}, "s", "b");
    EXPECT_EQ(error.rfind("login: AUTH LOGIN: not sent", 0), 0u) << error;
    // Lets a caller tell this refusal, made by the client itself, from a server that turned the
    // login down.
    EXPECT_TRUE(client.LoginRefusedInClear());
    const auto events = server.EventsAfter(2);
    // The greeting must be there: it proves that the dialogue had begun, so the missing AUTH is
    // the client's decision and not a lost connection.
    EXPECT_TRUE(Contains(events, "EHLO"));
    EXPECT_FALSE(Contains(events, "AUTH"));
    EXPECT_TRUE(server.Messages().empty());

    // The same server accepts a second client that differs just in the permission, so the option
    // alone makes the difference. The one message counted below is this client's.
    CSmtpClient allowed(PlainLoginOptions());
    EXPECT_EQ(Deliver(allowed, "127.0.0.1", server.Port(), {"to@example.com"}, "s", "b"), "");
    EXPECT_FALSE(allowed.LoginRefusedInClear());
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SmtpAiosmtpd, DotStuffedBodyArrivesUnchanged)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CSmtpClient client(PlainLoginOptions());
    // Sent as it stands, the second line would end the message early, and the server would strip a
    // dot from the first and third.
    const std::string body = ".starts with a dot\r\n.\r\n..two dots\r\nlast";
    ASSERT_EQ(Deliver(client, "127.0.0.1", server.Port(), {"to@example.com"}, "Dots", body), "");
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(CheckMessage(server.Messages()[0], {"--from", kFrom, "--to", "to@example.com", "--subject", "Dots",
                                                  "--body", body}),
              "");
}

TEST(SmtpAiosmtpd, Utf8TextsArriveAsGiven)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CSmtpClient client(PlainLoginOptions());
    // An encoded word may have at most 75 characters, and a character of several bytes must not be
    // split between two of them. The comparison below holds only if the parser can join the pieces
    // into the very same text.
    const std::string subject = "温度报告 HidVarnok:Temp=23.50 — a long subject that needs more than one encoded word";
    const std::string body = "HIDVarnok :Temp=23.50 连接服务器失败!";
    ASSERT_EQ(Deliver(client, "127.0.0.1", server.Port(), {"to@example.com"}, subject, body, {}, "温度计"), "");
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(CheckMessage(server.Messages()[0], {"--from", kFrom, "--from-name", "温度计", "--to",
                                                  "to@example.com", "--subject", subject, "--body", body}),
              "");
}

TEST(SmtpAiosmtpd, RefusedRecipientStopsTheEnvelope)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CSmtpClient client(PlainLoginOptions());
    // The refused address comes first, so the test shows that the client gives up there instead of
    // going on with the recipients that remain.
    const std::string error = Deliver(client, "127.0.0.1", server.Port(),
                                      {"refused@example.com", "later@example.com"}, "s", "b");
    EXPECT_EQ(error.rfind("send: RCPT TO <refused@example.com>: server replied '550", 0), 0u) << error;
    const auto events = server.EventsAfter(5);
    // This event proves that the envelope was reached; without it the missing second recipient
    // would mean little.
    EXPECT_TRUE(Contains(events, "RCPT refused@example.com"));
    EXPECT_FALSE(Contains(events, "RCPT later@example.com"));
    EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpAiosmtpd, AttachmentThatCannotBeOpenedDeliversNothing)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CSmtpClient client(PlainLoginOptions());
    const std::string error = Deliver(client, "127.0.0.1", server.Port(), {"to@example.com"}, "s", "b",
                                      {"/nonexistent/folder/file.bin"});
    // The error has to name the file as it was given, so that the user can see which attachment is
    // at fault.
    EXPECT_EQ(error.rfind("send: attachment /nonexistent/folder/file.bin:", 0), 0u) << error;
    EXPECT_FALSE(client.IsEncrypted());
    // The client closed without ending the message: the server must drop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Read after the pause above, since a message the server took by mistake could otherwise
    // arrive after the check.
    EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpAiosmtpd, CaFileFromTheEnvironment)
{
    // The path need not exist: it is taken over as text. The expectations that follow also require
    // FromEnvironment() to read the variable anew on each call and not to keep its first value.
    setenv("HIDVARNOK_SMTP_CAFILE", "/some/ca.pem", 1);
    EXPECT_EQ(SmtpOptions::FromEnvironment().caFile, "/some/ca.pem");
    setenv("HIDVARNOK_SMTP_CAFILE", "", 1);
    EXPECT_EQ(SmtpOptions::FromEnvironment().caFile, "");
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run later.
    unsetenv("HIDVARNOK_SMTP_CAFILE");
    EXPECT_EQ(SmtpOptions::FromEnvironment().caFile, "");
}

} // namespace
