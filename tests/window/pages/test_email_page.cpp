// SPDX-License-Identifier: GPL-3.0-or-later
// The "Email" page, offscreen: its controls, Init and the interval list, Apply
// and the e-mail timer, the Seariate / Alarm decision, the validation messages
// and the counters, reports against aiosmtpd delivered off the window's thread,
// a silent server, the last failure under the counter, the Test button, login
// without TLS, and the page inside the window on simulated thermometers.
#include "DialogUnits.h"
#include "EmailOutput.h"
#include "EmailPage.h"
#include "window_fixture.h"
#include "MailTestKit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace hidvarnok::test;
using mailtest::CheckMessage;
using mailtest::SmtpServer;

namespace {

// The body's last line: the unit and the alarm band.
const std::string kBandRegex = R"(<br>\r?\nUnit [CF], alarm band -?\d+\.\d\d to -?\d+\.\d\d [CF])";

// A loopback socket that listens but never accepts: a client's connection
// completes in the kernel and then waits for a greeting that never comes.
class SilentServer
{
public:
    SilentServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 4) == 0
            && getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool Listening() const { return m_port > 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback address where nothing listens: a port just given up.
std::string ClosedAddress()
{
    const SilentServer gone;
    return gone.Address();
}

SmtpOptions Timeout(std::chrono::milliseconds limit)
{
    SmtpOptions options;
    options.timeout = limit;
    return options;
}

// Settings as a configuration load hands them over.
EmailSettings Stored(const std::string& smtp)
{
    EmailSettings s;
    s.smtp = smtp;
    s.email = "hid@example.com";
    s.userName = SmtpServer::kUser;
    s.reciveEmail = "one@example.com,two@example.com";
    s.subjectPrefix = "HidVarnok";
    s.interval = 1;
    s.sending = false;
    s.periodic = true;
    s.upper = 50;
    s.lower = 0;
    return s;
}

void ExpectSameSettings(const EmailSettings& got, const EmailSettings& want)
{
    EXPECT_EQ(got.smtp, want.smtp);
    EXPECT_EQ(got.email, want.email);
    EXPECT_EQ(got.userName, want.userName);
    EXPECT_EQ(got.reciveEmail, want.reciveEmail);
    EXPECT_EQ(got.subjectPrefix, want.subjectPrefix);
    EXPECT_EQ(got.interval, want.interval);
    EXPECT_EQ(got.sending, want.sending);
    EXPECT_EQ(got.periodic, want.periodic);
    EXPECT_DOUBLE_EQ(got.upper, want.upper);
    EXPECT_DOUBLE_EQ(got.lower, want.lower);
}

// What the page announced at the end of one report attempt.
struct Attempt
{
    bool sent;
    QString error;
    bool onPageThread;
};

// Drives one page through its controls, as the user does, and records the
// end of every report attempt.
class PageDriver
{
public:
    void Watch(CEmailPage* page)
    {
        m_page = page;
        QObject::connect(page, &CEmailPage::reportDone, page, [this](bool sent, const QString& error) {
            attempts.push_back({sent, error, QThread::currentThread() == m_page->thread()});
        });
        QObject::connect(page, &CEmailPage::testDone, page, [this](bool sent, const QString& reason) {
            tests.push_back({sent, reason, QThread::currentThread() == m_page->thread()});
        });
    }

    template <typename T>
    T* PageControl(int id) const
    {
        return m_page->findChild<T*>(QString::number(id));
    }
    QString Text(int id) const { return PageControl<QLabel>(id)->text(); }
    void Type(int id, const QString& text) const { PageControl<QLineEdit>(id)->setText(text); }
    void Click(int id) const { PageControl<QAbstractButton>(id)->click(); }
    QComboBox* Intervals() const { return PageControl<QComboBox>(CEmailPage::IDC_INTERVAL); }
    QString Counter() const { return Text(CEmailPage::IDC_SUCCESSED); }

    // Types the account of the test server and its password, ticks "Allow
    // login without TLS" as asked (the "plain" server has no TLS), picks
    // Seariate, Sending and an interval of one minute, and presses Apply.
    void ApplySending(const std::string& smtp, const QString& password = SmtpServer::kPassword,
                      bool plainLogin = true) const
    {
        TypeAccount(smtp, password, plainLogin);
        Click(CEmailPage::IDC_SEARIATE);
        Click(CEmailPage::IDC_SENDING);
        Intervals()->setCurrentIndex(0);
        Click(CEmailPage::IDC_APPLY);
    }

    void TypeAccount(const std::string& smtp, const QString& password, bool plainLogin) const
    {
        Type(CEmailPage::IDC_SMTP, QString::fromStdString(smtp));
        Type(CEmailPage::IDC_EMAIL, QStringLiteral("hid@example.com"));
        Type(CEmailPage::IDC_USER_NAME, SmtpServer::kUser);
        Type(CEmailPage::IDC_PASSWORD, password);
        Type(CEmailPage::IDC_RECIVE_EMAIL, QStringLiteral("one@example.com"));
        Type(CEmailPage::IDC_SUBJECT_PREFIX, QStringLiteral("HidVarnok"));
        PageControl<QCheckBox>(CEmailPage::IDC_PLAIN_LOGIN)->setChecked(plainLogin);
    }

    // The line under the counter: last failure, or a test's outcome.
    QString MailStatus() const { return Text(CEmailPage::IDC_MAIL_STATUS); }

    bool WaitForAttempts(std::size_t count) const
    {
        return WaitFor([this, count] { return attempts.size() >= count; });
    }

    std::vector<Attempt> attempts;
    std::vector<Attempt> tests;   // error: the reason

private:
    CEmailPage* m_page = nullptr;
};

// The page alone, on an acquisition cycle whose timers the test drives.
class EmailPageTest : public ::testing::Test, public PageDriver
{
protected:
    EmailPageTest()
    {
        acq.Timers().SetDeliveryEnabled(false);
        std::string error;
        std::unique_ptr<hidvarnok::COutput> started =
            hidvarnok::StartEmailReports({ini, acq, "hid-varnok", {}, true}, error);
        output.reset(dynamic_cast<hidvarnok::CEmailOutput*>(started.release()));
        page = std::make_unique<CEmailPage>();
        page->SetControl(output.get());
        Watch(page.get());
    }

    // The e-mail timer fell due with the thermometer at t; valid false: it is lost.
    void TimerSend(double t, bool valid)
    {
        output->ReportDue({{"HID Device 01", valid ? std::optional<double>(t) : std::nullopt}});
    }

    hidvarnok::CIniFile ini;
    CAcquisition acq;
    std::unique_ptr<hidvarnok::CEmailOutput> output;
    std::unique_ptr<CEmailPage> page;
};

// --- controls ---------------------------------------------------------------------

struct ControlCase
{
    int id;
    const char* kind;
    const char* caption;  // empty for the edit boxes
    int x, y, width, height;
};

const ControlCase kControls[] = {
    {1042, "QGroupBox", "Email", 1, 0, 132, 90},
    {1053, "QLabel", "SMTP", 7, 14, 20, 8},
    {1043, "QLineEdit", "", 43, 11, 80, 12},
    {1054, "QLabel", "Email", 7, 34, 30, 8},
    {1047, "QLineEdit", "", 43, 31, 80, 12},
    {1055, "QLabel", "UserName:", 7, 54, 34, 8},
    {1048, "QLineEdit", "", 43, 51, 80, 12},
    {1056, "QLabel", "Password", 7, 74, 36, 8},
    {1049, "QLineEdit", "", 43, 71, 80, 12},
    {1057, "QGroupBox", "Recive Email", 2, 98, 131, 37},
    {1050, "QLineEdit", "", 13, 113, 110, 12},
    {1058, "QGroupBox", "Subject prefix", 0, 136, 133, 32},
    {1046, "QLineEdit", "", 5, 149, 119, 12},
    {1059, "QGroupBox", "Send Condition", 1, 176, 132, 39},
    {1044, "QRadioButton", "Seariate", 15, 194, 43, 10},
    {1051, "QRadioButton", "Alarm", 70, 194, 35, 10},
    {1060, "QGroupBox", "Mode", 152, 0, 102, 39},
    {1061, "QRadioButton", "Sending", 163, 17, 42, 14},
    {1062, "QRadioButton", "Stop", 213, 16, 35, 15},
    {1063, "QGroupBox", "Successed", 152, 45, 102, 43},
    {1064, "QLabel", "_", 177, 60, 40, 11},
    {1065, "QGroupBox", "Interval(minute)", 150, 90, 104, 43},
    {1066, "QGroupBox", "Alarm", 152, 139, 102, 44},
    {1067, "QLabel", "Upper:", 173, 150, 23, 10},
    {1069, "QLineEdit", "", 203, 149, 45, 12},
    {1068, "QLabel", "Lower:", 172, 166, 28, 13},
    {1070, "QLineEdit", "", 203, 164, 45, 12},
    {1052, "QPushButton", "Apply", 197, 199, 46, 16},
    {1071, "QCheckBox", "Allow login without TLS", 138, 186, 116, 10},
    {1072, "QPushButton", "Test", 150, 199, 44, 16},
    {1073, "QLabel", "", 1, 231, 253, 24},
    {1074, "QCheckBox", "Send without login (a relay)", 1, 219, 125, 10},
    {1075, "QCheckBox", "Remember the password", 128, 219, 126, 10},
};

QString Caption(const QWidget* widget)
{
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget))
        return frame->title();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return qobject_cast<const QLineEdit*>(widget)->text();
}

// At its dialog-unit rectangle, except where a text needs more room than its
// units give: its label or button is wider, the frame round it too, and a
// control it would cover starts further right with its right edge in place.
// A label one line high stands on its field's line, which may take it up or
// down by less than a quarter of a line, and a frame starts at its column's
// left edge (test_page_alignment measures both).
void ExpectPlaced(const QWidget* widget, const QRect& units)
{
    const QRect place = widget->geometry();
    if (qobject_cast<const QLabel*>(widget))
        EXPECT_LT(std::abs(place.top() - units.top()), CDialogUnits(widget).Y(2));
    else
        EXPECT_EQ(place.top(), units.top());
    EXPECT_EQ(place.height(), units.height());
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPushButton*>(widget)) {
        EXPECT_EQ(place.right(), units.right());
        EXPECT_GE(place.left(), units.left());
    } else if (qobject_cast<const QGroupBox*>(widget)) {
        // Its left edge on its column's, the leftmost frame's, two units at most.
        EXPECT_LE(place.left(), units.left());
        EXPECT_GE(place.left(), units.left() - CDialogUnits(widget).X(2));
        EXPECT_GE(place.right(), units.right());
    } else {
        EXPECT_EQ(place.left(), units.left());
        EXPECT_EQ(place.width(), std::max(units.width(), widget->sizeHint().width()));
    }
}

TEST_F(EmailPageTest, ShowsItsEmptyTemplateBeforeTheFirstLoad)
{
    EXPECT_EQ(page->objectName(), "133");
    const CDialogUnits du(page.get());
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.id);
        const QWidget* widget = PageControl<QWidget>(c.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        EXPECT_EQ(Caption(widget), QString::fromUtf8(c.caption));
        ExpectPlaced(widget, du.Rect(c.x, c.y, c.width, c.height));
    }
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Intervals()->pos(), QPoint(du.X(173), du.Y(105)));
    EXPECT_EQ(Intervals()->count(), 0);
    EXPECT_FALSE(Intervals()->isEditable());
    for (int id : {CEmailPage::IDC_SEARIATE, CEmailPage::IDC_ALARM, CEmailPage::IDC_SENDING, CEmailPage::IDC_STOP,
                   CEmailPage::IDC_PLAIN_LOGIN, CEmailPage::IDC_NO_LOGIN, CEmailPage::IDC_REMEMBER})
        EXPECT_FALSE(PageControl<QAbstractButton>(id)->isChecked()) << id;
    EXPECT_EQ(page->sizeHint(), du.Size(254, 215));
}

TEST_F(EmailPageTest, RadioButtonsFormTwoGroups)
{
    page->Init(Stored("mail.example.com"));
    Click(CEmailPage::IDC_ALARM);
    Click(CEmailPage::IDC_SENDING);
    EXPECT_FALSE(PageControl<QAbstractButton>(CEmailPage::IDC_SEARIATE)->isChecked());
    EXPECT_TRUE(PageControl<QAbstractButton>(CEmailPage::IDC_ALARM)->isChecked());
    EXPECT_TRUE(PageControl<QAbstractButton>(CEmailPage::IDC_SENDING)->isChecked());
    EXPECT_FALSE(PageControl<QAbstractButton>(CEmailPage::IDC_STOP)->isChecked());
}

// --- Init, ShowSettings, GetSettings -----------------------------------------------

TEST_F(EmailPageTest, EveryLoadFillsTheIntervalListAfresh)
{
    struct
    {
        int interval;
        int selected;
    } const loads[] = {{1, 0}, {88, 87}, {3600, 3599}, {0, -1}, {3601, -1}, {-5, -1}, {7, 6}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.interval);
        EmailSettings s = Stored("mail.example.com");
        s.interval = load.interval;
        page->Init(s);
        ASSERT_EQ(Intervals()->count(), CEmailPage::kIntervalItems);
        EXPECT_EQ(Intervals()->itemText(0), "1");
        EXPECT_EQ(Intervals()->itemText(41), "42");
        EXPECT_EQ(Intervals()->itemText(3599), "3600");
        EXPECT_EQ(Intervals()->currentIndex(), load.selected);
    }
}

TEST_F(EmailPageTest, InitShowsTheSettings)
{
    EmailSettings s = Stored("smtp.example.com:587");
    s.subjectPrefix = "温度计";
    s.periodic = false;
    s.upper = 37;
    s.lower = -2;
    page->Init(s);
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_SMTP)->text(), "smtp.example.com:587");
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_EMAIL)->text(), "hid@example.com");
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_USER_NAME)->text(), "reporter");
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_RECIVE_EMAIL)->text(), "one@example.com,two@example.com");
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_SUBJECT_PREFIX)->text(), QString::fromUtf8("温度计"));
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_UPPER)->text(), "37.00");
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_LOWER)->text(), "-2.00");
    EXPECT_TRUE(PageControl<QAbstractButton>(CEmailPage::IDC_ALARM)->isChecked());
    EXPECT_TRUE(PageControl<QAbstractButton>(CEmailPage::IDC_STOP)->isChecked());
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_PASSWORD)->text(), "");
    EXPECT_EQ(Counter(), "_");
}

// The ten settings go through Init, the controls and Apply unchanged.
TEST_F(EmailPageTest, TenSettingsRoundTrip)
{
    EmailSettings alarm = Stored("[::1]:2525");
    alarm.periodic = false;
    alarm.sending = true;
    alarm.interval = 3600;
    alarm.upper = -3;
    alarm.lower = -40;
    alarm.subjectPrefix = "温度 ";
    alarm.reciveEmail = "a@example.com, b@example.com,,";
    EmailSettings empty;
    empty.interval = 1;
    for (const EmailSettings& s : {Stored("mail.example.com"), alarm, empty}) {
        SCOPED_TRACE(s.smtp);
        page->Init(s);
        ExpectSameSettings(page->GetSettings(), s);
        page->OnApply();
        ExpectSameSettings(page->GetSettings(), s);
    }
}

// --- Apply ----------------------------------------------------------------------------

TEST_F(EmailPageTest, ApplyKeepsTheLimitsDecimals)
{
    struct
    {
        const char* typed;
        double applied;
    } const limits[] = {{"30.75", 30.75}, {"-2.75", -2.75}, {"21.5", 21.5}, {"  +7x", 7}, {"abc", 0}, {"", 0},
                        {"50.00", 50}, {"-.5", 0}};
    page->Init(Stored("mail.example.com"));
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.typed);
        Type(CEmailPage::IDC_UPPER, limit.typed);
        Type(CEmailPage::IDC_LOWER, limit.typed);
        Click(CEmailPage::IDC_APPLY);
        EXPECT_DOUBLE_EQ(page->GetSettings().upper, limit.applied);
        EXPECT_DOUBLE_EQ(page->GetSettings().lower, limit.applied);
        EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_UPPER)->text(), limit.typed);  // shown as typed
    }
}

TEST_F(EmailPageTest, ApplyTakesTheIntervalIntoTheAcquisitionCycle)
{
    page->Init(Stored("mail.example.com"));
    Intervals()->setCurrentIndex(14);
    Click(CEmailPage::IDC_APPLY);
    EXPECT_EQ(page->GetSettings().interval, 15);
    EXPECT_EQ(acq.EmailInterval(), 15);

    Intervals()->setCurrentIndex(-1);  // nothing selected: 0, a report every minute
    Click(CEmailPage::IDC_APPLY);
    EXPECT_EQ(page->GetSettings().interval, 0);
    EXPECT_EQ(acq.EmailInterval(), 0);
}

TEST_F(EmailPageTest, ApplyStartsAndStopsTheEmailTimer)
{
    page->Init(Stored("mail.example.com"));
    EXPECT_FALSE(acq.Timers().IsRunning(kEmailTimer));
    Click(CEmailPage::IDC_SENDING);
    EXPECT_FALSE(acq.Timers().IsRunning(kEmailTimer));  // only Apply acts
    Click(CEmailPage::IDC_APPLY);
    EXPECT_TRUE(acq.Timers().IsRunning(kEmailTimer));
    EXPECT_EQ(acq.Timers().Period(kEmailTimer), 60000);
    EXPECT_TRUE(page->GetSettings().sending);
    // Apply neither sends nor counts.
    EXPECT_EQ(output->Report().Attempts(), 0);
    EXPECT_FALSE(output->Report().IsRunning());
    EXPECT_EQ(Counter(), "_");

    // A load shows Stop but leaves the timer running.
    page->Init(Stored("mail.example.com"));
    EXPECT_TRUE(PageControl<QAbstractButton>(CEmailPage::IDC_STOP)->isChecked());
    EXPECT_TRUE(acq.Timers().IsRunning(kEmailTimer));

    Click(CEmailPage::IDC_APPLY);  // with Stop
    EXPECT_FALSE(acq.Timers().IsRunning(kEmailTimer));
    EXPECT_FALSE(page->GetSettings().sending);
}

// --- the decision, the validation messages and the counters --------------------------

struct BandCase
{
    const char* name;
    bool seariate;
    double t;
    bool attempted;
};

class EmailPageBand : public EmailPageTest, public ::testing::WithParamInterface<BandCase>
{
};

// Band 0 to 50; no password, so an attempt ends at once with its message and
// never reaches the network.
TEST_P(EmailPageBand, ReportsOnlyStrictlyOutsideTheBandInAlarmMode)
{
    const BandCase& c = GetParam();
    EmailSettings s = Stored(ClosedAddress());
    s.periodic = c.seariate;
    page->Init(s);
    Click(CEmailPage::IDC_APPLY);

    TimerSend(c.t, true);
    if (c.attempted) {
        ASSERT_TRUE(WaitForAttempts(1));
        EXPECT_EQ(attempts[0].error, CEmailReport::kNoPassword);
        EXPECT_EQ(Counter(), "0/1");
    } else {
        EXPECT_FALSE(output->Report().IsRunning());  // nothing was started
        EXPECT_EQ(Counter(), "_");
        EXPECT_TRUE(attempts.empty());
    }
    EXPECT_EQ(output->Report().Attempts(), c.attempted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, EmailPageBand,
    ::testing::Values(BandCase{"AlarmAtTheUpperLimit", false, 50.00, false},
                      BandCase{"AlarmAtTheLowerLimit", false, 0.00, false},
                      BandCase{"AlarmInsideTheBand", false, 25.00, false},
                      BandCase{"AlarmJustAbove", false, 50.01, true}, BandCase{"AlarmJustBelow", false, -0.01, true},
                      BandCase{"AlarmFarAbove", false, 1000.0, true}, BandCase{"SeariateInsideTheBand", true, 25.00, true},
                      BandCase{"SeariateAtTheLimit", true, 50.00, true}),
    [](const ::testing::TestParamInfo<BandCase>& param) { return std::string(param.param.name); });

// Each empty field fails the report with its message, in the page's order;
// every failure counts as an attempt.
TEST_F(EmailPageTest, ValidationMessagesInTheirOrder)
{
    EmailSettings empty;
    empty.interval = 1;
    empty.periodic = true;
    page->Init(empty);
    struct
    {
        int id;
        QString text;
        const char* messageBefore;  // the message while this field is still empty
    } const fields[] = {
        {CEmailPage::IDC_SMTP, QString::fromStdString(ClosedAddress()), CEmailReport::kNoServer},
        {CEmailPage::IDC_USER_NAME, SmtpServer::kUser, CEmailReport::kNoAccount},
        {CEmailPage::IDC_PASSWORD, SmtpServer::kPassword, CEmailReport::kNoPassword},
        {CEmailPage::IDC_EMAIL, QStringLiteral("hid@example.com"), CEmailReport::kNoSender},
        {CEmailPage::IDC_RECIVE_EMAIL, QStringLiteral("one@example.com"), CEmailReport::kNoRecipient},
    };
    std::size_t n = 0;
    for (const auto& field : fields) {
        Click(CEmailPage::IDC_APPLY);
        TimerSend(21.0, true);
        ASSERT_TRUE(WaitForAttempts(++n));
        EXPECT_EQ(attempts.back().error, QString::fromUtf8(field.messageBefore));
        EXPECT_EQ(Counter(), QString::asprintf("0/%zu", n));
        Type(field.id, field.text);
    }
    // All filled: the server is tried, and nobody listens there.
    Click(CEmailPage::IDC_APPLY);
    TimerSend(21.0, true);
    ASSERT_TRUE(WaitForAttempts(++n));
    EXPECT_EQ(attempts.back().error, QString::fromUtf8(CEmailReport::kConnectFailed));
    EXPECT_EQ(Counter(), "0/6");
    for (const Attempt& a : attempts) {
        EXPECT_FALSE(a.sent);
        EXPECT_TRUE(a.onPageThread);
    }
}

TEST_F(EmailPageTest, NoReportWhileTheThermometerIsLost)
{
    page->Init(Stored(ClosedAddress()));
    Click(CEmailPage::IDC_APPLY);
    TimerSend(0.0, false);
    EXPECT_FALSE(output->Report().IsRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(attempts.empty());
    EXPECT_EQ(output->Report().Attempts(), 0);
    EXPECT_EQ(Counter(), "_");
}

// --- reports against aiosmtpd ----------------------------------------------------------

TEST_F(EmailPageTest, ReportArrivesAndTheCounterFollowsOnThePageThread)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    ApplySending(server.Address());

    TimerSend(23.5, true);
    EXPECT_EQ(output->Report().Attempts(), 1);  // counted when it starts
    ASSERT_TRUE(WaitForAttempts(1));
    EXPECT_TRUE(attempts[0].sent) << attempts[0].error.toStdString();
    EXPECT_TRUE(attempts[0].onPageThread);
    EXPECT_EQ(Counter(), "1/1");

    // The Seariate / Alarm buttons changed without Apply change the text of
    // the next report, not the decision: it still goes out at every interval.
    Click(CEmailPage::IDC_ALARM);
    TimerSend(23.5, true);
    ASSERT_TRUE(WaitForAttempts(2));
    EXPECT_TRUE(attempts[1].sent) << attempts[1].error.toStdString();
    EXPECT_EQ(Counter(), "2/2");

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(CheckMessage(messages[0], {"--from", "hid@example.com", "--from-name", SmtpServer::kUser, "--to",
                                         "one@example.com", "--subject", "HidVarnok: Temp=23.50", "--body-regex",
                                         std::string(R"(HIDVarnok :Temp=23\.50 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)") + kBandRegex}),
              "");
    EXPECT_EQ(CheckMessage(messages[1], {"--from", "hid@example.com", "--to", "one@example.com", "--subject",
                                         "HidVarnok: Alarm:TEMP=23.50", "--body-regex",
                                         std::string(R"(HIDVarnok Alarm:TEMP=23\.50  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)") + kBandRegex}),
              "");
}

TEST_F(EmailPageTest, PasswordKeptAcrossAConfigurationLoad)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    ApplySending(server.Address());
    TimerSend(20.0, true);
    ASSERT_TRUE(WaitForAttempts(1));
    EXPECT_EQ(Counter(), "1/1");

    // The file's settings come in; the password was never in it.
    EmailSettings loaded = Stored(server.Address());
    loaded.subjectPrefix = "Lab";
    loaded.plainLogin = true;   // m_smtpPlainLogin=1: the test server has no TLS
    page->Init(loaded);
    EXPECT_TRUE(PageControl<QCheckBox>(CEmailPage::IDC_PLAIN_LOGIN)->isChecked());
    EXPECT_EQ(PageControl<QLineEdit>(CEmailPage::IDC_PASSWORD)->text(), SmtpServer::kPassword);
    EXPECT_EQ(output->Report().Attempts(), 0);
    EXPECT_EQ(Counter(), "1/1");  // the text waits for the next attempt
    EXPECT_TRUE(acq.Timers().IsRunning(kEmailTimer));

    TimerSend(21.0, true);
    ASSERT_TRUE(WaitForAttempts(2));
    EXPECT_TRUE(attempts[1].sent) << attempts[1].error.toStdString();
    EXPECT_EQ(Counter(), "1/1");  // counted afresh from 0
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(CheckMessage(messages[1], {"--from", "hid@example.com", "--to", "one@example.com,two@example.com",
                                         "--subject", "Lab: Temp=21.00", "--body-regex", "HIDVarnok :Temp=21\\.00 [\\s\\S]*"}),
              "");
}

// --- why a report failed, login without TLS, the Test button ---------------------------------

// A server without TLS and the box unticked: no AUTH goes out; the line under
// the counter tells when and why, and the next success clears it.
TEST_F(EmailPageTest, TheLastFailureShowsItsReasonUntilASuccess)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    ApplySending(server.Address(), SmtpServer::kPassword, false);
    TimerSend(23.5, true);
    ASSERT_TRUE(WaitForAttempts(1));
    // Nothing was sent: the first words say so, not that the account was wrong.
    EXPECT_EQ(attempts[0].error, QString::fromUtf8(CEmailReport::kLoginNotSent));
    EXPECT_EQ(Counter(), "0/1");
    const QString status = MailStatus();
    EXPECT_TRUE(status.contains(QStringLiteral(": nothing sent: no TLS for the login: "))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("no TLS protects the connection"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Allow login without TLS"))) << status.toStdString();
    EXPECT_FALSE(status.contains(SmtpServer::kPassword));
    EXPECT_EQ(PageControl<QLabel>(CEmailPage::IDC_MAIL_STATUS)->toolTip(), status);
    const auto events = server.Events();
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("AUTH", 0) == 0; }));

    Click(CEmailPage::IDC_PLAIN_LOGIN);   // the way out the reason names
    Click(CEmailPage::IDC_APPLY);
    EXPECT_TRUE(page->GetSettings().plainLogin);
    TimerSend(23.5, true);
    ASSERT_TRUE(WaitForAttempts(2));
    EXPECT_TRUE(attempts[1].sent) << attempts[1].error.toStdString();
    EXPECT_EQ(Counter(), "1/2");
    EXPECT_EQ(MailStatus(), "");
    EXPECT_EQ(server.Messages().size(), 1u);
}

// Test sends the fields as typed, without Apply, off the page's thread, and
// leaves the counters alone; a failure shows its reason, never the password.
TEST_F(EmailPageTest, TestButtonSendsOneMessageAndShowsTheOutcome)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    // One reading of 21.25 degrees, taken by the engine from a simulated thermometer.
    Simulator().Change(0, [](hidvarnok::SimulatedThermometer& t) {
        t.temperatureCode = Code(21.25);
        t.drift = false;
    });
    acq.SetReadInterval(1);
    acq.Start();
    ASSERT_TRUE(WaitFor([this] { return acq.IsReading() && !acq.DeviceBusy(); }));
    acq.OnTimer(kReadingTimer);  // the first tick after a start is not due
    acq.OnTimer(kReadingTimer);
    ASSERT_TRUE(WaitFor([this] { return !acq.DeviceBusy(); }));
    ASSERT_EQ(acq.Chosen()->CurTemp(), 21.25);
    page->Init(Stored(ClosedAddress()));
    TypeAccount(server.Address(), SmtpServer::kPassword, true);
    Click(CEmailPage::IDC_TEST);
    EXPECT_FALSE(PageControl<QAbstractButton>(CEmailPage::IDC_TEST)->isEnabled()) << "one test at a time";
    ASSERT_TRUE(WaitFor([this] { return tests.size() == 1; }));
    EXPECT_TRUE(tests[0].sent) << tests[0].error.toStdString();
    EXPECT_TRUE(tests[0].onPageThread);
    EXPECT_TRUE(MailStatus().startsWith(QStringLiteral("Test message sent"))) << MailStatus().toStdString();
    EXPECT_TRUE(PageControl<QAbstractButton>(CEmailPage::IDC_TEST)->isEnabled());
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(CheckMessage(messages[0], {"--from", "hid@example.com", "--to", "one@example.com", "--subject",
                                         "HidVarnok: Temp=21.25", "--body-regex", "HIDVarnok :Temp=21\\.25 [\\s\\S]*"}),
              "");

    const QString wrong = QStringLiteral("not-the-password");
    TypeAccount(server.Address(), wrong, true);
    Click(CEmailPage::IDC_TEST);
    ASSERT_TRUE(WaitFor([this] { return tests.size() == 2; }));
    EXPECT_FALSE(tests[1].sent);
    EXPECT_TRUE(tests[1].error.contains(QStringLiteral("AUTH LOGIN password: server replied '535")))
        << tests[1].error.toStdString();
    EXPECT_TRUE(MailStatus().contains(tests[1].error)) << MailStatus().toStdString();
    EXPECT_FALSE(MailStatus().contains(wrong));

    EXPECT_EQ(output->Report().Attempts(), 0);
    EXPECT_EQ(Counter(), "_");
    EXPECT_TRUE(attempts.empty());
    EXPECT_NE(page->GetSettings().smtp, server.Address()) << "Test applies nothing";
}

// --- a server that never answers -----------------------------------------------------------

class EmailPageSilentServer : public EmailPageTest
{
protected:
    // Starts a report that waits for the server's greeting until the server
    // hangs up or the page goes; no time-out ends it during a test.
    void StartReport()
    {
        ASSERT_TRUE(silent->Listening());
        output->Report().SetSmtpOptions(Timeout(std::chrono::minutes(10)));
        ApplySending(silent->Address());
        TimerSend(21.0, true);
        ASSERT_TRUE(output->Report().IsRunning());
        EXPECT_EQ(Counter(), "0/1");
    }
    // Closing the listening socket resets the connection it never accepted.
    void HangUp() { silent.reset(); }

    std::unique_ptr<SilentServer> silent = std::make_unique<SilentServer>();
};

TEST_F(EmailPageSilentServer, LeavesTheWindowResponsive)
{
    ASSERT_NO_FATAL_FAILURE(StartReport());
    // The event loop goes on while the report waits.
    bool ticked = false;
    QTimer::singleShot(0, page.get(), [&ticked] { ticked = true; });
    ASSERT_TRUE(WaitFor([&ticked] { return ticked; }));
    EXPECT_TRUE(output->Report().IsRunning());

    // The next report falls due while the first still waits: counted, not sent.
    TimerSend(22.0, true);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].error, QString::fromUtf8(CEmailReport::kStillSending));
    EXPECT_EQ(Counter(), "0/2");

    HangUp();
    ASSERT_TRUE(WaitForAttempts(2));
    EXPECT_FALSE(attempts[1].sent);
    EXPECT_EQ(attempts[1].error, QString::fromUtf8(CEmailReport::kConnectFailed));
    EXPECT_TRUE(attempts[1].onPageThread);
    EXPECT_EQ(Counter(), "0/2");
}

TEST_F(EmailPageSilentServer, ALoadLeavesTheCounterTextToLaterReports)
{
    ASSERT_NO_FATAL_FAILURE(StartReport());
    page->Init(Stored(silent->Address()));
    HangUp();
    ASSERT_TRUE(WaitForAttempts(1));
    EXPECT_EQ(output->Report().Attempts(), 0);
    EXPECT_EQ(Counter(), "0/1");
}

TEST_F(EmailPageSilentServer, EndingTheReportsCutsTheReportShort)
{
    ASSERT_NO_FATAL_FAILURE(StartReport());
    output.reset();  // returns once the report's worker has ended
    QCoreApplication::processEvents();
    EXPECT_TRUE(attempts.empty());
}

// --- inside the window ---------------------------------------------------------------------

class EmailPageInWindow : public WindowTest, public PageDriver
{
};

TEST_F(EmailPageInWindow, TheEmailTimerSendsTheDisplayedTemperature)
{
    SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    Open();
    Watch(window->EmailPage());
    Tick(kReadingTimer);
    Read(23.5);
    ApplySending(server.Address());
    EXPECT_TRUE(Acq().Timers().IsRunning(kEmailTimer));

    Tick(kEmailTimer);
    ASSERT_TRUE(WaitForAttempts(1));
    EXPECT_TRUE(attempts[0].sent) << attempts[0].error.toStdString();
    EXPECT_EQ(Counter(), "1/1");
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(CheckMessage(messages[0], {"--from", "hid@example.com", "--to", "one@example.com", "--subject",
                                         "HidVarnok: Temp=23.50", "--body-regex", "HIDVarnok :Temp=23\\.50 [\\s\\S]*"}),
              "");

    // The thermometer is lost: the next due tick sends nothing and counts nothing.
    for (int i = 0; i < 2; ++i)
        Simulator().Change(i, [](hidvarnok::SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    ASSERT_EQ(Find<QLabel>(CHidVarnokDlg::IDC_TEMP)->text(), "Waitting...");
    Tick(kEmailTimer);
    EXPECT_FALSE(dynamic_cast<hidvarnok::CEmailOutput&>(*window->Outputs().Find("email")).Report().IsRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(attempts.size(), 1u);
    EXPECT_EQ(Counter(), "1/1");
    EXPECT_EQ(server.Messages().size(), 1u);
}

// A failure's whole reason shows beneath the page's controls, wrapped in the
// room the tab leaves free.
TEST_F(EmailPageInWindow, AFailureShowsItsWholeReasonInThePagesFreeSpace)
{
    Open();
    CEmailPage* page = window->EmailPage();
    Watch(page);
    Find<QTabWidget>(CHidVarnokDlg::IDC_TAB)->setCurrentWidget(page);
    TypeAccount(ClosedAddress(), SmtpServer::kPassword, true);
    Click(CEmailPage::IDC_TEST);
    ASSERT_TRUE(WaitFor([this] { return tests.size() == 1; }));
    ASSERT_FALSE(tests[0].sent);

    const auto* status = PageControl<QLabel>(CEmailPage::IDC_MAIL_STATUS);
    const QString text = status->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Test failed ")) && text.endsWith(tests[0].error))
        << text.toStdString();
    EXPECT_TRUE(status->wordWrap());
    const QRect place = status->geometry();
    EXPECT_TRUE(page->rect().contains(place)) << "page " << page->width() << "x" << page->height();
    for (const QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(other == status || !other->geometry().intersects(place)) << other->objectName().toStdString();
    const QRect room = status->contentsRect();
    const QRect needed = status->fontMetrics().boundingRect(room, Qt::TextWordWrap, text);
    EXPECT_TRUE(room.contains(needed)) << needed.width() << "x" << needed.height() << " in " << room.width() << "x"
                                       << room.height();
}

// The login boxes follow m_smtpPlainLogin and m_smtpNoLogin of the file, and
// the window writes them back.
TEST_F(EmailPageInWindow, LoginBoxesComeFromAndGoToTheConfigFile)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                + "\nm_smtpPlainLogin=1\nm_smtpNoLogin=1\n");
    Open();
    Watch(window->EmailPage());
    const std::pair<int, const char*> boxes[] = {{CEmailPage::IDC_PLAIN_LOGIN, "m_smtpPlainLogin"},
                                                 {CEmailPage::IDC_NO_LOGIN, "m_smtpNoLogin"}};
    // Without a login there is no password to type.
    EXPECT_FALSE(PageControl<QLineEdit>(CEmailPage::IDC_PASSWORD)->isEnabled());
    for (const auto& [id, key] : boxes) {
        auto* box = PageControl<QCheckBox>(id);
        EXPECT_TRUE(box->isChecked()) << key;
        box->setChecked(false);
    }
    EXPECT_TRUE(PageControl<QLineEdit>(CEmailPage::IDC_PASSWORD)->isEnabled());
    Click(CEmailPage::IDC_APPLY);
    ASSERT_TRUE(window->SaveConfig());
    for (const auto& [id, key] : boxes)
        EXPECT_NE(ReadBytes(dir / "Config.ini").find(std::string("\n") + key + "=0\n"), std::string::npos)
            << ReadBytes(dir / "Config.ini");
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hidvarnok::SetSleepFunction([](int) {});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no notifications on the developer's desktop
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
