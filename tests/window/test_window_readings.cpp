// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on simulated thermometers, where a reading is not what it
// seems: a thermometer that answers without a temperature, a reply that
// cannot be read, the e-mail timer around a re-detection, a second
// thermometer with a calibration of its own, and the hint at the udev rule.
#include "window_fixture.h"

#include "SettingPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>
#include <sstream>
#include <vector>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

// The tests move time on by hand: Tick fires a timer a given number of times, so how old a reading
// is depends on the order and number of ticks and not on the clock. The thermometers are changed
// in the simulator between the ticks.
class WindowReadings : public WindowTest
{
protected:
    QString Temperature() { return Find<QLabel>(CHidVarnokDlg::IDC_TEMP)->text(); }

    void SetAll(const std::function<void(SimulatedThermometer&)>& change)
    {
        for (int i = 0; i < 2; ++i)
            Simulator().Change(i, change);
    }

    // The rows of the log file so far (none when there is no file yet).
    std::vector<std::string> LogRows()
    {
        // Each row is cut down to its last field. For "1,21.50 C\r" the last comma is at 1 and the
        // size is 10, so 10 - 1 - 2 = 7 characters remain: "21.50 C". The heading, which starts
        // with "NO,", is left out. Only one file of the folder is read, so a test must not make a
        // second.
        std::vector<std::string> rows;
        if (!std::filesystem::exists(dir / "logs"))
            return rows;
        std::istringstream lines(ReadBytes(std::filesystem::directory_iterator(dir / "logs")->path()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("NO,", 0) != 0)
                rows.push_back(line.substr(line.rfind(',') + 1, line.size() - line.rfind(',') - 2));  // no CR
        return rows;
    }

    // What the e-mail timer handed on: the temperature, or nothing.
    std::vector<std::optional<double>> ReportsDue(int ticks)
    {
        // One entry for each emailDue signal during the ticks. An entry without a value means that
        // a report fell due with no current reading; an empty list means that none fell due at
        // all. The connection is cut before returning because the slot writes into this local
        // list.
        std::vector<std::optional<double>> due;
        const auto connection = QObject::connect(&Acq(), &CAcquisition::emailDue,
                                                 [this, &due] { due.push_back(Acq().Chosen()->CurrentReading()); });
        Tick(kEmailTimer, ticks);
        QObject::disconnect(connection);
        return due;
    }
};

TEST_F(WindowReadings, AThermometerThatAnswersWithoutATemperatureIsShownAsSuchAndNotRecorded)
{
    const auto metrics = dir / "window.prom";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nEmailInterval=1\nSaveFileDirectroy="
                + (dir / "logs").string() + "\nMetricsFile=" + metrics.string() + "\n");
    Open();
    Acq().StartEmailTimer(kEmailTimerPeriod);
    Tick(kReadingTimer);
    Read(21.5);
    Tick(kSaveTimer);
    // The time is taken from the thermometer right after the reading, so the same line can be
    // looked for again once the value has gone stale.
    const std::string lastReading = "hidvarnok_last_reading_timestamp_seconds{device=\"HID Device 01\"} "
        + std::to_string(Acq().Chosen()->LastReadingTime()) + "\n";
    const auto holds = [](const std::string& expected) {
        return [expected](const std::string& text) { return text.find(expected) != std::string::npos; };
    };
    const std::string taken = ReadWhen(metrics, holds(lastReading));
    EXPECT_NE(taken.find(lastReading), std::string::npos) << taken;

    // Two empty answers: the value is two intervals old and still taken.
    Simulator().Change(0, [](SimulatedThermometer& t) { t.zeroReply = true; });
    Tick(kReadingTimer, 2);
    Tick(kSaveTimer);
    // Reading and saving are separate timers: the value of 21.5 is written again by the second
    // save although no new one came in, hence two equal rows.
    EXPECT_EQ(ReportsDue(1), (std::vector<std::optional<double>>{21.5}));
    EXPECT_EQ(LogRows(), (std::vector<std::string>{"21.50 C", "21.50 C"}));
    EXPECT_TRUE(window->StatusText().isEmpty()) << window->StatusText().toStdString();

    // The third: the last value is older than three intervals.
    Tick(kReadingTimer);
    EXPECT_TRUE(window->StatusText().startsWith("No reading arrives since ")) << window->StatusText().toStdString();
    // Three more saves add no row. The e-mail timer still falls due, but with no temperature to
    // hand on.
    Tick(kSaveTimer, 3);
    EXPECT_EQ(LogRows().size(), 2u);
    EXPECT_EQ(ReportsDue(2), (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
    // The temperature must vanish from the metrics file, while the time of the last reading stays,
    // so a reader of the file can see since when nothing has come.
    const std::string stale = ReadWhen(metrics, [](const std::string& text) {
        return text.find("hidvarnok_temperature_celsius") == std::string::npos;
    });
    EXPECT_EQ(stale.find("hidvarnok_temperature_celsius"), std::string::npos) << stale;
    EXPECT_NE(stale.find(lastReading), std::string::npos) << stale;
    // A stale reading is not a lost thermometer: reading goes on and the label keeps the last
    // value. Compare the reply that fails altogether, after which the list is empty and reading
    // has stopped.
    EXPECT_TRUE(Acq().IsReading());
    EXPECT_EQ(Temperature(), "TEMP:21.50 C");

    // The next valid reading ends it all.
    Simulator().Change(0, [](SimulatedThermometer& t) { t.zeroReply = false; });
    Read(22.0);
    EXPECT_TRUE(window->StatusText().isEmpty()) << window->StatusText().toStdString();
    Tick(kSaveTimer);
    EXPECT_EQ(LogRows(), (std::vector<std::string>{"21.50 C", "21.50 C", "22.00 C"}));
    EXPECT_EQ(ReportsDue(1), (std::vector<std::optional<double>>{22.0}));
    const std::string again = "hidvarnok_temperature_celsius{device=\"HID Device 01\"} 22.0000\n";
    EXPECT_NE(ReadWhen(metrics, holds(again)).find(again), std::string::npos);
}

TEST_F(WindowReadings, StopNeverMakesTheReadingStale)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    // After Stop no reading timer is fired, and the value still counts as current: all five due
    // reports carry 20.0. Only missing answers while reading make a value stale.
    Find<QRadioButton>(CHidVarnokDlg::IDC_STOP)->click();
    Acq().StartEmailTimer(kEmailTimerPeriod);
    Acq().SetEmailInterval(1);
    EXPECT_EQ(ReportsDue(5), (std::vector<std::optional<double>>(5, 20.0)));
    EXPECT_FALSE(Acq().Chosen()->ReadingStale());
}

TEST_F(WindowReadings, AReplyThatCannotBeReadLosesTheThermometer)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    // The count of replies fetched is kept to show below that the failure came at the reply: the
    // last command begins with 'T', so the request was sent, and a fetch was tried after it.
    const int readsBefore = Simulator().Snapshot(0).featureReads;
    Simulator().Change(0, [](SimulatedThermometer& t) { t.failFeatureRead = true; });
    Tick(kReadingTimer);
    // The command went out; its reply did not come in.
    EXPECT_EQ(Simulator().Snapshot(0).commands.back()[0], 'T');
    EXPECT_GT(Simulator().Snapshot(0).featureReads, readsBefore);
    EXPECT_EQ(Temperature(), "Waitting...");
    EXPECT_FALSE(Acq().IsReading());
    EXPECT_FALSE(Find<QRadioButton>(CHidVarnokDlg::IDC_READING)->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(CHidVarnokDlg::IDC_STOP)->isChecked());
    // Only thermometer 0 was made to fail, yet the whole list is emptied and the window waits for
    // a new detection.
    EXPECT_EQ(Find<QComboBox>(CHidVarnokDlg::IDC_DEVICE_LIST)->count(), 0);
    EXPECT_TRUE(Acq().NoDevice());
}

TEST_F(WindowReadings, EmailTimerFallsDueEveryIntervalAndWaitsForAReadingAfterARedetection)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nEmailInterval=3\n");
    Open();
    ASSERT_EQ(Acq().EmailTick(), 1);
    Acq().StartEmailTimer(kEmailTimerPeriod);
    Tick(kReadingTimer);
    Read(20.0);
    // The counter starts at 1: due on the third tick, then every third.
    std::vector<int> dueTicks;
    // One tick at a time, so that the number of the tick on which a report falls due is known.
    for (int tick = 1; tick <= 9; ++tick)
        if (!ReportsDue(1).empty())
            dueTicks.push_back(tick);
    EXPECT_EQ(dueTicks, (std::vector<int>{3, 6, 9}));

    // Both are taken away, so that no other thermometer can step in, and both come back before the
    // detection timer fires.
    SetAll([](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    ASSERT_TRUE(Acq().NoDevice());
    SetAll([](SimulatedThermometer& t) { t.present = true; });
    Tick(kDetectionTimer);
    Settle();
    ASSERT_TRUE(Acq().IsReading());
    // Six ticks are two full intervals of three, so a report held back only by the counter would
    // have shown up.
    EXPECT_TRUE(ReportsDue(6).empty());  // found again, no reading yet: nothing goes out

    Read(24.0);
    // Once a reading is there, three ticks bring exactly one report, with the new value and not
    // the 20.0 from before the loss.
    EXPECT_EQ(ReportsDue(3), (std::vector<std::optional<double>>{24.0}));
}

TEST_F(WindowReadings, ChoosingTheSecondThermometerTakesItsOwnCalibration)
{
    // The records are set before the window opens and differ, so a calibration carried over from
    // the first thermometer would show: the first is expected to give 1.0, the second -1.5.
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'X', 21, 0, 21, 0}; });
    Simulator().Change(1, [](SimulatedThermometer& t) {
        t.record = {0, 'X', 18, 5, 18, 5};
        t.temperatureCode = Code(30.0);
    });
    Open();
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), 1.0);
    auto* list = Find<QComboBox>(CHidVarnokDlg::IDC_DEVICE_LIST);
    list->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit list->activated(1);
    Settle();
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), -1.5);
    EXPECT_EQ(Find<QLineEdit>(CSettingPage::IDC_CALIBRATION)->text(), "-1.5");
    Tick(kReadingTimer, 2);
    // The second thermometer measures 30.0, and 30.0 - 1.5 = 28.50. With the first one's
    // calibration it would be 31.00.
    EXPECT_EQ(Temperature(), "TEMP:28.50 C");
}

TEST_F(WindowReadings, TheUdevHintComesOnlyWithAThermometerThatMayNotBeOpened)
{
    SetAll([](SimulatedThermometer& t) { t.openFails = true; });
    Open(false);
    EXPECT_TRUE(window->StatusText().contains("Permission denied")) << window->StatusText().toStdString();
    EXPECT_TRUE(window->StatusText().contains("udev rule"));

    // A table already full is no matter of permissions.
    SetAll([](SimulatedThermometer& t) { t.openFails = false; });
    // A copy of a working thermometer is added once for each slot. With the two already there that
    // is more than the table takes, and as all of them can be opened, the message must be about
    // the full table alone.
    SimulatedThermometer more = Simulator().Snapshot(0);
    more.openFails = false;
    for (int i = 0; i < kSlotCount; ++i)
        Simulator().Add(more);
    Tick(kDetectionTimer);
    Settle();
    EXPECT_TRUE(window->StatusText().contains("the table holds 32 thermometers")) << window->StatusText().toStdString();
    EXPECT_FALSE(window->StatusText().contains("udev")) << window->StatusText().toStdString();
}

}  // namespace
