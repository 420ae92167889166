// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the desktop, offscreen on simulated thermometers: the
// tray icon (availability forced, as the offscreen platform has no tray), its
// menu, closing into the tray and quitting, and the window's position.
#include "test_desktop_fixture.h"

#include "TrayIcon.h"
#include "WindowPosition.h"
#include "alarm_rules.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <ostream>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

struct IconCase {
    const char* name;
    std::function<void(CTrayIcon&)> show;
    const char* iconText;
    const char* toolTip;
};

void PrintTo(const IconCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrayIconText : public ::testing::TestWithParam<IconCase> {};

TEST_P(TrayIconText, FollowsTheDisplay)
{
    CTrayIcon tray;
    GetParam().show(tray);
    EXPECT_EQ(tray.IconText(), GetParam().iconText);
    EXPECT_EQ(tray.ToolTip(), GetParam().toolTip);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrayIconText,
    ::testing::Values(IconCase{"23.50 C", [](CTrayIcon& tray) { tray.ShowReading(23.50, true); }, "24", "TEMP:23.50 C"},
                      IconCase{"23.49 C", [](CTrayIcon& tray) { tray.ShowReading(23.49, true); }, "23", "TEMP:23.49 C"},
                      IconCase{"-0.40 C", [](CTrayIcon& tray) { tray.ShowReading(-0.40, true); }, "0", "TEMP:-0.40 C"},
                      IconCase{"-12.60 F", [](CTrayIcon& tray) { tray.ShowReading(-12.60, false); }, "-13", "TEMP:-12.60 F"},
                      IconCase{"104.00 F", [](CTrayIcon& tray) { tray.ShowReading(104.0, false); }, "104", "TEMP:104.00 F"},
                      IconCase{"lost", [](CTrayIcon& tray) { tray.ShowLost("Waitting..."); }, "--", "Waitting..."},
                      IconCase{"no value", [](CTrayIcon& tray) { tray.ShowNoValue("TEMP"); }, "", "TEMP"}));

class WindowWithTray : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        CTrayIcon::SetAvailable(true);
    }
    void TearDown() override { CTrayIcon::SetAvailable(std::nullopt); }

    CTrayIcon& Tray() { return *window->TrayIcon(); }

    // The menu entry of that text, after the menu has taken the window's state.
    QAction* Entry(const QString& text)
    {
        emit Tray().Menu()->aboutToShow();
        for (QAction* action : Tray().Menu()->actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }

    bool AllTimersRunning()
    {
        for (int id : {kReadingTimer, kSaveTimer, kDetectionTimer})
            if (!Acq().Timers().IsRunning(id))
                return false;
        return true;
    }
};

TEST_F(WindowWithTray, IconFollowsTheReadings)
{
    Open();
    ASSERT_NE(window->TrayIcon(), nullptr);
    EXPECT_EQ(Tray().ToolTip(), "HID_Varnok");
    EXPECT_EQ(Tray().IconText(), "");
    Tick(kReadingTimer);
    Read(23.5);
    EXPECT_EQ(Tray().ToolTip(), "TEMP:23.50 C");
    EXPECT_EQ(Tray().IconText(), "24");
    Read(19.0);
    EXPECT_EQ(Tray().ToolTip(), "TEMP:19.00 C");
    EXPECT_EQ(Tray().IconText(), "19");
    Unplug(false);
    Tick(kReadingTimer);
    EXPECT_EQ(Tray().ToolTip(), "Waitting...");
    EXPECT_EQ(Tray().IconText(), "--");
}

TEST_F(WindowWithTray, IconShowsNoTemperatureWhileNoReadingArrives)
{
    Open();
    Tick(kReadingTimer);
    Read(23.5);
    Simulator().Change(0, [](SimulatedThermometer& t) { t.zeroReply = true; });
    Tick(kReadingTimer, 2);
    EXPECT_EQ(Tray().ToolTip(), "TEMP:23.50 C");
    Tick(kReadingTimer);
    EXPECT_EQ(Tray().ToolTip(), "No reading arrives");
    EXPECT_EQ(Tray().IconText(), "");
    Simulator().Change(0, [](SimulatedThermometer& t) { t.zeroReply = false; });
    Read(22.0);
    EXPECT_EQ(Tray().ToolTip(), "TEMP:22.00 C");
    EXPECT_EQ(Tray().IconText(), "22");
}

TEST_F(WindowWithTray, ClosingKeepsMonitoringInTheTray)
{
    Open();
    Tick(kReadingTimer);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(AllTimersRunning());
    EXPECT_EQ(ReadBytes(dir / "Config.ini").find("WindowPos"), std::string::npos);  // nothing saved
    Read(26.0);
    EXPECT_EQ(Tray().ToolTip(), "TEMP:26.00 C");

    QAction* show = Entry("Show window");
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(Entry("Hide window"), nullptr);
    Entry("Hide window")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(AllTimersRunning());
}

TEST_F(WindowWithTray, MenuReadsAndStopsLikeTheButtons)
{
    Open();
    auto* reading = Find<QRadioButton>(CHidVarnokDlg::IDC_READING);
    auto* stop = Find<QRadioButton>(CHidVarnokDlg::IDC_STOP);
    EXPECT_TRUE(Entry("Reading")->isChecked());
    EXPECT_FALSE(Entry("Stop")->isChecked());

    Entry("Stop")->trigger();
    EXPECT_FALSE(Acq().IsReading());
    EXPECT_TRUE(stop->isChecked());
    EXPECT_TRUE(Entry("Stop")->isChecked());
    EXPECT_FALSE(Entry("Reading")->isChecked());

    Entry("Reading")->trigger();
    EXPECT_TRUE(Acq().IsReading());
    EXPECT_TRUE(reading->isChecked());

    // While the thermometer is lost neither can be chosen, as in the window.
    Unplug(false);
    Tick(kReadingTimer, 2);
    EXPECT_FALSE(Entry("Reading")->isEnabled());
    EXPECT_FALSE(Entry("Stop")->isEnabled());
    Entry("Reading")->trigger();
    EXPECT_FALSE(Acq().IsReading());
}

TEST_F(WindowWithTray, QuitSavesAndEndsTheEventLoop)
{
    Open();
    window->close();  // into the tray first: Quit must end the program all the same
    Acq().SetReadInterval(9);
    QTimer::singleShot(0, window.get(), [this] { Entry("Quit")->trigger(); });
    // Should the program not end, this ends the event loop with a failure.
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hang.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    const std::string saved = ReadBytes(dir / "Config.ini");
    EXPECT_NE(saved.find("ReadInterval=9"), std::string::npos) << saved;
    EXPECT_NE(saved.find("WindowPos=" + FormatWindowPos(window->pos())), std::string::npos) << saved;
}

TEST_F(WindowWithTray, WithoutATrayClosingEndsAsBefore)
{
    CTrayIcon::SetAvailable(false);
    Open();
    EXPECT_EQ(window->TrayIcon(), nullptr);
    Acq().SetReadInterval(8);
    window->close();
    EXPECT_NE(ReadBytes(dir / "Config.ini").find("ReadInterval=8"), std::string::npos);
}

class WindowPosition : public WindowTest
{
};

TEST_F(WindowPosition, OpensWhereItWasLeft)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nWindowPos=12,34\n");
    Open();
    EXPECT_EQ(window->pos(), QPoint(12, 34));
    window->move(20, 40);
    window->close();
    EXPECT_NE(ReadBytes(dir / "Config.ini").find("WindowPos=20,40\n"), std::string::npos)
        << ReadBytes(dir / "Config.ini");
}

TEST_F(WindowPosition, OffEveryScreenOpensOnThePrimary)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nWindowPos=-4000,9000\n");
    Open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->pos())) << window->pos().x() << "," << window->pos().y();
}

}  // namespace

// The tray acknowledges every firing alarm and silences every thermometer.
TEST_F(WindowWithTray, TheMenuAcknowledgesTheAlarmsAndSilencesForAnHour)
{
    WriteConfig(std::string("[ConfigInfo]\nReadInterval=1\nm_AUpper=30\nm_ALower=10\n") + kImmediateAlarms);
    Open();
    std::int64_t now = 1243864987;
    Acq().SetClock([&now] { return now; });
    Tick(kReadingTimer);
    Read(20.0);
    EXPECT_FALSE(Entry(CTrayIcon::tr("Acknowledge the alarms"))->isEnabled());
    Read(35.0);
    QAction* acknowledge = Entry(CTrayIcon::tr("Acknowledge the alarms"));
    ASSERT_TRUE(acknowledge->isEnabled());
    acknowledge->trigger();
    EXPECT_FALSE(Acq().Chosen()->Alarms().AcknowledgedBy(AlarmEventKind::OutsideBand).empty());
    EXPECT_FALSE(Entry(CTrayIcon::tr("Acknowledge the alarms"))->isEnabled());
    EXPECT_FALSE(Entry(CTrayIcon::tr("End the silences"))->isEnabled());
    Entry(CTrayIcon::tr("Silence every thermometer for %n hour(s)", nullptr, 1))->trigger();
    EXPECT_EQ(Acq().Chosen()->Alarms().SilencedUntil(), now + 3600);
    Entry(CTrayIcon::tr("End the silences"))->trigger();
    EXPECT_EQ(Acq().Chosen()->Alarms().SilencedUntil(), 0);
}
