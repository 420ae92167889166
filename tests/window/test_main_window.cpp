// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on two simulated thermometers: start-up, readings and what
// they produce, the timers' interval rules, loss and re-detection, the zero
// reply, the log file, the settings file and closing.
#include "window_fixture.h"
#include "hidvarnok_version.h"

#include "CurvePage.h"
#include "TChart.h"

#include <QLineSeries>

#include "CurvePage.h"
#include "LogPage.h"
#include "OutputStart.h"
#include "Probe.h"
#include "stalled_fifo.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

const std::filesystem::path kFixtures = HIDVARNOK_MONITOR_FIXTURES;

// What this process writes on standard error while it lives.
class StandardErrorCapture
{
public:
    explicit StandardErrorCapture(std::filesystem::path file) : m_file(std::move(file))
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture() { Text(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Ends the capture; what was written.
    std::string Text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        return ReadBytes(m_file);
    }

private:
    std::filesystem::path m_file;
    int m_saved = -1;
};

// Closes every modal message box that comes up, keeping its text.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class MainWindow : public WindowTest
{
protected:
    QString Text(int id) { return Find<QLabel>(id)->text(); }
    QComboBox* DeviceList() { return Find<QComboBox>(CHidVarnokDlg::IDC_DEVICE_LIST); }
    QRadioButton* Reading() { return Find<QRadioButton>(CHidVarnokDlg::IDC_READING); }
    QRadioButton* Stop() { return Find<QRadioButton>(CHidVarnokDlg::IDC_STOP); }
    int LogRows() { return window->LogPage()->List()->model()->rowCount(); }
    int Points() { return window->CurvePage()->PointCounter(); }

    void Unplug(bool present)
    {
        for (int i = 0; i < 2; ++i)
            Simulator().Change(i, [present](SimulatedThermometer& t) { t.present = present; });
    }
};

TEST_F(MainWindow, StartsWithTwoThermometersAndReads)
{
    Open();
    EXPECT_EQ(window->windowTitle(), "HID Varnok V" HIDVARNOK_VERSION "       BY Lumacore");
    ASSERT_EQ(DeviceList()->count(), 2);
    EXPECT_EQ(DeviceList()->itemText(0), "HID Device 01");
    EXPECT_EQ(DeviceList()->itemText(1), "HID Device 02");
    EXPECT_EQ(DeviceList()->currentIndex(), 0);
    EXPECT_TRUE(Reading()->isChecked());
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP");
    EXPECT_EQ(window->IndicatorColour(), QColor(255, 249, 114));
    EXPECT_EQ(window->Tabs()->currentIndex(), CHidVarnokDlg::TabCurve);
    EXPECT_EQ(window->Tabs()->tabText(0), "Log");
    EXPECT_EQ(window->Tabs()->tabText(1), "Curve");
    EXPECT_EQ(window->Tabs()->tabText(2), "Email");
    EXPECT_EQ(window->Tabs()->tabText(3), "Setting");

    // The reading counter starts at 0: with an interval of 1 the first
    // reading comes on the second tick.
    Tick(kReadingTimer);
    EXPECT_EQ(Points(), 0);
    Read(20.0);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:20.00 C");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MAX), "Max Temp:20.00");
    EXPECT_EQ(window->IndicatorColour(), QColor(255, 249, 141));
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(LogRows(), 1);

    Read(30.0);
    EXPECT_EQ(window->IndicatorColour(), QColor(128, 255, 128));
    Read(30.0);
    EXPECT_EQ(window->IndicatorColour(), QColor(255, 249, 141));
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MAX), "Max Temp:30.00");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MIN), "Min Temp:20.00");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_AVG), "Avg Temp:27.50");
    EXPECT_EQ(Points(), 3);
    EXPECT_EQ(LogRows(), 3);
    const QModelIndex last = window->LogPage()->List()->model()->index(2, 2);
    EXPECT_EQ(last.data().toString(), "30.00 C");
}

TEST_F(MainWindow, ReadingIntervalAndBusyStep)
{
    WriteConfig("[ConfigInfo]\nReadInterval=5\n");
    Open();
    std::vector<int> readingTicks;
    for (int tick = 1; tick <= 16; ++tick) {
        const int before = Points();
        Tick(kReadingTimer);
        if (Points() != before)
            readingTicks.push_back(tick);
    }
    EXPECT_EQ(readingTicks, (std::vector<int>{6, 11, 16}));

    // A tick that falls due while a step is still running does nothing and
    // leaves the counter due for the next tick.
    // The step is held in the thermometer's wait for its reply.
    std::promise<void> reply;
    SetSleepFunction([answered = reply.get_future().share()](int) { answered.wait(); });
    Tick(kReadingTimer, 4);
    Acq().OnTimer(kReadingTimer);  // starts the step
    ASSERT_TRUE(Acq().Chosen()->Busy());
    for (int i = 0; i < 5; ++i)
        Acq().OnTimer(kReadingTimer);
    EXPECT_EQ(Acq().Chosen()->ReadTick(), 6);
    reply.set_value();
    Settle();
    SetSleepFunction([](int) {});
    const int before = Points();
    Tick(kReadingTimer);
    EXPECT_EQ(Points(), before + 1);
    EXPECT_EQ(Acq().Chosen()->ReadTick(), 1);
}

TEST_F(MainWindow, StopAndReadingKeepTheCounters)
{
    WriteConfig("[ConfigInfo]\nReadInterval=5\n");
    Open();
    Tick(kReadingTimer, 3);
    Stop()->click();
    EXPECT_FALSE(Acq().Timers().IsRunning(kReadingTimer));
    EXPECT_FALSE(Acq().Timers().IsRunning(kSaveTimer));
    // Stopped shows, until reading again.
    EXPECT_TRUE(window->StatusText().contains("Stopped")) << window->StatusText().toStdString();
    Reading()->click();
    EXPECT_TRUE(Acq().Timers().IsRunning(kReadingTimer));
    EXPECT_TRUE(Acq().Timers().IsRunning(kSaveTimer));
    EXPECT_FALSE(window->StatusText().contains("Stopped")) << window->StatusText().toStdString();
    EXPECT_EQ(Acq().Chosen()->ReadTick(), 3);
}

TEST_F(MainWindow, UnplugAndPlugAgain)
{
    Open();
    Tick(kReadingTimer);
    Read(25.0);
    Unplug(false);
    Tick(kReadingTimer);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "Waitting...");
    EXPECT_FALSE(Reading()->isEnabled());
    EXPECT_FALSE(Stop()->isEnabled());
    EXPECT_TRUE(Stop()->isChecked());
    EXPECT_EQ(DeviceList()->count(), 0);
    EXPECT_FALSE(Acq().IsReading());
    EXPECT_DOUBLE_EQ(Acq().Chosen()->CurTemp(), 0.0);

    Tick(kDetectionTimer);  // still nothing there
    EXPECT_EQ(DeviceList()->count(), 0);

    Unplug(true);
    Tick(kDetectionTimer);
    Settle();
    EXPECT_EQ(DeviceList()->count(), 2);
    EXPECT_TRUE(Reading()->isChecked());
    EXPECT_TRUE(Reading()->isEnabled());
    EXPECT_TRUE(Acq().IsReading());
    EXPECT_TRUE(Acq().Chosen()->NoReading());

    Read(10.0);  // the statistics start afresh
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MAX), "Max Temp:10.00");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MIN), "Min Temp:10.00");
}

TEST_F(MainWindow, ZeroReplyIsNoReading)
{
    Open();
    Tick(kReadingTimer);
    Read(21.5);
    Simulator().Change(0, [](SimulatedThermometer& t) { t.zeroReply = true; });
    Tick(kReadingTimer);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:21.50 C");
    EXPECT_DOUBLE_EQ(Acq().Chosen()->CurTemp(), 21.5);
    EXPECT_EQ(Points(), 1);
    EXPECT_EQ(LogRows(), 1);
    EXPECT_TRUE(Acq().IsReading());
    EXPECT_EQ(DeviceList()->count(), 2);
}

TEST_F(MainWindow, CalibrationAndUnitShapeTheValue)
{
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'X', 21, 0, 21, 0}; });
    WriteConfig("[ConfigInfo]\nUnit=F\nReadInterval=1\n");
    Open();
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), 1.0);
    Tick(kReadingTimer);
    Read(20.0);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:69.00 F");
}

TEST_F(MainWindow, ForeignIdentityIsReportedAndUsed)
{
    Simulator().Change(0, [](SimulatedThermometer& t) { t.record = {0, 'Y', 18, 5, 18, 5}; });
    Open();
    auto* box = window->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "is not HidVarnok");
    EXPECT_EQ(box->windowTitle(), "HID_Varnok");
    EXPECT_DOUBLE_EQ(Acq().Chosen()->Calibration(), -1.5);
    EXPECT_TRUE(Acq().IsReading());
}

TEST_F(MainWindow, DeviceListToolTipShowsTheLastingNameOfTheChosenThermometer)
{
    WriteConfig(ReadBytes(dir / "Config.ini") + "[Thermometers]\nsim-1.2=Freezer A\n");
    Open();
    EXPECT_EQ(DeviceList()->itemText(0), "HID Device 01");
    EXPECT_EQ(DeviceList()->itemText(1), "HID Device 02 (Freezer A)");  // its given name beside
    EXPECT_EQ(DeviceList()->toolTip(), "Thermometer: sim-1.1");  // no name given: where it is plugged
    DeviceList()->setCurrentIndex(1);
    emit DeviceList()->activated(1);
    Settle();
    EXPECT_EQ(DeviceList()->toolTip(), "Thermometer: Freezer A");
}

TEST_F(MainWindow, ChoosingTheSecondThermometerReadsIt)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    Simulator().Change(1, [](SimulatedThermometer& t) { t.temperatureCode = Code(31.0); });
    DeviceList()->setCurrentIndex(1);
    emit DeviceList()->activated(1);
    Settle();
    Tick(kReadingTimer);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:31.00 C");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MIN), "Min Temp:20.00");  // statistics carry on
    // The second one's points go on in a curve of their own under its name;
    // the first one's keep theirs.
    CTChart* chart = window->CurvePage()->Chart();
    const int first = window->CurvePage()->SeriesOf(0);
    const int then = window->CurvePage()->SeriesOf(1);
    ASSERT_GE(first, 0);
    ASSERT_GE(then, 0);
    EXPECT_EQ(chart->DrawnSeries(first)->name(), "HID Device 01");
    EXPECT_EQ(chart->DrawnSeries(then)->name(), "HID Device 02");
    for (const auto& [series, value] : {std::pair{first, 20.0}, std::pair{then, 31.0}}) {
        const auto& points = chart->Points(series);
        ASSERT_GE(points.Size(), 1u);
        for (std::size_t i = 0; i < points.Size(); ++i)
            EXPECT_EQ(points.Y(i), value) << series << " " << i;
    }
    // It goes on where the first one stopped, it does not start again.
    EXPECT_GE(chart->Points(then).X(0), chart->Points(first).X(chart->Points(first).Size() - 1))
        << chart->Points(first).Size();
    const SimulatedThermometer second = Simulator().Snapshot(1);
    ASSERT_GE(second.commands.size(), 2u);
    EXPECT_EQ(second.commands[0][0], 'C');
}

// ReadAll=1: every thermometer read and logged into a folder of its own,
// the chosen one shown with its own values, table and curve.
TEST_F(MainWindow, ReadAllLogsEveryThermometerAndShowsTheChosenOnesOwn)
{
    PlugSteady({10.0, 20.0, 30.0});  // ports sim-1.1, sim-1.2, sim-1.3
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nReadAll=1\nCurveInner=1\nSaveFileDirectroy="
                + (dir / "logs").string() + "\n[Thermometers]\nsim-1.2=Freezer A\n");
    Open();
    Tick(kReadingTimer, 2);
    Tick(kSaveTimer);
    Simulator().Change(2, [](SimulatedThermometer& s) { s.temperatureCode = Code(31.0); });
    Tick(kReadingTimer);

    for (const char* folder : {"sim-1.1", "Freezer A", "sim-1.3"}) {
        ASSERT_TRUE(std::filesystem::is_directory(dir / "logs" / folder)) << folder;
        const auto file = *std::filesystem::directory_iterator(dir / "logs" / folder);
        EXPECT_EQ(CountOf(ReadBytes(file.path()), " C\r\n"), 1) << folder;
    }
    ASSERT_EQ(DeviceList()->count(), 3);
    EXPECT_EQ(DeviceList()->itemText(1), "Freezer A: 20.00 C");
    EXPECT_EQ(DeviceList()->itemText(2), "sim-1.3: 31.00 C");

    const struct {
        int index;
        const char* temp;
        const char* max;
        int readings;
    } choices[] = {{2, "TEMP:31.00 C", "Max Temp:31.00", 2}, {1, "TEMP:20.00 C", "Max Temp:20.00", 2},
                   {0, "TEMP:10.00 C", "Max Temp:10.00", 2}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.index);
        DeviceList()->setCurrentIndex(c.index);
        emit DeviceList()->activated(c.index);
        Settle();
        EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), c.temp);
        EXPECT_EQ(Text(CHidVarnokDlg::IDC_MAX), c.max);
        EXPECT_EQ(LogRows(), c.readings);
        EXPECT_EQ(Points(), c.readings);
        const QString last = window->LogPage()->List()->model()->index(c.readings - 1, 2).data().toString();
        EXPECT_EQ(QStringLiteral("TEMP:") + last, c.temp);
    }
    // The next reading of the chosen thermometer goes to its own view only.
    Tick(kReadingTimer);
    EXPECT_EQ(LogRows(), 3);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:10.00 C");
}

// Names that would meet: the status line says so and the thermometers keep
// their locations.
TEST_F(MainWindow, ReadAllWithNamesThatWouldMeetUsesTheLocations)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nReadAll=1\nSaveFileDirectroy=" + (dir / "logs").string()
                + "\n[Thermometers]\nsim-1.1=Twin\nsim-1.2=Twin\n");
    Open();
    EXPECT_TRUE(window->StatusText().contains(
        "[Thermometers]: sim-1.1=Twin and sim-1.2=Twin give the same name; both use their location"))
        << window->StatusText().toStdString();
    ASSERT_EQ(DeviceList()->count(), 2);
    EXPECT_EQ(DeviceList()->itemText(0), "sim-1.1");
    EXPECT_EQ(DeviceList()->itemText(1), "sim-1.2");
}

// A log folder that does not exist (a typo) is made at start and said in
// the status with its full path; one that exists is not mentioned.
TEST_F(MainWindow, AMissingLogFolderIsMadeAndSaid)
{
    const std::string folder = (dir / "logz").string() + "/";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + folder + "\n");
    Open();
    const QString said = QString::fromStdString("SaveFileDirectroy: created the folder " + folder + " for the log files");
    EXPECT_EQ(window->StatusText().count(said), 1) << window->StatusText().toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    window.reset();
    Open();
    EXPECT_FALSE(window->StatusText().contains("created the folder")) << window->StatusText().toStdString();
}

TEST_F(MainWindow, LogPageWrapsAfter32768Rows)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    window->LogRow(0) = 32768;
    Read(21.0);
    EXPECT_EQ(LogRows(), 1);
    EXPECT_EQ(window->LogRow(0), 1);
    EXPECT_EQ(window->LogPage()->List()->model()->index(0, 0).data().toString(), "1");
    EXPECT_EQ(Points(), 2);  // the curve is not affected
}

TEST_F(MainWindow, NoThermometerAtStart)
{
    Simulator().Reset(0);
    Open(false);
    EXPECT_EQ(DeviceList()->count(), 0);
    EXPECT_FALSE(Reading()->isChecked());
    EXPECT_FALSE(Stop()->isChecked());
    EXPECT_TRUE(Reading()->isEnabled());
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP");
    EXPECT_TRUE(Acq().Timers().IsRunning(kDetectionTimer));
    // The settings were loaded all the same.
    EXPECT_EQ(Acq().Settings().readInterval, 1);

    Simulator().Reset(1);
    Tick(kDetectionTimer);
    Settle();
    EXPECT_EQ(DeviceList()->count(), 1);
    EXPECT_TRUE(Reading()->isChecked());
}

TEST_F(MainWindow, UnopenableThermometerIsExplained)
{
    Simulator().Change(0, [](SimulatedThermometer& t) { t.openFails = true; });
    Simulator().Change(1, [](SimulatedThermometer& t) { t.openFails = true; });
    Open(false);
    EXPECT_TRUE(window->StatusText().contains("Permission denied")) << window->StatusText().toStdString();
    EXPECT_TRUE(window->StatusText().contains("udev rule"));
}

TEST_F(MainWindow, SaveTimerWritesTheLogAndShowsFailures)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=2\nSaveFileDirectroy=" + (dir / "logs").string() + "\n");
    Open();
    Tick(kSaveTimer, 2);  // no reading yet: nothing written
    EXPECT_TRUE(std::filesystem::is_empty(dir / "logs"));
    Tick(kReadingTimer);
    Read(23.5);
    Tick(kSaveTimer);  // tick 3: not due
    EXPECT_TRUE(std::filesystem::is_empty(dir / "logs"));
    Tick(kSaveTimer);
    ASSERT_FALSE(std::filesystem::is_empty(dir / "logs"));
    const auto file = *std::filesystem::directory_iterator(dir / "logs");
    const std::string csv = ReadBytes(file.path());
    EXPECT_EQ(csv.substr(0, 18), "NO,DateTime,Temp\r\n");
    EXPECT_NE(csv.find(",23.50 C\r\n"), std::string::npos);
    EXPECT_TRUE(window->StatusText().isEmpty());

    // A directory that cannot be made: shown, then retried once it can.
    WriteBytes(dir / "blocked", "a file where a directory should be");
    Acq().SetSaveDir((dir / "blocked" / "logs").string());
    Tick(kSaveTimer, 2);
    EXPECT_TRUE(window->StatusText().startsWith("Log not written:")) << window->StatusText().toStdString();
    std::filesystem::remove(dir / "blocked");
    Tick(kSaveTimer, 2);
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_TRUE(std::filesystem::exists(dir / "blocked" / "logs"));
}

TEST_F(MainWindow, CloseSavesEscDoesNot)
{
    WriteConfig("; kept\n[Other]\nkey=value\n[ConfigInfo]\nReadInterval=7\nSaveItems=3\n");
    Open();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &esc);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ReadBytes(dir / "Config.ini").find("SaveFileDirectroy"), std::string::npos);

    Acq().SetReadInterval(9);
    window->close();
    const std::string saved = ReadBytes(dir / "Config.ini");
    EXPECT_NE(saved.find("; kept\n[Other]\nkey=value\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ReadInterval=9"), std::string::npos) << saved;
    EXPECT_NE(saved.find("SaveItems=3"), std::string::npos) << saved;
    EXPECT_NE(saved.find("CurveInner=1"), std::string::npos) << saved;
}

TEST_F(MainWindow, UnitSwitchKeepsTheStatistics)
{
    Open();
    Tick(kReadingTimer);
    Read(20.0);
    Read(30.0);
    Acq().SetUnit(false);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_AVG), "Avg Temp:77.00");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MAX), "Max Temp:86.00");
    Acq().SetUnit(true);
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_AVG), "Avg Temp:25.00");
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_MIN), "Min Temp:20.00");
}

TEST_F(MainWindow, StopDuringACalibrationWriteStaysStopped)
{
    Open();
    CAcquisition::CalibrationResult result = CAcquisition::CalibrationResult::Failed;
    bool done = false;
    Acq().WriteCalibration(30, [&](CAcquisition::CalibrationResult r) {
        result = r;
        done = true;
    });
    Stop()->click();  // while the exchange is on the device thread
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(result, CAcquisition::CalibrationResult::Written);
    EXPECT_FALSE(Acq().Timers().IsRunning(kReadingTimer));
    EXPECT_TRUE(Stop()->isChecked());
}

TEST_F(MainWindow, KeepsTheMetricsFileTheKeyNames)
{
    const auto metrics = dir / "window.prom";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nMetricsFile=" + metrics.string() + "\n");
    Open();
    Tick(kReadingTimer);
    Read(19.5);
    const std::string reading = "hidvarnok_temperature_celsius{device=\"HID Device 01\"} 19.5000\n";
    const std::string text = ReadWhen(metrics, [&](const std::string& t) { return t.find(reading) != std::string::npos; });
    EXPECT_NE(text.find(reading), std::string::npos) << text;
    window->close();
    EXPECT_NE(ReadBytes(dir / "Config.ini").find("MetricsFile=" + metrics.string()), std::string::npos);
}

// A settings file that gives the defaults says so in the status line for the
// whole run, whatever else comes there, and what cannot be saved over is
// left alone at the close, which says why once.
struct DefaultsCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* status;  // %1 = the file's path
    const char* notSaved;  // the close's message, %1 = the file's path; empty: saved
};

class SettingsDefaults : public MainWindow, public ::testing::WithParamInterface<DefaultsCase>
{
};

TEST_P(SettingsDefaults, StayAnnouncedAndTheCloseSaysOnceWhatWasNotSaved)
{
    const DefaultsCase& c = GetParam();
    const auto file = dir / "Config.ini";
    std::filesystem::remove(file);
    c.make(file);
    const std::string before = std::filesystem::is_regular_file(file) ? ReadBytes(file) : "";
    Open();  // the detection at start comes after the settings
    const QString path = QString::fromStdString(file.string());
    const QString status = QString::fromUtf8(c.status).arg(path);
    EXPECT_TRUE(window->StatusText().contains(status)) << window->StatusText().toStdString();
    EXPECT_EQ(Acq().Settings().readInterval, 5) << "the defaults";

    emit Acq().detectionProblems({}, false);
    emit Acq().logSaved(0, true, {});
    EXPECT_TRUE(window->StatusText().contains(status)) << window->StatusText().toStdString();

    BoxAnswerer boxes;
    StandardErrorCapture err(dir / "stderr");
    window->close();
    const std::string said = err.Text();
    if (*c.notSaved) {
        const QString reason = QString::fromUtf8(c.notSaved).arg(path);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains(reason)) << boxes.texts[0].toStdString();
        EXPECT_EQ(CountOf(said, "hid-varnok: Settings not saved: "), 1) << said;
        EXPECT_NE(said.find(reason.toStdString()), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::is_regular_file(file) && ReadBytes(file) != before) << "left as it was";
        EXPECT_EQ(window->Finish(), 0);
    } else {
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_EQ(said.find("hid-varnok:"), std::string::npos) << said;
        CIniFile saved;
        ASSERT_TRUE(saved.Load(file));
        EXPECT_TRUE(saved.HasKey("ConfigInfo", "ReadInterval"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsDefaults,
    ::testing::Values(
        DefaultsCase{"Fifo", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                     "Settings not read: read %1: not a regular file (a FIFO). Defaults used; they will not be "
                     "saved over the file.",
                     "Settings not saved: the file could not be read at start (read %1: not a regular file (a FIFO))"},
        DefaultsCase{"Directory", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
                     "Settings not read: read %1: Is a directory.",
                     "Settings not saved: the file could not be read at start (read %1: Is a directory)"},
        DefaultsCase{"Binary",
                     [](const std::filesystem::path& file) {
                         std::filesystem::copy_file(kFixtures / "hostile" / "binary.ini", file);
                     },
                     "Defaults used, because %1 is not text. The settings will not be saved over it.",
                     "Settings not saved: %1 is not text"},
        DefaultsCase{"KeysOutsideTheSection",
                     [](const std::filesystem::path& file) {
                         std::filesystem::copy_file(kFixtures / "hostile" / "keys_outside.ini", file);
                     },
                     "Defaults used, because %1 has no [ConfigInfo] section.", ""}),
    [](const ::testing::TestParamInfo<DefaultsCase>& param) { return std::string(param.param.name); });

// Log rows that wait when the window closes: one more try, and what still
// cannot be written goes to standard error as CSV lines, with a message box.
TEST_F(MainWindow, LogRowsThatCannotBeWrittenAtTheCloseAreNotLost)
{
    std::filesystem::remove(dir / "logs");
    WriteBytes(dir / "logs", "a file where the directory belongs");
    Open();
    Tick(kReadingTimer);
    Read(23.5);
    Tick(kSaveTimer, 2);
    // Said at start too, as a folder that cannot be made.
    EXPECT_TRUE(window->StatusText().contains("\nLog not written:")) << window->StatusText().toStdString();

    BoxAnswerer boxes;
    StandardErrorCapture err(dir / "stderr");
    window->close();
    const std::string said = err.Text();
    const std::string logs = (dir / "logs").string() + "/";
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("2 log row(s) could not be written, because create directory "
                                        + QString::fromStdString(logs) + ": Not a directory."))
        << boxes.texts[0].toStdString();
    const std::regex expected("hid-varnok: 2 log rows not written, because create directory " + logs
                              + ": Not a directory; they follow as CSV lines\n"
                                "hid-varnok: rows of " + logs + "[0-9YmdHMS]+\\.csv:\n"
                                "1,[-0-9]{10} [:0-9]{8},23\\.50 C\n"
                                "2,[-0-9]{10} [:0-9]{8},23\\.50 C\n");
    EXPECT_TRUE(std::regex_search(said, expected)) << said;  // Qt may add its own lines
    EXPECT_EQ(window->Finish(), 1) << "the exit code";
}

TEST_F(MainWindow, LogRowsThatWaitAreWrittenAtTheClose)
{
    std::filesystem::remove(dir / "logs");
    WriteBytes(dir / "logs", "a file where the directory belongs");
    Open();
    Tick(kReadingTimer);
    Read(23.5);
    Tick(kSaveTimer, 2);
    std::filesystem::remove(dir / "logs");

    BoxAnswerer boxes;
    window->close();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(window->Finish(), 0);
    const auto file = *std::filesystem::directory_iterator(dir / "logs");
    EXPECT_EQ(CountOf(ReadBytes(file.path()), ",23.50 C\r\n"), 2);
}

// A disk that does not answer holds up the log writer only: readings, the
// list and the curve go on, and the rows follow in order once it answers.
TEST_F(MainWindow, StalledLogDiskLeavesReadingsAndTheCurveRunning)
{
    Open();
    std::filesystem::create_directories(dir / "logs");
    StalledFifo disk(dir / "logs" / "stalled.csv");
    ASSERT_TRUE(disk.Made());
    Acq().Chosen()->Log().m_saveFile = "stalled.csv";
    Tick(kReadingTimer);
    for (int i = 0; i < 5; ++i) {
        Simulator().Change(0, [i](SimulatedThermometer& t) { t.temperatureCode = Code(20.0 + i); });
        Acq().OnTimer(kReadingTimer);
        ASSERT_TRUE(WaitFor([this] { return !Acq().DeviceBusy(); }));
        Acq().OnTimer(kSaveTimer);  // from the first row on, the writer waits for the disk
    }
    EXPECT_FALSE(disk.ReleasedByWatchdog()) << "the window waited for the disk";
    EXPECT_TRUE(Acq().LogBusy());
    EXPECT_EQ(Text(CHidVarnokDlg::IDC_TEMP), "TEMP:24.00 C");
    EXPECT_EQ(Points(), 5);
    EXPECT_EQ(LogRows(), 5);
    EXPECT_TRUE(Acq().Timers().IsRunning(kReadingTimer));
    EXPECT_TRUE(Acq().Timers().IsRunning(kSaveTimer));

    disk.Release();
    ASSERT_TRUE(WaitFor([&] { return !Acq().LogBusy(); }));
    const std::regex rows("1,[-0-9: ]{19},20\\.00 C\r\n2,[-0-9: ]{19},21\\.00 C\r\n3,[-0-9: ]{19},22\\.00 C\r\n"
                          "4,[-0-9: ]{19},23\\.00 C\r\n5,[-0-9: ]{19},24\\.00 C\r\n");
    EXPECT_TRUE(std::regex_match(disk.Received(), rows)) << disk.Received();
    EXPECT_TRUE(window->StatusText().isEmpty()) << window->StatusText().toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetSleepFunction([](int) {});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no notifications on the developer's desktop
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// With no thermometer the window says what to do, in either way of following
// them; the steps are gone as soon as one is found.
class FirstRun : public WindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FirstRun, StepsWhileNoThermometerGoneWhenOneIsFound)
{
    Simulator().Reset(0);
    WriteConfig(std::string("[ConfigInfo]\nReadAll=") + (GetParam() ? "1" : "0") + "\nSaveFileDirectroy="
                + (dir / "logs").string() + "\n[Thermometers]\n1-1.9=Attic\n");
    Open(false);
    const QString status = window->StatusText();
    EXPECT_TRUE(status.contains("[Thermometers]: no thermometer at 1-1.9 yet")) << status.toStdString();
    EXPECT_TRUE(status.contains("No thermometer found")) << status.toStdString();
    EXPECT_TRUE(status.contains("lsusb")) << status.toStdString();
    EXPECT_TRUE(status.contains("1130:660c")) << status.toStdString();
    EXPECT_TRUE(status.contains(InstalledUdevRule())) << status.toStdString();
    EXPECT_TRUE(status.contains("the group hidvarnok")) << status.toStdString();
    EXPECT_TRUE(status.contains("hidvarnok-probe")) << status.toStdString();

    Simulator().Reset(1);
    Acq().OnTimer(kDetectionTimer);
    EXPECT_TRUE(WaitFor([this] { return !window->StatusText().contains("No thermometer found"); }))
        << window->StatusText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(FollowingOneOrAll, FirstRun, ::testing::Bool());

// The window's status holds every note that --check-config prints on the
// same file.
TEST_F(MainWindow, ShowsTheNotesOfCheckConfig)
{
    WriteConfig("[ConfigInfo]\nUnit=K\nReadInterval=ten\nReadInterval=5\nm_ALower=60\nSaveDir=/srv\n"
                "WebUsersFile=/nonexistent/users\nSaveFileDirectroy="
                + (dir / "logs").string() + "\n[Thermometers]\nsim-1.1=Freezer\x7F\n");
    char* printed = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&printed, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(CheckConfig(dir / "Config.ini", "hid-varnok", out), 1);
    std::fclose(out);
    const QStringList lines = QString::fromUtf8(printed).split('\n', Qt::SkipEmptyParts);
    std::free(printed);
    Open();
    const QString prefix = QString::fromStdString((dir / "Config.ini").string()) + ": ";
    ASSERT_GE(lines.size(), 7);
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        EXPECT_TRUE(window->StatusText().contains(line.mid(prefix.size()))) << line.toStdString() << "\nin\n"
                                                                             << window->StatusText().toStdString();
    }
}

// A settings file named with --config that does not exist is said once, in
// the status line; the defaults are saved there at the end.
TEST_F(MainWindow, ANamedConfigThatDoesNotExistIsSaid)
{
    const std::filesystem::path missing = dir / "elsewhere.ini";
    window = std::make_unique<CHidVarnokDlg>(missing);
    window->SayWhenTheConfigIsMissing();
    Acq().Timers().SetDeliveryEnabled(false);
    window->show();
    window->OnInitDialog();
    Settle();
    const QString said = QString::fromStdString(missing.string())
        + " does not exist. Defaults used; they are saved there at the end.";
    EXPECT_EQ(window->StatusText().count(said), 1) << window->StatusText().toStdString();
    window->close();
    window->Finish();
    EXPECT_TRUE(std::filesystem::exists(missing));
}
