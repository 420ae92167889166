// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications of the main window, on simulated thermometers and
// the private session bus: leaving the alarm band and coming back, loss and
// return of the thermometer, "Notify" switched off, and no service at all.
#include "test_desktop_fixture.h"
#include <QPushButton>
#include <QLineEdit>

#include "EmailPage.h"
#include "alarm_rules.h"

#include <QLabel>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

const char* const kOutside = "Temperature outside the alarm band";
const char* const kInside = "Temperature back inside the alarm band";

class Notifications : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        NotificationService().Clear();
        WriteConfig(std::string(kBand) + kImmediateAlarms);
    }
    void TearDown() override { ASSERT_TRUE(NotificationService().Register(true)); }

    // Everything the window has sent so far, in order. The window sends on
    // the application's session bus connection, which keeps the order of
    // its messages: once a marker sent after them has arrived, they have too.
    std::vector<Note> Delivered()
    {
        QDBusMessage marker = QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationService),
                                                             QString::fromLatin1(kNotificationPath),
                                                             QString::fromLatin1(kNotificationService),
                                                             QStringLiteral("Notify"));
        marker << QStringLiteral("marker") << 0u << QString() << QString() << QString() << QStringList()
               << QVariantMap() << -1;
        EXPECT_TRUE(QDBusConnection::sessionBus().send(marker));
        EXPECT_TRUE(WaitFor([] {
            const std::vector<Note> notes = NotificationService().Notes();
            return !notes.empty() && notes.back().app == QStringLiteral("marker");
        }));
        std::vector<Note> notes = NotificationService().Notes();
        notes.pop_back();
        return notes;
    }

    static std::vector<QString> Summaries(const std::vector<Note>& notes)
    {
        std::vector<QString> summaries;
        for (const Note& note : notes)
            summaries.push_back(note.summary);
        return summaries;
    }

    // Opens the window on a clock of the test's own, half a minute on at each reading.
    void OpenWithClock()
    {
        Open();
        Acq().SetClock([this] { return now; });
    }
    void ReadLater(double celsius)
    {
        now += 30;
        Read(celsius);
    }

    static constexpr const char* kBand = "[ConfigInfo]\nReadInterval=1\nm_AUpper=30\nm_ALower=10\n";
    std::int64_t now = 1243864987;
};

TEST_F(Notifications, OncePerCrossingOfTheAlarmBand)
{
    OpenWithClock();
    EXPECT_FALSE(window->EmailPage()->GetSettings().sending);  // no e-mail is going out
    Tick(kReadingTimer);
    for (double t : {20.0, 35.0, 36.0, 40.0, 30.0, 9.5, 10.0})
        ReadLater(t);
    const std::vector<Note> notes = Delivered();
    EXPECT_EQ(Summaries(notes), (std::vector<QString>{kOutside, kInside, kOutside, kInside}));
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].app, "HID_Varnok");
    EXPECT_EQ(notes[0].body, "TEMP:35.00 C, band 10.00 to 30.00 C");
    EXPECT_EQ(notes[0].urgency, 2);
    // How long and how far it was out.
    EXPECT_EQ(notes[1].body.toStdString(), "TEMP:30.00 C, band 10.00 to 30.00 C; outside for 1 min, peak 40.00 C");
    EXPECT_EQ(notes[1].urgency, 1);
    EXPECT_EQ(notes[2].body, "TEMP:9.50 C, band 10.00 to 30.00 C");
    EXPECT_EQ(notes[3].body.toStdString(), "TEMP:10.00 C, band 10.00 to 30.00 C; outside for 30 s, peak 9.50 C");
}

TEST_F(Notifications, TheBandAppliedOnTheEmailPageIsTheOneInForce)
{
    Open();
    window->findChild<QLineEdit*>(QString::number(CEmailPage::IDC_UPPER))->setText("50");
    window->findChild<QPushButton*>(QString::number(CEmailPage::IDC_APPLY))->click();
    Tick(kReadingTimer);
    Read(35.0);
    Read(55.0);
    const std::vector<Note> notes = Delivered();
    ASSERT_EQ(Summaries(notes), (std::vector<QString>{kOutside}));
    EXPECT_EQ(notes[0].body, "TEMP:55.00 C, band 10.00 to 50.00 C");
}

TEST_F(Notifications, ThermometerLostAndFoundAgain)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    LoseAndFind();
    const std::vector<Note> notes = Delivered();
    EXPECT_EQ(Summaries(notes), (std::vector<QString>{"Thermometer lost", "Thermometer found"}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].body, "HID Device 01 does not answer; looking for it again.");
    EXPECT_EQ(notes[1].body, "Reading HID Device 01 again.");
}

// An acknowledgement or a silence taken elsewhere (the web page, another
// program) is told like the other events: who took it, and until when.
TEST_F(Notifications, AcknowledgementsAndSilencesSayWhoTookThem)
{
    OpenWithClock();
    Tick(kReadingTimer);
    ReadLater(35.0);
    NotificationService().Clear();
    ASSERT_TRUE(Acq().Acknowledge(0, "alice"));
    ASSERT_TRUE(Acq().Silence(0, now + 3600, "bob"));
    ASSERT_TRUE(Acq().Silence(0, 0, "carol"));
    ASSERT_TRUE(Acq().Silence(0, now + 600, ""));
    const std::vector<Note> notes = Delivered();
    ASSERT_EQ(Summaries(notes), (std::vector<QString>{"Alarm acknowledged", "Alarms silenced", "Alarms no longer silenced",
                                                      "Alarms silenced"}));
    EXPECT_EQ(notes[0].body, "HID Device 01: acknowledged by alice");
    const QString until = QString::fromStdString(TimeStampText(static_cast<std::time_t>(now + 3600)));
    EXPECT_EQ(notes[1].body, "HID Device 01: silent until " + until + ", silenced by bob");
    EXPECT_EQ(notes[2].body, "HID Device 01: alarms sound again");
    EXPECT_EQ(notes[3].body.toStdString(),
              "HID Device 01: silent until " + TimeStampText(static_cast<std::time_t>(now + 600)) + ", silenced by someone");
    for (const Note& note : notes)
        EXPECT_EQ(note.urgency, 0);  // quietly, as no alarm begins
}

TEST_F(Notifications, NoneWhenNotifyIsZero)
{
    WriteConfig(std::string(kBand) + "Notify=0\n" + kImmediateAlarms);
    Open();
    Tick(kReadingTimer);
    Read(40.0);
    LoseAndFind();
    Read(20.0);
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(Notifications, NoServiceHoldsNothingUp)
{
    ASSERT_TRUE(NotificationService().Register(false));
    Open();
    Tick(kReadingTimer);
    Read(40.0);
    LoseAndFind();
    Read(41.0);
    EXPECT_EQ(Find<QLabel>(CHidVarnokDlg::IDC_TEMP)->text(), "TEMP:41.00 C");
    ASSERT_TRUE(NotificationService().Register(true));
    EXPECT_TRUE(Delivered().empty());  // nothing held back for later either
}

}  // namespace
