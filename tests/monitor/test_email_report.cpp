// SPDX-License-Identifier: GPL-3.0-or-later
// CEmailReport without a real mail server: the Seariate / Alarm decision, the
// report texts, the validation messages and their order, the counters, the
// worker thread and what happens when a report falls due while one is running.
#include "MailTestKit.h"
#include "EmailReport.h"
#include "EmailTexts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A loopback server for one connection: silent (accepts and never answers), or
// one that answers every command of a report with success and keeps the message.
class CannedServer
{
public:
    // The socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns; the system holds the connection until Serve accepts it. The call also
    // sets m_port, from which Address is built.
    explicit CannedServer(bool answers)
        : m_answers(answers)
    {
        m_listen = mailtest::ListenOnLoopback(m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: the flag ends the waits in Serve and ReadLine within about 100 ms, the
    // join makes sure the thread no longer uses the listening socket, and only then is that
    // closed.
    ~CannedServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Waits for the connection to end before it hands out the message. Serve stores the text
    // before it fulfils the promise, so a caller that saw the promise kept reads the finished
    // text.
    std::string Data()
    {
        m_done.wait_for(5s);
        return m_data;
    }

private:
    // Cuts one line off the buffer, without its CR LF, and leaves the rest for the next call. A
    // command that arrives in pieces, or two that arrive together, are both read correctly. False
    // means the client has gone or the server is to stop.
    bool ReadLine(int fd, std::string& buffer, std::string& line)
    {
        for (;;) {
            const auto nl = buffer.find("\r\n");
            if (nl != std::string::npos) {
                line = buffer.substr(0, nl);
                buffer.erase(0, nl + 2);
                return true;
            }
            // A plain recv could block for as long as the client stays silent; polling in steps of
            // 100 ms lets the loop look at the stop flag.
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                if (m_stop)
                    return false;
                continue;
            }
            char buf[4096];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            buffer.append(buf, static_cast<std::size_t>(n));
        }
    }
    // MSG_NOSIGNAL turns writing to a client that has already closed into an error result. Without
    // it SIGPIPE would end the whole test program.
    void Say(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    // Runs on the server's thread and handles a single connection. It waits for the client, plays
    // the mail dialogue or stays silent, then stores the message and fulfils the promise that Data
    // waits on.
    void Serve()
    {
        int fd = -1;
        while (!m_stop && fd < 0) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 100) > 0)
                fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        }
        // Stopped before any client came: there is no message and the promise stays unfulfilled.
        if (fd < 0)
            return;
        const int one = 1;
        // Sends each short reply at once instead of holding it back to join it with the next.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string buffer, line, data;
        if (m_answers) {
            Say(fd, "220 canned\r\n");
            // The login lines must match exactly; a client that sends another name or password
            // gets the 500 at the end. The server answers each line by itself and does not check
            // the order of the commands.
            while (ReadLine(fd, buffer, line)) {
                if (line.rfind("EHLO", 0) == 0 || line.rfind("MAIL", 0) == 0 || line.rfind("RCPT", 0) == 0)
                    Say(fd, "250 ok\r\n");
                else if (line == "AUTH LOGIN" || line == "cmVwb3J0ZXI=")
                    Say(fd, "334 go on\r\n");
                else if (line == "czNjcmV0IQ==")
                    Say(fd, "235 welcome\r\n");
                else if (line == "DATA") {
                    Say(fd, "354 go ahead\r\n");
                    // A line holding a single dot ends the message. The dot itself is not kept,
                    // and each kept line gets back the CR LF that ReadLine removed.
                    while (ReadLine(fd, buffer, line) && line != ".")
                        data += line + "\r\n";
                    Say(fd, "250 queued\r\n");
                } else if (line == "QUIT") {
                    Say(fd, "221 bye\r\n");
                    break;
                } else {
                    Say(fd, "500 unexpected\r\n");
                }
            }
        } else {
            // Reads and drops what arrives. The connection stays open but the client never gets a
            // greeting, so its own time-out or its destruction has to end the wait.
            while (ReadLine(fd, buffer, line)) {
            }
        }
        // Must come before the promise is fulfilled: that step is what makes the text visible to
        // the thread waiting in Data.
        m_data = data;
        m_promise.set_value();
        close(fd);
    }

    bool m_answers;
    // Set by the destructor on the test's thread and read on the server's, hence atomic.
    std::atomic<bool> m_stop{false};
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::string m_data;
    std::promise<void> m_promise;
    // Has to stay below m_promise: members are initialised in the order they are declared, and
    // this one takes its future from it.
    std::shared_future<void> m_done = m_promise.get_future().share();
    std::thread m_thread;
};

// "dddd-dd-dd dd:dd:dd"
bool IsTimeStamp(const std::string& s)
{
    // A d stands for any digit, all other characters for themselves. Only the shape is tested, so
    // a month 99 would pass.
    static const std::string kPattern = "dddd-dd-dd dd:dd:dd";
    if (s.size() != kPattern.size())
        return false;
    // The cast is needed because isdigit is undefined for negative values, which a plain char can
    // hold.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (kPattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kPattern[i])
            return false;
    return true;
}

// The message holds `before`, a time stamp, then `after`.
bool HasStampedLine(const std::string& data, const std::string& before, const std::string& after)
{
    // Looks at the first place where the leading text occurs; later ones are not tried. The
    // position is checked before it is used, and the comparison of the following text runs only
    // once 19 characters of stamp are known to be there, so it cannot start beyond the end.
    const auto at = data.find(before);
    return at != std::string::npos && IsTimeStamp(data.substr(at + before.size(), 19)) &&
           data.compare(at + before.size() + 19, after.size(), after) == 0;
}

// Settings with every field filled that a report is checked for; the password is not among them
// and goes in through Apply. The default address is a loopback port where nobody listens, so a
// report that gets as far as connecting fails at once.
EmailSettings Filled(const std::string& smtp = "127.0.0.1:1")
{
    EmailSettings s;
    s.smtp = smtp;
    s.email = "hid@example.com";
    s.userName = "reporter";
    s.reciveEmail = "to@example.com";
    s.subjectPrefix = "HidVarnok";
    s.interval = 1;
    s.sending = true;
    s.periodic = true;
    s.upper = 50;
    s.lower = 0;
    s.plainLogin = true;   // the canned server has no TLS
    return s;
}

// The same settings in Alarm mode, where the band decides whether a report is due.
EmailSettings AlarmBand(double lower, double upper)
{
    EmailSettings s = Filled();
    s.periodic = false;
    s.lower = lower;
    s.upper = upper;
    return s;
}

// Short enough that a test against the silent server ends soon; the tests about cutting a report
// short pass a long time instead.
SmtpOptions Quick(std::chrono::milliseconds timeout = 2s)
{
    SmtpOptions o;
    o.timeout = timeout;
    return o;
}

// Both limits belong to the band: with 0 to 50, exactly 50.00 raises nothing and 50.01 does. That
// is why a band from -10 to -10 still has one quiet value.
TEST(EmailReportDecision, AlarmBandAtAndBeyondItsLimits)
{
    CEmailReport report;
    report.Init(AlarmBand(0, 50));
    EXPECT_FALSE(report.IsDue(50.00));
    EXPECT_FALSE(report.IsDue(0.00));
    EXPECT_FALSE(report.IsDue(25.0));
    EXPECT_TRUE(report.IsDue(50.01));
    EXPECT_TRUE(report.IsDue(-0.01));
    EXPECT_TRUE(report.IsDue(1e9));
    EXPECT_TRUE(report.IsDue(-1e9));
    report.Init(AlarmBand(-10, -10));   // a band of one value
    EXPECT_FALSE(report.IsDue(-10));
    EXPECT_TRUE(report.IsDue(-9.99));
    EXPECT_TRUE(report.IsDue(-10.01));
}

// In this mode the band plays no part; 25, inside 0 to 50, is as due as 1000.
TEST(EmailReportDecision, SeariateIsAlwaysDue)
{
    CEmailReport report;
    report.Init(Filled());
    for (double t : {-100.0, 0.0, 25.0, 50.0, 50.01, 1000.0})
        EXPECT_TRUE(report.IsDue(t)) << t;
}

// A report that is not due leaves the counters alone in both calls, the waiting one and the one
// that starts a worker. The attempts shown therefore count only reports that should have gone out.
TEST(EmailReportDecision, InsideTheBandNothingIsCounted)
{
    CEmailReport report;
    report.Init(AlarmBand(0, 50));
    std::string error;
    EXPECT_FALSE(report.TimerSend(error, 50.0, false));
    EXPECT_FALSE(report.TimerSend(error, 0.0, false));
    EXPECT_EQ(report.Attempts(), 0);
    EXPECT_EQ(report.CounterText(), "0/0");
    EXPECT_EQ(report.StartTimerSend(20.0, false, nullptr).outcome, EmailOutcome::NotDue);
    EXPECT_EQ(report.Attempts(), 0);
}

TEST(EmailReportDecision, NoReadingNoReportNothingCounted)
{
    // While the thermometer is lost the caller has no temperature to give.
    CEmailReport report;
    report.Init(Filled());
    // With the password given and every field filled, the missing temperature is the one thing
    // left that can hold the report back.
    report.Apply(Filled(), "s3cret!");
    // The call has to empty this text; an old message left in place would look like a new failure.
    std::string error = "untouched";
    EXPECT_FALSE(report.TimerSend(error, std::nullopt, true));
    EXPECT_EQ(error, "");
    EXPECT_EQ(report.StartTimerSend(std::nullopt, true, nullptr).outcome, EmailOutcome::NoReading);
    report.Init(AlarmBand(10, 50));   // a band that excludes 0 raises no alarm either
    EXPECT_EQ(report.StartTimerSend(std::nullopt, false, nullptr).outcome, EmailOutcome::NoReading);
    EXPECT_EQ(report.CounterText(), "0/0");
}

// Several thermometers in one report (the service's --all).
TEST(EmailReportFleet, SeariateListsEveryThermometerAlarmNamesThoseOutsideTheBand)
{
    // One reading for each way of being listed: two temperatures that the bands below separate, a
    // lost thermometer, and a name with characters that mean something in HTML.
    const std::vector<CEmailReport::ThermometerReading> readings = {
        {"Freezer A", -12.0}, {"Freezer B", -20.0}, {"1-1.4", std::nullopt}, {"Rack <2>", 30.5}};
    // With the band -25 to -15, Freezer A at -12 and the rack at 30.5 are outside and Freezer B at
    // -20 is inside. The lost one has no temperature to compare, so the alarm leaves it out while
    // the periodic list says "lost". Names are escaped in the lines, which are HTML, but not in
    // the subject, which is plain text.
    const struct {
        const char* name;
        EmailSettings settings;
        const char* subject;
        const char* lines;
    } cases[] = {
        {"Seariate", Filled(), ":Temp",
         "<br>\r\nFreezer A:Temp=-12.00<br>\r\nFreezer B:Temp=-20.00<br>\r\n1-1.4:lost<br>\r\nRack &lt;2&gt;:Temp=30.50"},
        {"AlarmTwoOutside", AlarmBand(-25, -15), "Alarm:Freezer A, Rack <2>",
         "<br>\r\nFreezer A:TEMP=-12.00<br>\r\nRack &lt;2&gt;:TEMP=30.50"},
        {"AlarmNoneOutside", AlarmBand(-30, 40), "Alarm:", ""},
    };
    for (const auto& c : cases) {
        const auto [subject, lines] = hidvarnok::email::FleetReportTexts(readings, c.settings);
        EXPECT_EQ(subject, c.subject) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }

    CEmailReport report;
    report.Init(AlarmBand(-30, 40));
    // The band -30 to 40 holds every temperature in the list, so there is nothing to send.
    EXPECT_EQ(report.StartFleetSend(readings, nullptr).outcome, EmailOutcome::NotDue);
    report.Init(Filled());
    // Periodic mode is always due, yet a list in which every thermometer is lost has nothing to
    // report.
    EXPECT_EQ(report.StartFleetSend({{"1-1.4", std::nullopt}}, nullptr).outcome, EmailOutcome::NoReading);
    EXPECT_EQ(report.CounterText(), "0/0");
}

// Alarm mode: each thermometer against its own band where it has one; the
// page's band for the others.
TEST(EmailReportTexts, AlarmModeTakesEachThermometersOwnBand)
{
    // The flag after the temperature says whether the two limits that follow count. The fridge at
    // 9 is above its own 8. The freezer at -18 is below its -15 and has no lower limit, though the
    // page's 15 to 30 would have raised an alarm. The room falls back to the page, and 30.5 is
    // above 30.
    const std::vector<EmailReading> readings{{"Fridge", 9.0, true, 2.0, 8.0},
                                             {"Freezer", -18.0, true, std::nullopt, -15.0},
                                             {"Room", 30.5, false, std::nullopt, std::nullopt}};
    const auto [subject, lines] = hidvarnok::email::FleetReportTexts(readings, AlarmBand(15, 30));
    EXPECT_EQ(subject, "Alarm:Fridge, Room");  // the freezer is inside its own band
    EXPECT_EQ(lines, "<br>\r\nFridge:TEMP=9.00<br>\r\nRoom:TEMP=30.50");
    // A single report's band line names the band it was compared with.
    using hidvarnok::email::BandLine;
    // A side without a limit is worded as "up to" instead of being shown with a number. The unit
    // is only written beside the limits; they are not converted to it.
    EXPECT_EQ(BandLine(readings[0], AlarmBand(15, 30), "C"), "Unit C, alarm band 2.00 to 8.00 C");
    EXPECT_EQ(BandLine(readings[1], AlarmBand(15, 30), "F"), "Unit F, alarm band up to -15.00 F");
    EXPECT_EQ(BandLine(readings[2], AlarmBand(15, 30), "C"), "Unit C, alarm band 15.00 to 30.00 C");
}

// The same with one thermometer followed: its single report is due by its
// own band, not by the page's; without a band of its own, by the page's.
TEST(EmailReportDecision, OneThermometerIsComparedWithItsOwnBand)
{
    // The page's band is 0 to 50 throughout. The fourth row carries the limits 2 and 8 with the
    // flag off: 40 is outside those but inside the page's, so nothing is due; the last row's 60.5
    // is outside both.
    const struct {
        const char* name;
        EmailReading reading;
        bool due;
    } cases[] = {
        {"OutsideItsOwnInsideThePages", {"Fridge", 9.0, true, 2.0, 8.0}, true},
        {"InsideItsOwnOutsideThePages", {"Rack", 52.0, true, 35.0, 55.0}, false},
        {"NoLowerLimitOfItsOwn", {"Freezer", -40.0, true, std::nullopt, -15.0}, false},
        {"WithoutABandOfItsOwn", {"Room", 40.0, false, 2.0, 8.0}, false},
        {"WithoutABandOfItsOwnOutsideThePages", {"Room", 60.5, false, 2.0, 8.0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEmailReport report;
        report.Init(AlarmBand(0, 50));
        // Due: it starts (and fails at once: no password).
        const EmailResult begun = report.StartDueSend({c.reading}, false, nullptr);
        EXPECT_EQ(begun.outcome, c.due ? EmailOutcome::Started : EmailOutcome::NotDue);
        // The failure is found on the worker, so the test waits for that to finish before it reads
        // the counter.
        report.WaitIdle();
        EXPECT_EQ(report.Attempts(), c.due ? 1 : 0);
    }
}

// The alarm text ends in a blank and BodyText adds another before the time, which is why two stand
// there. HasStampedLine has to be given both when it looks for an alarm's body.
TEST(EmailReportTexts, ReportSubjectAndBody)
{
    EXPECT_EQ(hidvarnok::email::ReportText(23.5, true), ":Temp=23.50");
    EXPECT_EQ(hidvarnok::email::ReportText(23.5, false), "Alarm:TEMP=23.50 ");
    EXPECT_EQ(hidvarnok::email::ReportText(-0.01, false), "Alarm:TEMP=-0.01 ");
    EXPECT_EQ(hidvarnok::email::ReportText(50.005, true), ":Temp=50.01");
    EXPECT_EQ(hidvarnok::email::BodyText(":Temp=23.50", "2024-06-11 12:00:00"),
              "HIDVarnok :Temp=23.50 2024-06-11 12:00:00");
    EXPECT_EQ(hidvarnok::email::BodyText("Alarm:TEMP=23.50 ", "2024-06-11 12:00:00"),
              "HIDVarnok Alarm:TEMP=23.50  2024-06-11 12:00:00");
    EXPECT_TRUE(IsTimeStamp(hidvarnok::email::TimeStamp())) << hidvarnok::email::TimeStamp();
}

// The subject sets the prefix apart from the report; the body ends with the
// unit and the band; the plain text is the HTML body's text.
TEST(EmailReportTexts, SubjectBandAndPlainText)
{
    using namespace hidvarnok::email;
    // The report's leading colon is dropped and ": " set between prefix and report, and the alarm
    // text's closing blank goes. With an empty prefix there is no separator either, so the subject
    // starts with the report.
    const std::pair<std::pair<const char*, const char*>, const char*> subjects[] = {
        {{"HidVarnok", ":Temp=23.50"}, "HidVarnok: Temp=23.50"},
        {{"HidVarnok", "Alarm:TEMP=23.50 "}, "HidVarnok: Alarm:TEMP=23.50"},
        {{"", ":Temp=23.50"}, "Temp=23.50"},
        {{"Lab", "Alarm:Freezer A, Freezer C"}, "Lab: Alarm:Freezer A, Freezer C"},
    };
    for (const auto& [in, subject] : subjects)
        EXPECT_EQ(SubjectText(in.first, in.second), subject) << in.first << in.second;
    EmailSettings s;
    s.lower = -25;
    s.upper = -15;
    EXPECT_EQ(BandLine(s, "F"), "Unit F, alarm band -25.00 to -15.00 F");
    // The break tag goes while the CR LF after it stays, so the lines remain apart, and the
    // escaped characters become plain ones again.
    EXPECT_EQ(PlainText("HIDVarnok 2024<br>\r\nA &amp; B &lt;1&gt;:lost<br>\r\nUnit C"),
              "HIDVarnok 2024\r\nA & B <1>:lost\r\nUnit C");
}

// Empty parts at the start and in the middle are kept, but a separator at the very end adds none:
// "a@x,b@y," gives two parts. A text of a single character is a case of its own and never comes
// back as a normal part.
TEST(EmailReportTexts, SplitString)
{
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"a", {}},                       // one character, not the separator: empty
        {",", {","}},                    // the separator itself
        {"", {}},
        {"ab", {"ab"}},
        {"a@x,b@y", {"a@x", "b@y"}},
        {"a@x,b@y,", {"a@x", "b@y"}},
        {"a@x, b@y", {"a@x", " b@y"}},  // blanks kept here; the client drops them
        {"a@x,,b@y", {"a@x", "", "b@y"}},
        {",a@x", {"", "a@x"}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(hidvarnok::email::SplitString(text, ","), parts) << '"' << text << '"';
}

// Both separators may be mixed in one list, and one at the end adds no empty recipient.
TEST(EmailReportTexts, RecipientsSplitAtCommaAndSemicolon)
{
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"a@x.org; b@y.org", {"a@x.org", " b@y.org"}},   // the client drops the blank
        {"a@x.org;b@y.org,c@z.org", {"a@x.org", "b@y.org", "c@z.org"}},
        {"a@x.org;", {"a@x.org"}},
        {"a@x.org", {"a@x.org"}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(hidvarnok::email::SplitRecipients(text), parts) << '"' << text << '"';
}

// The results are compared as doubles, the type the limits have. A double holds every int exactly,
// so the two clamped values at the end are compared without rounding.
TEST(EmailReportTexts, WholeNumberOfTheLimitBoxes)
{
    EXPECT_EQ(hidvarnok::LeadingInt("30.75"), 30.0);
    EXPECT_EQ(hidvarnok::LeadingInt("  -12abc"), -12.0);
    EXPECT_EQ(hidvarnok::LeadingInt("+7"), 7.0);
    EXPECT_EQ(hidvarnok::LeadingInt(""), 0.0);
    EXPECT_EQ(hidvarnok::LeadingInt("abc"), 0.0);
    EXPECT_EQ(hidvarnok::LeadingInt("-"), 0.0);
    EXPECT_EQ(hidvarnok::LeadingInt("50.00"), 50.0);
    EXPECT_EQ(hidvarnok::LeadingInt("99999999999999"), 2147483647.0);
    EXPECT_EQ(hidvarnok::LeadingInt("-99999999999999"), -2147483648.0);
}

// Each step fills one more field and the earlier ones stay filled, so the next check in the row is
// the one that speaks. The order of the checks is thus fixed together with their messages. An
// attempt refused for a missing field still counts, from 0/1 to 0/5.
TEST(EmailReportValidation, MessagesInTheirOrderEachCounted)
{
    CEmailReport report;
    EmailSettings s;
    struct Step
    {
        std::function<void()> fill;
        const char* message;
    };
    std::string password;
    // The functions change s and password by reference, and the loop passes both to Apply after
    // each step. The first changes nothing, to start from empty settings.
    const Step steps[] = {
        {[] {}, CEmailReport::kNoServer},
        {[&] { s.smtp = "127.0.0.1:1"; }, CEmailReport::kNoAccount},
        {[&] { s.userName = "reporter"; }, CEmailReport::kNoPassword},
        {[&] { password = "s3cret!"; }, CEmailReport::kNoSender},
        {[&] { s.email = "hid@example.com"; }, CEmailReport::kNoRecipient},
    };
    int attempt = 0;
    for (const Step& step : steps) {
        step.fill();
        report.Apply(s, password);
        std::string error;
        EXPECT_FALSE(report.TimerSend(error, 23.5, true));
        EXPECT_EQ(error, step.message);
        ++attempt;
        EXPECT_EQ(report.CounterText(), "0/" + std::to_string(attempt));
    }
    // Fixes the wording itself, as the comparisons above only use the constants and would follow
    // any change to them.
    EXPECT_STREQ(CEmailReport::kNoServer, "请填写smtp服务器地址!");
    EXPECT_STREQ(CEmailReport::kNoAccount, "请填写帐号!");
    EXPECT_STREQ(CEmailReport::kNoPassword, "请填写密码");
    EXPECT_STREQ(CEmailReport::kNoSender, "请填写发送地址!");
    EXPECT_STREQ(CEmailReport::kNoRecipient, "请填写目地地址!");
    EXPECT_STREQ(CEmailReport::kConnectFailed, "连接服务器失败!");
    EXPECT_STREQ(CEmailReport::kLoginFailed, "用户名或密码失败!");
    EXPECT_STREQ(CEmailReport::kSendFailed, "邮件发送失败!");
}

// An attempt without a password is refused anew each time, with the same message and one more on
// the counter; nothing is remembered that would stop later attempts from being counted.
TEST(EmailReportCounters, NoPasswordSinceStartUpCountsEveryAttempt)
{
    CEmailReport report;
    report.Init(Filled());   // a configuration load: no password yet
    std::string error;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(report.TimerSend(error, 20.0, true));
        EXPECT_EQ(error, CEmailReport::kNoPassword);
        EXPECT_EQ(report.CounterText(), "0/" + std::to_string(i));
    }
}

// Apply takes settings while running and leaves the counters; Init stands for a load of the
// configuration and sets them to 0/0. Neither may lose the password: the failure after Init is the
// refused connection and not the missing password.
TEST(EmailReportCounters, InitResetsApplyKeepsAndThePasswordStays)
{
    CEmailReport report;
    report.Apply(Filled(), "s3cret!");
    std::string error;
    report.TimerSend(error, 20.0, true);   // connection refused: 0/1
    EXPECT_EQ(error, CEmailReport::kConnectFailed);
    report.Apply(Filled(), "s3cret!");
    EXPECT_EQ(report.CounterText(), "0/1");
    report.Init(Filled());
    EXPECT_EQ(report.CounterText(), "0/0");
    report.TimerSend(error, 20.0, true);
    EXPECT_EQ(error, CEmailReport::kConnectFailed) << "the password survives a configuration load";
    EXPECT_EQ(report.GetSettings().smtp, "127.0.0.1:1");
}

TEST(EmailReportDelivery, SentReportCountsAndCarriesItsTexts)
{
    // Declared before the report, so it is destroyed after it and the report never outlives its
    // server.
    CannedServer server(true);
    CEmailReport report;
    report.SetSmtpOptions(Quick());
    EmailSettings s = Filled(server.Address());
    s.periodic = false;   // Alarm decides; the Seariate button, checked now, picks the text
    report.Apply(s, "s3cret!");
    std::string error;
    // 60 is above the band's 50, so Alarm mode finds the report due, while the last argument picks
    // the periodic wording.
    EXPECT_TRUE(report.TimerSend(error, 60.0, true)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(report.CounterText(), "1/1");
    const std::string data = server.Data();
    EXPECT_NE(data.find("\r\nSubject:HidVarnok: Temp=60.00\r\n"), std::string::npos) << data;
    // The plain text first, then the HTML; each ends with the unit and the band.
    EXPECT_TRUE(HasStampedLine(data, "\r\n\r\nHIDVarnok :Temp=60.00 ", "\r\nUnit C, alarm band 0.00 to 50.00 C\r\n"))
        << data;
    // When the HTML part is missing, find gives npos and substr would throw. Taking the smaller
    // value makes it an empty string, and the check below fails with the message printed.
    const std::string html = data.substr(std::min(data.size(), data.find("Content-type:text/html")));
    EXPECT_TRUE(HasStampedLine(html, "\r\n\r\nHIDVarnok :Temp=60.00 ", "<br>\r\nUnit C, alarm band 0.00 to 50.00 C\r\n"))
        << data;
    EXPECT_NE(data.find("Content-type:multipart/alternative;Boundary=alternative-vrelto"), std::string::npos);
    // In a multipart/alternative message the last form a reader can show is the preferred one, so
    // the HTML has to come after the plain text.
    EXPECT_LT(data.find("Content-type:text/plain;Charset=utf-8"), data.find("Content-type:text/html;Charset=utf-8"));
}

// The mirror case: -0.01 is below the band's 0 and the alarm wording is chosen. The subject loses
// the closing blank of that text, but the body keeps it, hence the two blanks before the time.
TEST(EmailReportDelivery, AlarmReportText)
{
    CannedServer server(true);
    CEmailReport report;
    report.SetSmtpOptions(Quick());
    EmailSettings s = Filled(server.Address());
    s.periodic = false;
    report.Apply(s, "s3cret!");
    std::string error;
    EXPECT_TRUE(report.TimerSend(error, -0.01, false)) << error;
    const std::string data = server.Data();
    EXPECT_NE(data.find("\r\nSubject:HidVarnok: Alarm:TEMP=-0.01\r\n"), std::string::npos) << data;
    EXPECT_TRUE(HasStampedLine(data, "\r\nHIDVarnok Alarm:TEMP=-0.01  ", "\r\n")) << data;
}

TEST(EmailReportWorker, CompletionComesFromTheWorker)
{
    CannedServer server(true);
    CEmailReport report;
    report.SetSmtpOptions(Quick());
    report.Apply(Filled(server.Address()), "s3cret!");
    std::promise<EmailResult> done;
    std::thread::id worker;
    // Writes the thread's id before it fulfils the promise, so the test may read the id safely
    // once it has the result.
    const EmailResult started = report.StartTimerSend(21.0, true, [&](const EmailResult& r) {
        worker = std::this_thread::get_id();
        done.set_value(r);
    });
    EXPECT_EQ(started.outcome, EmailOutcome::Started);
    EXPECT_EQ(started.counterText, "0/1");   // the attempt counts at once
    auto future = done.get_future();
    // A limited wait makes a lost completion a failed test and not one that hangs.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const EmailResult r = future.get();
    EXPECT_EQ(r.outcome, EmailOutcome::Sent) << r.error;
    EXPECT_EQ(r.counterText, "1/1");
    EXPECT_NE(worker, std::this_thread::get_id());
    // The completion runs on the worker, which may still be finishing when the result arrives, so
    // IsRunning is asked only after this wait. It also keeps the worker from outliving the
    // promise, which is destroyed before the report.
    report.WaitIdle();
    EXPECT_FALSE(report.IsRunning());
}

// The silent server keeps the first report running while two more fall due. Each of those is
// refused with Busy's message and counted, 0/2 and then 0/3. The first report's result shows 0/3
// as well, because its counter text is made when it ends and not when it starts.
TEST(EmailReportWorker, ReportDueWhileOneRunsCountsAsFailedAttempt)
{
    CannedServer silent(false);
    CEmailReport report;
    // Has to outlast the two refused calls below, or the first report would no longer be running
    // when they are made.
    report.SetSmtpOptions(Quick(600ms));
    report.Apply(Filled(silent.Address()), "s3cret!");
    std::promise<EmailResult> done;
    ASSERT_EQ(report.StartTimerSend(21.0, true, [&](const EmailResult& r) { done.set_value(r); }).outcome,
              EmailOutcome::Started);

    const EmailResult busy = report.StartTimerSend(22.0, true, [](const EmailResult&) {
        ADD_FAILURE() << "a report that did not start has no completion";
    });
    EXPECT_EQ(busy.outcome, EmailOutcome::Busy);
    EXPECT_EQ(busy.error, CEmailReport::kStillSending);
    EXPECT_EQ(busy.counterText, "0/2");
    std::string error;
    EXPECT_FALSE(report.TimerSend(error, 23.0, true));   // the synchronous call waits its turn too
    EXPECT_EQ(error, CEmailReport::kStillSending);

    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const EmailResult first = future.get();
    EXPECT_EQ(first.outcome, EmailOutcome::Failed);
    EXPECT_EQ(first.error, CEmailReport::kConnectFailed);   // the time-out ended the greeting's wait
    EXPECT_EQ(first.counterText, "0/3");
    report.WaitIdle();
    EXPECT_EQ(report.CounterText(), "0/3");
}

// Whether the report ends before or after Init is left to chance, so only what holds either way is
// checked. A success added after the reset would show as 1 of 0, more successes than attempts.
TEST(EmailReportWorker, InitWhileRunningDoesNotCountTheOldReport)
{
    CannedServer server(true);
    CEmailReport report;
    report.SetSmtpOptions(Quick());
    report.Apply(Filled(server.Address()), "s3cret!");
    std::promise<EmailResult> done;
    report.StartTimerSend(21.0, true, [&](const EmailResult& r) { done.set_value(r); });
    report.Init(Filled(server.Address()));
    const EmailResult r = done.get_future().get();
    report.WaitIdle();
    EXPECT_LE(r.successes, r.attempts);
    EXPECT_LE(report.Successes(), report.Attempts());
}

TEST(EmailReportWorker, TimesOfTheLastSuccessAndFailure)
{
    CannedServer server(true);
    CEmailReport report;
    report.SetSmtpOptions(Quick());
    // 0 means that it has not happened yet.
    EXPECT_EQ(report.LastSuccessTime(), 0);
    EXPECT_EQ(report.LastFailureTime(), 0);
    std::string error;
    report.Apply(Filled(), "s3cret!");   // nobody listens on port 1
    // Taken before the attempt, so the stored time cannot be smaller. The times are whole seconds,
    // which is why equal values must pass here and in the last check.
    const std::time_t before = std::time(nullptr);
    EXPECT_FALSE(report.TimerSend(error, 20.0, true));
    EXPECT_GE(report.LastFailureTime(), before);
    EXPECT_EQ(report.LastSuccessTime(), 0);
    report.Apply(Filled(server.Address()), "s3cret!");
    EXPECT_TRUE(report.TimerSend(error, 20.0, true)) << error;
    EXPECT_GE(report.LastSuccessTime(), report.LastFailureTime());
}

// A test mail runs on a worker too, and only one at a time: the second StartTest returns false.
// Destroying the report ends the running one without calling its completion.
TEST(EmailReportWorker, DestructionCutsARunningTestShort)
{
    CannedServer silent(false);
    std::atomic<bool> called{false};
    {
        // The inner block sets the moment of destruction: the report goes at its end, while the
        // server and the flag it refers to are still there.
        CEmailReport report;
        // Far longer than the test should take, so the time-out cannot be what ends the
        // connection.
        report.SetSmtpOptions(Quick(60s));
        EXPECT_TRUE(report.StartTest(Filled(silent.Address()), "s3cret!", CEmailReport::kTestText,
                                     [&](const EmailResult&) { called = true; }));
        EXPECT_FALSE(report.StartTest(Filled(silent.Address()), "s3cret!", CEmailReport::kTestText, nullptr))
            << "one test at a time";
        // Gives the worker time to connect and wait for the greeting, so that the destructor meets
        // a wait in progress.
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(called);
}

// The same for a due report, with the time measured as well: the bound of 5 seconds lies well
// below the time-out of 60, so a destructor that waited for the time-out would fail the test.
TEST(EmailReportWorker, DestructionCutsARunningReportShort)
{
    CannedServer silent(false);
    std::atomic<bool> called{false};
    const auto start = std::chrono::steady_clock::now();
    {
        CEmailReport report;
        report.SetSmtpOptions(Quick(60s));
        report.Apply(Filled(silent.Address()), "s3cret!");
        report.StartTimerSend(21.0, true, [&](const EmailResult&) { called = true; });
        std::this_thread::sleep_for(100ms);
    }
    // Measured while the server still exists, so its own shutdown is not part of the time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(called);
}

} // namespace
