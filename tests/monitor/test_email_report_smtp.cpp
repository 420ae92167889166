// SPDX-License-Identifier: GPL-3.0-or-later
// CEmailReport end to end against aiosmtpd on loopback: a report delivered and
// parsed back, and bad input, each failing with its message, counted, and
// sending nothing it should not.
#include "EmailReport.h"
#include "MailTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

using mailtest::Certs;
using mailtest::CheckMessage;
using mailtest::SmtpServer;

EmailSettings For(const SmtpServer& server)
{
    EmailSettings s;
    s.smtp = server.Address();
    s.email = "hid@example.com";
    s.userName = SmtpServer::kUser;
    s.reciveEmail = "one@example.com, two@example.com";
    s.subjectPrefix = "HidVarnok";
    s.interval = 1;
    s.sending = true;
    s.periodic = true;
    s.upper = 50;
    s.lower = 0;
    s.plainLogin = true;   // the "plain" server has no TLS
    return s;
}

bool Logged(const std::vector<std::string>& events, const std::string& prefix)
{
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The body's last line: the unit and the alarm band.
const std::string kBandRegex = R"(<br>\r?\nUnit [CF], alarm band -?\d+\.\d\d to -?\d+\.\d\d [CF])";
const std::string kBodyRegex = std::string(R"(HIDVarnok :Temp=23\.50 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)") + kBandRegex;

TEST(EmailReportSmtp, PeriodicReportArrivesWellFormed)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    report.Apply(For(server), SmtpServer::kPassword);
    std::string error;
    EXPECT_TRUE(report.TimerSend(error, 23.5, true)) << error;
    EXPECT_EQ(report.CounterText(), "1/1");
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(CheckMessage(messages[0], {"--from", "hid@example.com", "--from-name", SmtpServer::kUser, "--to",
                                         "one@example.com,two@example.com", "--subject", "HidVarnok: Temp=23.50",
                                         "--body-regex", kBodyRegex, "--text-type", "text/html", "--plain-regex",
                                         R"(HIDVarnok :Temp=23\.50 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r?\n)"
                                         R"(Unit C, alarm band 0\.00 to 50\.00 C)"}),
              "");
}

TEST(EmailReportSmtp, FleetAlarmNamesTheThermometersOutsideTheBand)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    EmailSettings s = For(server);
    s.periodic = false;
    s.lower = -25;
    s.upper = -15;
    report.Apply(s, SmtpServer::kPassword);
    std::promise<EmailResult> done;
    const EmailResult started = report.StartFleetSend(
        {{"Freezer A", -12.0}, {"Freezer B", -20.0}, {"Freezer C", -30.25}},
        [&done](const EmailResult& r) { done.set_value(r); });
    ASSERT_EQ(started.outcome, EmailOutcome::Started);
    const EmailResult result = done.get_future().get();
    EXPECT_EQ(result.outcome, EmailOutcome::Sent) << result.error << " " << result.detail;
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(CheckMessage(messages[0],
                           {"--from", "hid@example.com", "--from-name", SmtpServer::kUser, "--to",
                            "one@example.com,two@example.com", "--subject", "HidVarnok: Alarm:Freezer A, Freezer C",
                            "--body-regex",
                            std::string(R"(HIDVarnok \d{4}-\d\d-\d\d \d\d:\d\d:\d\d<br>\r?\nFreezer A:TEMP=-12\.00<br>\r?\n)"
                            R"(Freezer C:TEMP=-30\.25)") + kBandRegex,
                            "--text-type", "text/html"}),
              "");
}

TEST(EmailReportSmtp, StartTlsReportTrustsTheCaFileOfTheEnvironment)
{
    const Certs& certs = Certs::Get();
    SmtpServer server("starttls", certs.serverCert, certs.serverKey);
    ASSERT_TRUE(server.Running());
    setenv("HIDVARNOK_SMTP_CAFILE", certs.caFile.c_str(), 1);
    CEmailReport report;   // takes its SMTP options from the environment
    unsetenv("HIDVARNOK_SMTP_CAFILE");
    EmailSettings s = For(server);
    s.smtp = "localhost:" + std::to_string(server.Port());
    report.Apply(s, SmtpServer::kPassword);
    std::string error;
    EXPECT_TRUE(report.TimerSend(error, 23.5, true)) << error;
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_NE(server.Envelope(1).find("\"tls\": true"), std::string::npos);
}

TEST(EmailReportSmtp, AlarmOnlyBeyondTheBand)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    EmailSettings s = For(server);
    s.periodic = false;
    report.Apply(s, SmtpServer::kPassword);
    std::string error;
    EXPECT_FALSE(report.TimerSend(error, 50.00, false));
    EXPECT_FALSE(report.TimerSend(error, 0.00, false));
    EXPECT_EQ(report.CounterText(), "0/0");
    EXPECT_TRUE(report.TimerSend(error, 50.01, false)) << error;
    EXPECT_TRUE(report.TimerSend(error, -0.01, false)) << error;
    EXPECT_EQ(report.CounterText(), "2/2");
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(CheckMessage(messages[0], {"--from", "hid@example.com", "--to", "one@example.com,two@example.com",
                                         "--subject", "HidVarnok: Alarm:TEMP=50.01", "--body-regex",
                                         std::string(R"(HIDVarnok Alarm:TEMP=50\.01  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)") + kBandRegex}),
              "");
}

// Both separators of a mail program, with blanks: each address gets its RCPT.
TEST(EmailReportSmtp, RecipientsSeparatedByCommaOrSemicolon)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    EmailSettings s = For(server);
    s.reciveEmail = "a@x.org; b@y.org,c@z.org ;";
    report.Apply(s, SmtpServer::kPassword);
    const EmailResult result = report.RunTimerSend(23.5, true);
    EXPECT_EQ(result.outcome, EmailOutcome::Sent) << result.Reason();
    EXPECT_NE(server.Envelope(1).find("\"rcpt_tos\": [\"a@x.org\", \"b@y.org\", \"c@z.org\"]"), std::string::npos)
        << server.Envelope(1);
    EXPECT_NE(report.LastSuccessTime(), 0);
    EXPECT_EQ(report.LastFailureTime(), 0);
}

// "Send without login": a relay that offers no AUTH takes the report, with or
// without a user name (then only the sender's display name) and no password;
// a server that wants a login refuses the mail, and no AUTH went out.
struct NoLoginCase
{
    const char* name;
    const char* mode;
    const char* userName;
    bool sent;
};

void PrintTo(const NoLoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmailReportNoLogin : public ::testing::TestWithParam<NoLoginCase>
{
};

TEST_P(EmailReportNoLogin, SendsNoAuth)
{
    const NoLoginCase& c = GetParam();
    SmtpServer server(c.mode);
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    EmailSettings s = For(server);
    s.noLogin = true;
    s.plainLogin = false;   // nothing to protect: no credential goes out
    s.userName = c.userName;
    report.Apply(s, "");
    const EmailResult result = report.RunTimerSend(23.5, true);
    EXPECT_EQ(result.outcome == EmailOutcome::Sent, c.sent) << result.Reason();
    const auto events = server.EventsAfter(c.sent ? 6 : 2);
    EXPECT_FALSE(Logged(events, "AUTH"));
    if (!c.sent) {
        EXPECT_EQ(result.error, CEmailReport::kSendFailed);
        EXPECT_NE(result.detail.find("530"), std::string::npos) << result.detail;
        EXPECT_TRUE(server.Messages().empty());
        return;
    }
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_NE(server.Envelope(1).find("\"login\": null"), std::string::npos) << server.Envelope(1);
    std::vector<std::string> check = {"--from", "hid@example.com", "--to", "one@example.com,two@example.com",
                                      "--subject", "HidVarnok: Temp=23.50", "--body-regex", kBodyRegex};
    if (*c.userName)
        check.insert(check.end(), {"--from-name", c.userName});
    EXPECT_EQ(CheckMessage(server.Messages()[0], check), "");
}

INSTANTIATE_TEST_SUITE_P(
    Aiosmtpd, EmailReportNoLogin,
    ::testing::Values(NoLoginCase{"RelayNoUserName", "relay", "", true},
                      NoLoginCase{"RelayUserNameAsDisplayName", "relay", "Lab monitor", true},
                      NoLoginCase{"ServerThatWantsALogin", "plain", "", false}),
    [](const ::testing::TestParamInfo<NoLoginCase>& param) { return std::string(param.param.name); });

// The page's Test: one message with the settings given, not counted, not
// entered as a report's success or failure; the reason when it fails.
TEST(EmailReportSmtp, TestSendsOneMessageOutsideTheCounters)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CEmailReport report;   // nothing applied: the test brings its own settings
    const auto test = [&](const EmailSettings& settings, const std::string& password) {
        std::promise<EmailResult> done;
        EXPECT_TRUE(report.StartTest(settings, password, CEmailReport::kTestText,
                                     [&](const EmailResult& r) { done.set_value(r); }));
        return done.get_future().get();
    };
    const EmailResult sent = test(For(server), SmtpServer::kPassword);
    EXPECT_EQ(sent.outcome, EmailOutcome::Sent) << sent.Reason();
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(CheckMessage(server.Messages()[0], {"--from", "hid@example.com", "--to", "one@example.com,two@example.com",
                                                  "--subject", "HidVarnok: Test", "--body-regex",
                                                  std::string(R"(HIDVarnok :Test \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)") + kBandRegex}),
              "");

    EmailSettings noTls = For(server);
    noTls.plainLogin = false;
    const EmailResult failed = test(noTls, SmtpServer::kPassword);
    EXPECT_EQ(failed.outcome, EmailOutcome::Failed);
    EXPECT_EQ(failed.error, CEmailReport::kLoginNotSent);
    EXPECT_NE(failed.detail.find("m_smtpPlainLogin=1"), std::string::npos) << failed.detail;
    EXPECT_EQ(server.Messages().size(), 1u);

    EXPECT_EQ(report.CounterText(), "0/0");
    EXPECT_EQ(report.LastSuccessTime(), 0);
    EXPECT_EQ(report.LastFailureTime(), 0);
}

struct BadInput
{
    const char* name;
    std::function<void(EmailSettings&, std::string& password)> spoil;
    const char* message;
    int reaches;   // 0: no connection at all; 1: connects only; 2: logs in too
    const char* reason;   // a piece of the detail: the step and why
};

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

class EmailReportBadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(EmailReportBadInput, FailsWithItsMessageAndSendsNothing)
{
    const BadInput& c = GetParam();
    const Certs& certs = Certs::Get();
    // A STARTTLS server whose certificate comes from a CA the client does not know.
    const bool rogue = std::string(c.name) == "CertificateDoesNotVerify";
    SmtpServer server(rogue ? "starttls" : "plain", certs.rogueCert, certs.rogueKey);
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    SmtpOptions options;
    options.caFile = certs.caFile;
    options.timeout = std::chrono::seconds(10);
    report.SetSmtpOptions(options);
    EmailSettings s = For(server);
    std::string password = SmtpServer::kPassword;
    c.spoil(s, password);
    report.Apply(s, password);

    const EmailResult result = report.RunTimerSend(23.5, true);
    EXPECT_EQ(result.outcome, EmailOutcome::Failed);
    EXPECT_EQ(result.error, c.message);
    EXPECT_NE(result.detail.find(c.reason), std::string::npos) << result.detail;
    EXPECT_EQ(result.Reason(), std::string(c.message) + ": " + result.detail);
    EXPECT_EQ(result.detail.find(password), std::string::npos) << result.detail;
    EXPECT_EQ(result.detail.find(SmtpServer::kPassword), std::string::npos) << result.detail;
    EXPECT_EQ(report.LastSuccessTime(), 0);
    EXPECT_NE(report.LastFailureTime(), 0);
    EXPECT_EQ(result.counterText, "0/1");
    EXPECT_EQ(report.CounterText(), "0/1");
    std::cout << "  " << c.name << ": " << result.detail << "\n";
    EXPECT_TRUE(server.Messages().empty());
    const auto events = server.Events();
    EXPECT_EQ(Logged(events, "CONNECT"), c.reaches >= 1);
    EXPECT_EQ(Logged(events, "AUTH LOGIN ok"), c.reaches >= 2);
    EXPECT_FALSE(Logged(events, "MAIL"));
    EXPECT_FALSE(Logged(events, "RCPT"));
}

INSTANTIATE_TEST_SUITE_P(
    Aiosmtpd, EmailReportBadInput,
    ::testing::Values(
        // A name the resolver refuses without asking a DNS server (an empty label):
        // the tests send nothing beyond loopback.
        BadInput{"UnknownHost", [](EmailSettings& s, std::string&) { s.smtp = "no-such-host..invalid:25"; },
                 CEmailReport::kConnectFailed, 0, "resolve no-such-host..invalid: "},
        BadInput{"NobodyListensOnThePort",
                 [](EmailSettings& s, std::string&) {
                     std::uint16_t port = 0;
                     close(mailtest::ListenOnLoopback(port));   // a port free a moment ago
                     s.smtp = "127.0.0.1:" + std::to_string(port);
                 },
                 CEmailReport::kConnectFailed, 0, "Connection refused"},
        BadInput{"PortOutOfRange", [](EmailSettings& s, std::string&) { s.smtp = "127.0.0.1:70000"; },
                 CEmailReport::kConnectFailed, 0, "port from 1 to 65535"},
        BadInput{"PortZero", [](EmailSettings& s, std::string&) { s.smtp = "127.0.0.1:0"; },
                 CEmailReport::kConnectFailed, 0, "port from 1 to 65535"},
        BadInput{"LineBreakInServer", [](EmailSettings& s, std::string&) { s.smtp += "\r\nQUIT"; },
                 CEmailReport::kConnectFailed, 0, "the SMTP field"},
        BadInput{"LineBreakInSubjectPrefix",
                 [](EmailSettings& s, std::string&) { s.subjectPrefix = "Hid\r\nBcc: spy@example.com\r\n"; },
                 CEmailReport::kSendFailed, 0, "a line break"},
        BadInput{"LineBreakInRecipient",
                 [](EmailSettings& s, std::string&) { s.reciveEmail = "one@example.com\r\nRCPT TO:<spy@example.com>"; },
                 CEmailReport::kSendFailed, 0, "a line break"},
        BadInput{"LineBreakInSender", [](EmailSettings& s, std::string&) { s.email = "hid@example.com\n"; },
                 CEmailReport::kSendFailed, 0, "a line break"},
        BadInput{"LineBreakInUserName", [](EmailSettings& s, std::string&) { s.userName = "reporter\r\n"; },
                 CEmailReport::kLoginFailed, 0, "a line break"},
        BadInput{"WrongPassword", [](EmailSettings&, std::string& p) { p = "wrong"; }, CEmailReport::kLoginFailed,
                 1, "AUTH LOGIN password: server replied '535"},
        // No TLS and login in clear not allowed: no AUTH goes out, and the reason
        // names the way out.
        BadInput{"LoginWithoutTlsNotAllowed", [](EmailSettings& s, std::string&) { s.plainLogin = false; },
                 CEmailReport::kLoginNotSent, 1,
                 "no TLS protects the connection (the server offered no STARTTLS); to send it anyway, tick "
                 "\"Allow login without TLS\" on the e-mail page (m_smtpPlainLogin=1 in Config.ini)"},
        BadInput{"CertificateDoesNotVerify",
                 [](EmailSettings& s, std::string&) { s.smtp = "localhost:" + s.smtp.substr(s.smtp.find(':') + 1); },
                 CEmailReport::kConnectFailed, 1, "certificate not trusted"},
        BadInput{"OneCharacterRecipientList", [](EmailSettings& s, std::string&) { s.reciveEmail = "x"; },
                 CEmailReport::kSendFailed, 2, "send mail: no recipient"}),
    [](const ::testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

} // namespace

// A lost thermometer in Alarm mode: one report once the loss has lasted one
// interval, none more during that loss, one again after a new loss.
TEST(EmailReportSmtp, LostThermometerAlarmsOncePerLoss)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    CEmailReport report;
    EmailSettings settings = For(server);
    settings.periodic = false;
    settings.interval = 2;
    report.Apply(settings, SmtpServer::kPassword);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    report.SetClock([&now] { return now; });
    using std::chrono::minutes;

    report.NoteThermometerLost();
    now += minutes(1);
    EXPECT_EQ(report.RunTimerSend(std::nullopt, false).outcome, EmailOutcome::NoReading);  // not yet one interval
    now += minutes(1);
    EXPECT_EQ(report.RunTimerSend(std::nullopt, false).outcome, EmailOutcome::Sent);
    now += minutes(2);
    report.NoteThermometerLost();  // still the same loss
    EXPECT_EQ(report.RunTimerSend(std::nullopt, false).outcome, EmailOutcome::NoReading);
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(CheckMessage(server.Messages()[0],
                           {"--from", "hid@example.com", "--to", "one@example.com,two@example.com", "--subject",
                            "HidVarnok: Alarm:Thermometer lost", "--body-regex",
                            std::string(R"(HIDVarnok Alarm:Thermometer lost \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)") + kBandRegex}),
              "");

    report.NoteReading();  // it answered again
    EXPECT_EQ(report.RunTimerSend(std::nullopt, false).outcome, EmailOutcome::NoReading);
    report.NoteThermometerLost();
    now += minutes(2);
    EXPECT_EQ(report.RunTimerSend(std::nullopt, false).outcome, EmailOutcome::Sent);
    EXPECT_EQ(report.CounterText(), "2/2");

    // Seariate mode sends no loss alarm.
    settings.periodic = true;
    report.Apply(settings, SmtpServer::kPassword);
    report.NoteReading();
    report.NoteThermometerLost();
    now += minutes(10);
    EXPECT_EQ(report.RunTimerSend(std::nullopt, true).outcome, EmailOutcome::NoReading);
    EXPECT_EQ(server.Messages().size(), 2u);
}
