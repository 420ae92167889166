// SPDX-License-Identifier: GPL-3.0-or-later
// The headless service: on simulated thermometers in this process for the
// cycle, the password and the metrics; as a separate process for the exit
// on SIGTERM and for --once.
#include "EmailOutput.h"
#include "HeadlessService.h"
#include "HistoryStore.h"
#include "Metrics.h"
#include "MetricsFileOutput.h"
#include "DeviceLibrary.h"
#include "MailTestKit.h"
#include "SimulatedHid.h"
#include "child_process.h"
#include "stalled_fifo.h"
#include "temp_dir.h"
#include "WebTestKit.h"
#include "alarm_rules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

// The service's e-mail reports.
CEmailReport& Report(CHeadlessService& service)
{
    return dynamic_cast<CEmailOutput&>(*service.Outputs().Find("email")).Report();
}

bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// What a stream received, read back from its temporary file.
std::string Contents(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    std::fseek(stream, 0, SEEK_END);
    return text;
}

int CountLines(const std::string& text, const std::string& containing)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(containing) != std::string::npos;
    return count;
}

class Service : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimulatedBackend()->Reset(2);  // ports sim-1.1 and sim-1.2
        for (int i = 0; i < 2; ++i)
            SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.drift = false; });
        WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=2\nSaveFileDirectroy=" + (dir / "logs").string()
                    + "\n");
    }

    // Following every thermometer (--all) rather than the chosen one.
    virtual bool All() const { return false; }
    // The settings file; following every thermometer, the first is named.
    void WriteConfig(const std::string& text)
    {
        WriteBytes(dir / "Config.ini", text + hidvarnok::test::kImmediateAlarms
                                           + (All() ? "[Thermometers]\nsim-1.1=Freezer A\n" : ""));
    }
    // The first thermometer as the lines, the log and the metrics know it.
    std::string Name() const { return All() ? "Freezer A" : "HID Device 01"; }
    std::string Prefix() const { return All() ? "Freezer A: " : ""; }  // before its lines of its own
    // Where StallTheLog sends the first thermometer's rows: a FIFO there
    // stands for a disk that does not answer.
    std::filesystem::path StalledLogFile() const
    {
        std::filesystem::create_directories(Logs());
        return Logs() / "stalled.csv";
    }
    // Rows are saved every second from the next tick on, into StalledLogFile.
    void StallTheLog()
    {
        Acq().Chosen()->Log().m_saveFile = StalledLogFile().filename();
        Acq().SetSaveInterval(1);
        Acq().OnTimer(kReadingTimer);  // the first tick after a start is not due
    }
    // One reading, then one save, without waiting for the log.
    void ReadAndSaveOnce()
    {
        Acq().OnTimer(kReadingTimer);
        ASSERT_TRUE(WaitFor([this] { return !Acq().DeviceBusy(); }));
        Acq().OnTimer(kSaveTimer);
    }
    // The metrics file once it shows the state as it is now: it is written
    // at most every kMetricsFileInterval, not at each reading.
    std::string CurrentMetrics(const std::filesystem::path& file)
    {
        std::string text;
        EXPECT_TRUE(WaitFor([&] {
            text = ReadBytes(file);
            return text == MetricsText(Acq(), service->Outputs().Statuses());
        })) << text;
        return text;
    }
    std::filesystem::path Logs() const { return All() ? dir / "logs" / "Freezer A" : dir / "logs"; }
    std::string Labels() const
    {
        return All() ? "{device=\"HID Device 01\",thermometer=\"Freezer A\"}" : "{device=\"HID Device 01\"}";
    }
    void TearDown() override
    {
        service.reset();
        std::fclose(out);
        std::fclose(err);
    }

    // Starts the service as options say, with the timers in the test's hands.
    void Launch(const ServiceOptions& options)
    {
        service = std::make_unique<CHeadlessService>(options, out, err);
        std::string error;
        ASSERT_TRUE(service->Start(error)) << error;
        Acq().Timers().SetDeliveryEnabled(false);
        Settle();
    }
    // The same on Config.ini in the fixture's mode; it reads from the start.
    void Start(ServiceOptions options = {})
    {
        options.config = dir / "Config.ini";
        options.all = All();
        Launch(options);
        ASSERT_TRUE(Acq().IsReading());
    }

    CAcquisition& Acq() { return service->Acquisition(); }
    void Settle() { ASSERT_TRUE(WaitFor([this] { return !Acq().DeviceBusy() && !Acq().LogBusy(); })); }
    void Tick(int id, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            Acq().OnTimer(id);
            Settle();
        }
    }
    void Read(double celsius)
    {
        SimulatedBackend()->Change(0, [celsius](SimulatedThermometer& t) {
            t.temperatureCode = static_cast<int>(celsius * 16);
        });
        Tick(kReadingTimer);
    }

    TempDir dir;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::unique_ptr<CHeadlessService> service;
};

// The same guarantees following the chosen thermometer and following every one.
class ServiceModes : public Service, public ::testing::WithParamInterface<bool>
{
protected:
    bool All() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Following, ServiceModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Every" : "Chosen"; });

TEST_F(Service, PrintsReadingsWritesTheLogFollowsLossAndReturn)
{
    Start();
    Tick(kReadingTimer);
    Read(21.5);
    Read(-3.25);
    const std::string lines = Contents(out);
    EXPECT_EQ(CountLines(lines, " HID Device 01 21.50 C"), 1) << lines;
    EXPECT_EQ(CountLines(lines, " HID Device 01 -3.25 C"), 1) << lines;
    EXPECT_EQ(lines.substr(4, 1), "-");  // starts with the date

    Tick(kSaveTimer, 4);  // save interval 2: two rows
    const auto file = *std::filesystem::directory_iterator(dir / "logs");
    const std::string csv = ReadBytes(file.path());
    EXPECT_EQ(CountLines(csv, ",-3.25 C\r"), 2) << csv;

    for (int i = 0; i < 2; ++i)
        SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    EXPECT_EQ(CountLines(Contents(err), "thermometer lost"), 1) << Contents(err);
    EXPECT_FALSE(Acq().IsReading());
    for (int i = 0; i < 2; ++i)
        SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.present = true; });
    Tick(kDetectionTimer);
    Settle();
    EXPECT_TRUE(Acq().IsReading());
    EXPECT_EQ(CountLines(Contents(err), "found 2 thermometer(s)"), 2) << Contents(err);
}

TEST_P(ServiceModes, MetricsFollowTheReadingsInCelsius)
{
    WriteConfig("[ConfigInfo]\nUnit=F\nReadInterval=1\n");
    const auto metrics = dir / "hidvarnok.prom";
    Start({{}, metrics});
    Tick(kReadingTimer);
    Read(25.0);  // shown as 77.00 F
    const std::string text = CurrentMetrics(metrics);
    EXPECT_NE(text.find("hidvarnok_temperature_celsius" + Labels() + " 25.0000\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("hidvarnok_thermometer_present" + Labels() + " 1\n"), std::string::npos);
    EXPECT_NE(text.find("hidvarnok_readings_total" + Labels() + " 1\n"), std::string::npos);

    // Prometheus's own checker (installed by the set-up) accepts the file.
    const std::string check = "promtool check metrics < '" + metrics.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << text;

    for (int i = 0; i < 2; ++i)
        SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    const std::string lost = CurrentMetrics(metrics);
    EXPECT_NE(lost.find("hidvarnok_thermometer_present" + Labels() + " 0\n"), std::string::npos);
    EXPECT_EQ(lost.find("hidvarnok_temperature_celsius"), std::string::npos) << lost;
}

// The metrics file names its families in "# TYPE" lines.
std::set<std::string> Families(const std::string& metrics)
{
    std::set<std::string> families;
    std::istringstream lines(metrics);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("# TYPE ", 0) == 0)
            families.insert(line.substr(7, line.find(' ', 7) - 7));
    return families;
}

TEST_F(Service, BothModesExportEveryMetricFamily)
{
    std::map<bool, std::set<std::string>> families;
    for (bool all : {false, true}) {
        ServiceOptions options;
        options.config = dir / "Config.ini";
        options.metricsFile = dir / (all ? "every.prom" : "chosen.prom");
        options.all = all;
        Launch(options);
        Tick(kReadingTimer);
        Read(20.0);
        families[all] = Families(CurrentMetrics(options.metricsFile));
    }
    EXPECT_EQ(families[true], families[false]);
    for (const char* family : {"hidvarnok_temperature_celsius", "hidvarnok_last_reading_timestamp_seconds",
                               "hidvarnok_email_last_success_timestamp_seconds",
                               "hidvarnok_email_last_failure_timestamp_seconds"})
        EXPECT_EQ(families[true].count(family), 1u) << family;
}

TEST_P(ServiceModes, AThermometerWithoutReadingsIsAnnouncedOnceAndItsLastValueNotLogged)
{
    const auto metrics = dir / "hidvarnok.prom";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                       + (dir / "logs").string() + "\n");
    Start({{}, metrics});
    Tick(kReadingTimer);
    Read(21.5);
    Tick(kSaveTimer);
    SimulatedBackend()->Change(0, [](SimulatedThermometer& t) { t.zeroReply = true; });
    Tick(kReadingTimer, 6);
    Tick(kSaveTimer, 3);
    EXPECT_EQ(CountLines(Contents(err), Name() + ": no reading arrives (last at "), 1) << Contents(err);
    const auto file = *std::filesystem::directory_iterator(Logs());
    EXPECT_EQ(CountLines(ReadBytes(file.path()), ",21.50 C"), 1);
    const std::string stale = CurrentMetrics(metrics);
    EXPECT_EQ(stale.find("hidvarnok_temperature_celsius" + Labels()), std::string::npos) << stale;
    EXPECT_NE(stale.find("hidvarnok_last_reading_timestamp_seconds" + Labels() + " "
                         + std::to_string(Acq().Chosen()->LastReadingTime()) + "\n"),
              std::string::npos)
        << stale;
    const std::string check = "promtool check metrics < '" + metrics.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << stale;

    SimulatedBackend()->Change(0, [](SimulatedThermometer& t) { t.zeroReply = false; });
    Read(22.0);
    Tick(kSaveTimer);
    EXPECT_EQ(CountLines(Contents(err), Name() + ": readings arrive again"), 1) << Contents(err);
    EXPECT_EQ(CountLines(ReadBytes(file.path()), ",22.00 C"), 1);
    EXPECT_NE(CurrentMetrics(metrics).find("hidvarnok_temperature_celsius" + Labels() + " 22.0000\n"),
              std::string::npos);
}

TEST_F(Service, MetricsFileIsNeverSeenHalfWritten)
{
    const auto metrics = dir / "hidvarnok.prom";
    Start({{}, metrics});
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!stop) {
            std::ifstream in(metrics, std::ios::binary);
            if (!in)
                continue;
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++reads;
            if (text.empty() || text.back() != '\n' || text.find("hidvarnok_email_successes_total ") == std::string::npos)
                ++torn;
        }
    });
    for (int i = 0; i < 300; ++i)
        Tick(kReadingTimer);
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

// The metrics file is rewritten at most every kMetricsFileInterval, however
// often the readings come (the textfile collector reads it at scrape time),
// and the last state is written at the end.
TEST_P(ServiceModes, MetricsFileIsWrittenAtMostEveryIntervalAndAtTheEnd)
{
    const auto metrics = dir / "hidvarnok.prom";
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Each rename of a temporary file onto it; the temporary's own event keeps
    // two renames from being folded into one.
    ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    QElapsedTimer clock;
    clock.start();
    Start({{}, metrics});
    constexpr int kReadings = 30;
    Tick(kReadingTimer, 1 + kReadings);  // the first tick after a start is not due
    const std::string readings = "hidvarnok_readings_total" + Labels() + " " + std::to_string(kReadings) + "\n";
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(metrics).find(readings) != std::string::npos; }))
        << ReadBytes(metrics);
    Tick(kReadingTimer);  // written by the end only
    EXPECT_EQ(service->Finish(), 0);
    const std::int64_t elapsed = clock.elapsed();
    EXPECT_NE(ReadBytes(metrics).find("hidvarnok_readings_total" + Labels() + " " + std::to_string(kReadings + 1) + "\n"),
              std::string::npos)
        << ReadBytes(metrics);

    int writes = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
            const auto* event = reinterpret_cast<inotify_event*>(at);
            writes += (event->mask & IN_MOVED_TO) && metrics.filename() == event->name;
        }
    ::close(watch);
    // The first at the start, one per interval since, the last at the end.
    EXPECT_LE(writes, 2 + elapsed / std::chrono::milliseconds(kMetricsFileInterval).count()) << "in " << elapsed << " ms";
    EXPECT_GE(writes, 2);
}

// The metrics follow the import of the CSV logs at the first start with a
// history store: the files found and imported, the rows.
TEST_P(ServiceModes, MetricsTellTheImportOfTheLogs)
{
    std::filesystem::create_directories(Logs());
    WriteBytes(Logs() / "2026Y10m24d12H0M0S.csv",
               "NO,DateTime,Temp\r\n1,2026-10-24 12:00:00,20.00 C\r\n2,2026-10-24 12:00:02,20.50 C\r\n");
    WriteBytes(Logs() / "2026Y10m25d12H0M0S.csv", "NO,DateTime,Temp\r\n1,2026-10-25 12:00:00,21.00 C\r\n");
    const auto metrics = dir / "hidvarnok.prom";
    Start({{}, metrics});
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        text = ReadBytes(metrics);
        return text.find("hidvarnok_history_import_rows_total 3\n") != std::string::npos;
    })) << text;
    EXPECT_NE(text.find("hidvarnok_history_import_files{state=\"found\"} 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("hidvarnok_history_import_files{state=\"imported\"} 2\n"), std::string::npos) << text;
    const std::string check = "promtool check metrics < '" + metrics.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << text;
}

TEST_P(ServiceModes, LostThermometerIsAnAlarmOnce)
{
    WriteBytes(dir / "password", "s3cret\n");
    ::chmod((dir / "password").c_str(), 0600);
    WriteConfig("[ConfigInfo]\nReadInterval=1\nmode=1\nsendMode=0\nEmailInterval=1\n"
                                   "m_smtp=127.0.0.1:1\nm_email=a@example.com\nm_userName=a\n"
                                   "m_reciveEmail=b@example.com\nm_passwordFile="
                                       + (dir / "password").string() + "\n");
    Start();
    auto now = std::chrono::steady_clock::now();
    Report(*service).SetClock([&now] { return now; });
    Tick(kReadingTimer);
    Read(20.0);  // inside the band 0..50: no report
    Tick(kEmailTimer);
    EXPECT_EQ(Report(*service).Attempts(), 0);

    for (int i = 0; i < 2; ++i)
        SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    now += std::chrono::minutes(1);
    for (int minute = 0; minute < 3; ++minute) {
        Tick(kEmailTimer);
        Report(*service).WaitIdle();
    }
    EXPECT_EQ(Report(*service).Attempts(), 1) << Contents(err);  // the server refuses: tried once, not again
    const std::string log = Contents(out) + Contents(err);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

// --all: every thermometer, each under its lasting name.
class ServiceAll : public Service
{
protected:
    void SetUp() override
    {
        SimulatedBackend()->Reset(3);  // ports sim-1.1, sim-1.2, sim-1.3 at 22, 23, 24 degrees
        for (int i = 0; i < 3; ++i)
            SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.drift = false; });
        WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                           + (dir / "logs").string()
                                           + "\n" + hidvarnok::test::kImmediateAlarms
                                           + "[Thermometers]\nsim-1.2=Freezer A\nsim-1.3 = Freezer B\n");
    }

    void StartAll(bool byKey = false)
    {
        ServiceOptions options;
        options.config = dir / "Config.ini";
        options.metricsFile = dir / "hidvarnok.prom";
        options.all = !byKey;
        if (byKey)
            WriteBytes(options.config, "[ConfigInfo]\nReadAll=1" + ReadBytes(options.config).substr(12));
        Launch(options);
        ASSERT_TRUE(Acq().FollowsAll());
    }
    void SetTemperature(int index, double celsius)
    {
        SimulatedBackend()->Change(index, [celsius](SimulatedThermometer& t) {
            t.temperatureCode = static_cast<int>(celsius * 16);
        });
    }
    std::string Csv(const std::string& folder)
    {
        const auto files = std::filesystem::directory_iterator(dir / "logs" / folder);
        return ReadBytes(std::filesystem::begin(files)->path());
    }
};

TEST_F(ServiceAll, ReadsEveryThermometerOneLostAndFoundAgainTheOthersGoOn)
{
    StartAll();
    EXPECT_EQ(CountLines(Contents(err), ": found at "), 3) << Contents(err);
    EXPECT_EQ(CountLines(Contents(err), "Freezer A: found at sim-1.2 (HID Device 02)"), 1) << Contents(err);
    Tick(kReadingTimer, 2);
    Tick(kSaveTimer);

    SimulatedBackend()->Change(1, [](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    Tick(kSaveTimer);
    Tick(kDetectionTimer);
    EXPECT_EQ(CountLines(Contents(err), "Freezer A: thermometer lost, searching"), 1) << Contents(err);
    EXPECT_NE(CurrentMetrics(dir / "hidvarnok.prom")
                  .find("hidvarnok_thermometer_present{device=\"HID Device 02\",thermometer=\"Freezer A\"} 0\n"),
              std::string::npos);

    SimulatedBackend()->Change(1, [](SimulatedThermometer& t) { t.present = true; });
    Tick(kDetectionTimer);
    EXPECT_EQ(CountLines(Contents(err), "Freezer A: found at sim-1.2"), 2) << Contents(err);
    Tick(kReadingTimer, 2);
    Tick(kSaveTimer);

    const std::string lines = Contents(out);
    EXPECT_EQ(CountLines(lines, " sim-1.1 22.00 C"), 4) << lines;
    EXPECT_EQ(CountLines(lines, " Freezer A 23.00 C"), 3) << lines;
    EXPECT_EQ(CountLines(lines, " Freezer B 24.00 C"), 4) << lines;
    // One folder each, the same file format; the lost one missed a row.
    const std::string a = Csv("Freezer A"), b = Csv("Freezer B"), first = Csv("sim-1.1");
    EXPECT_EQ(a.substr(0, 18), "NO,DateTime,Temp\r\n");
    EXPECT_EQ(CountLines(a, ",23.00 C\r"), 2) << a;
    EXPECT_EQ(CountLines(b, ",24.00 C\r"), 3) << b;
    EXPECT_EQ(CountLines(first, ",22.00 C\r"), 3) << first;
    // Rows numbered on: the third row begins a line (a time stamp may hold "3," too).
    EXPECT_NE(first.find("\n3,"), std::string::npos) << first;

    const std::string metrics = CurrentMetrics(dir / "hidvarnok.prom");
    EXPECT_NE(metrics.find("hidvarnok_readings_total{device=\"HID Device 02\",thermometer=\"Freezer A\"} 3\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("hidvarnok_temperature_celsius{device=\"HID Device 03\",thermometer=\"Freezer B\"} "
                           "24.0000\n"),
              std::string::npos);
    EXPECT_NE(metrics.find("hidvarnok_alarm_upper_celsius{device=\"HID Device 01\",thermometer=\"sim-1.1\"} "
                           "50.0000\n"),
              std::string::npos);
    EXPECT_NE(metrics.find("hidvarnok_email_attempts_total 0\n"), std::string::npos);
    const std::string check = "promtool check metrics < '" + (dir / "hidvarnok.prom").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << metrics;
}

TEST_F(ServiceAll, ThermometerInAnotherSlotKeepsItsNameFolderAndLabel)
{
    StartAll(true);  // ReadAll=1
    SetTemperature(1, 30.0);  // Freezer A
    SetTemperature(2, 40.0);  // Freezer B
    Tick(kReadingTimer, 2);
    Tick(kSaveTimer);

    SimulatedBackend()->Swap(1, 2);  // a new enumeration order
    Tick(kReadingTimer);          // the old handles fail
    Tick(kDetectionTimer);
    EXPECT_EQ(CountLines(Contents(err), "Freezer A: found at sim-1.2 (HID Device 03)"), 1) << Contents(err);
    Tick(kReadingTimer);
    Tick(kSaveTimer);

    EXPECT_EQ(CountLines(Contents(out), " Freezer A 30.00 C"), 2) << Contents(out);
    EXPECT_EQ(CountLines(Contents(out), " Freezer B 40.00 C"), 2) << Contents(out);
    EXPECT_EQ(CountLines(Csv("Freezer A"), ",30.00 C\r"), 2);
    EXPECT_EQ(CountLines(Csv("Freezer B"), ",40.00 C\r"), 2);
    const std::string metrics = CurrentMetrics(dir / "hidvarnok.prom");
    EXPECT_NE(metrics.find("hidvarnok_temperature_celsius{device=\"HID Device 03\",thermometer=\"Freezer A\"} "
                           "30.0000\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("hidvarnok_temperature_celsius{device=\"HID Device 02\",thermometer=\"Freezer B\"} "
                           "40.0000\n"),
              std::string::npos);
}

// Names that would meet in one folder, topic or sensor: refused at start,
// naming both entries; a name met only at run time gives way.
TEST_F(ServiceAll, NamesThatWouldMeetAreRefusedOrGiveWay)
{
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\n[Thermometers]\nsim-1.1=Twin\nsim-1.2=Twin\n");
    ServiceOptions options;
    options.config = dir / "Config.ini";
    options.all = true;
    service = std::make_unique<CHeadlessService>(options, out, err);
    std::string error;
    EXPECT_FALSE(service->Start(error));
    EXPECT_EQ(error, "[Thermometers]: sim-1.1=Twin and sim-1.2=Twin give the same name; both use their location");

    // sim-1.3 is listed nowhere: its location is its name, which sim-1.1 was given.
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                       + (dir / "logs").string() + "\n[Thermometers]\nsim-1.1=sim-1.3\n");
    StartAll();
    Tick(kReadingTimer, 2);
    Tick(kSaveTimer);
    EXPECT_EQ(CountLines(Contents(err), "sim-1.3: the name sim-1.3 is another thermometer's already; it is called "
                                        "sim-1.3-2"),
              1)
        << Contents(err);
    for (const char* folder : {"sim-1.3", "sim-1.2", "sim-1.3-2"})
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "logs" / folder),
                                std::filesystem::directory_iterator()),
                  1)
            << folder;
}

TEST_F(ServiceAll, ReportFallsDueForAllThermometersTogether)
{
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nmode=1\nsendMode=0\nEmailInterval=1\n"
                                   "m_AUpper=23\nm_ALower=0\nm_smtp=127.0.0.1:1\n");
    StartAll();
    Tick(kEmailTimer);  // no reading yet: nothing falls due
    Tick(kReadingTimer, 2);
    Tick(kEmailTimer);  // sim-1.3 at 24 degrees is outside the band: one report for all
    Report(*service).WaitIdle();
    EXPECT_EQ(Report(*service).Attempts(), 1);
    Settle();
    EXPECT_TRUE(WaitFor([this] { return CountLines(Contents(err), "e-mail report failed") == 1; })) << Contents(err);
}

// A report's failure on standard error: the message, the counters, then the
// step and the server's reason; the metrics tell when the last report failed
// and when one last went through. The password shows nowhere.
struct ReportCase {
    const char* name;
    const char* extraKeys;   // besides the account
    const char* recipients;
    bool sent;
    const char* line;        // the whole line on standard error, or a piece of the one on standard output
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceReport : public Service, public ::testing::WithParamInterface<ReportCase>
{
};

TEST_P(ServiceReport, ReasonReachesStderrAndTheMetrics)
{
    const ReportCase& c = GetParam();
    mailtest::SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    WriteBytes(dir / "password", std::string(mailtest::SmtpServer::kPassword) + "\n");
    ::chmod((dir / "password").c_str(), 0600);
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nmode=1\nsendMode=1\nEmailInterval=1\nm_smtp="
                                       + server.Address() + "\nm_email=hid@example.com\nm_userName="
                                       + mailtest::SmtpServer::kUser + "\nm_reciveEmail=" + c.recipients
                                       + "\nm_passwordFile=" + (dir / "password").string() + "\n" + c.extraKeys);
    const auto metrics = dir / "hidvarnok.prom";
    Start({{}, metrics});
    Tick(kReadingTimer);
    Read(20.0);
    Tick(kEmailTimer);
    ASSERT_EQ(Report(*service).Attempts(), 1);
    ASSERT_TRUE(WaitFor([&] { return CountLines(Contents(c.sent ? out : err), "e-mail report") == 1; }))
        << Contents(err);
    const std::string printed = c.sent ? Contents(out) : Contents(err);
    EXPECT_EQ(CountLines(printed, c.line), 1) << printed;
    if (!c.sent) {
        EXPECT_NE(printed.find(std::string(c.line) + "\n"), std::string::npos) << "the reason ends the line";
    }

    const std::string text = CurrentMetrics(metrics);
    // The reports' figures are the program's, in either mode: no thermometer's labels.
    const std::string success = "hidvarnok_email_last_success_timestamp_seconds ";
    const std::string failure = "hidvarnok_email_last_failure_timestamp_seconds ";
    EXPECT_EQ(text.find(success + "0\n") == std::string::npos, c.sent) << text;
    EXPECT_EQ(text.find(failure + "0\n") == std::string::npos, !c.sent) << text;
    for (const std::string& where : {Contents(out), Contents(err), text})
        EXPECT_EQ(where.find(mailtest::SmtpServer::kPassword), std::string::npos) << where;
}

INSTANTIATE_TEST_SUITE_P(
    Aiosmtpd, ServiceReport,
    ::testing::Values(
        ReportCase{"Sent", "m_smtpPlainLogin=1\n", "one@example.com; two@example.com", true,
                   "e-mail report sent (1/1)"},
        ReportCase{"RecipientRefused", "m_smtpPlainLogin=1\n", "one@example.com; refused@example.com", false,
                   "e-mail report failed: 邮件发送失败! (0/1): RCPT TO <refused@example.com>: server replied "
                   "'550 5.1.1 no such user'"},
        // The key missing means no login without TLS.
        ReportCase{"NoLoginWithoutTls", "", "one@example.com", false,
                   "e-mail report failed: nothing sent: no TLS for the login (0/1): AUTH LOGIN: not sent, the password would go in "
                   "clear: no TLS protects the connection (the server offered no STARTTLS); to send it anyway, "
                   "tick \"Allow login without TLS\" on the e-mail page (m_smtpPlainLogin=1 in Config.ini)"}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name); });

TEST(ServicePassword, FileMustBePrivate)
{
    TempDir dir;
    const auto file = dir / "password";
    WriteBytes(file, "s3cret\r\n");
    std::string password, error;

    ::chmod(file.c_str(), 0640);
    EXPECT_FALSE(ReadServicePassword(file.string(), password, error));
    EXPECT_NE(error.find("group or others"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
    EXPECT_TRUE(password.empty());

    ::chmod(file.c_str(), 0600);
    EXPECT_TRUE(ReadServicePassword(file.string(), password, error)) << error;
    EXPECT_EQ(password, "s3cret");

    // Without the key, the systemd credential.
    std::filesystem::create_directory(dir / "credentials");
    WriteBytes(dir / "credentials" / "smtp-password", "from-credential\n");
    setenv("CREDENTIALS_DIRECTORY", (dir / "credentials").c_str(), 1);
    EXPECT_TRUE(ReadServicePassword("", password, error));
    EXPECT_EQ(password, "from-credential");
    unsetenv("CREDENTIALS_DIRECTORY");
    EXPECT_TRUE(ReadServicePassword("", password, error));
    EXPECT_TRUE(password.empty());
}

// An output whose settings cannot be used stays off with the key named;
// the readings, the log and the other outputs go on.
struct OffCase {
    const char* output;  // the one that stays off
    std::string keys;    // its settings; "PRIVATE" stands for a secret file others may read
    const char* said;    // the start of the line standard error shows
};

void PrintTo(const OffCase& c, std::ostream* out) { *out << c.said; }

class OutputOff : public Service, public ::testing::WithParamInterface<OffCase>
{
};

TEST_P(OutputOff, StaysOffAndTheRestGoesOn)
{
    const OffCase& c = GetParam();
    WriteBytes(dir / "secret", "s3cret\n");
    ::chmod((dir / "secret").c_str(), 0644);
    std::string keys = c.keys;
    if (const auto at = keys.find("PRIVATE"); at != std::string::npos)
        keys.replace(at, 7, (dir / "secret").string());
    // Beside it, outputs that can run: the metrics file, and the web view unless it is the one.
    const std::string web = std::string(c.output) == "web" ? "" : "WebListen=127.0.0.1:0\n";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                + "\nMetricsFile=" + (dir / "metrics.prom").string() + "\n" + web + keys);
    Start();
    EXPECT_EQ(service->Outputs().Find(c.output), nullptr);
    EXPECT_NE(service->Outputs().Find("metrics"), nullptr);
    if (!web.empty()) {
        EXPECT_NE(service->WebPort(), 0);
    }
    const std::string said = Contents(err);
    EXPECT_EQ(CountLines(said, c.said), 1) << said;
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    Tick(kReadingTimer);  // the first tick after a start is not due
    Read(21.5);
    Tick(kSaveTimer, 2);
    EXPECT_EQ(CountLines(Contents(out), " HID Device 01 21.50 C"), 1) << Contents(out);
    EXPECT_FALSE(std::filesystem::is_empty(dir / "logs"));
    EXPECT_TRUE(WaitFor([this] { return ReadBytes(dir / "metrics.prom").find("21.5") != std::string::npos; }));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputOff,
    ::testing::Values(
        OffCase{"email", "mode=1\nm_passwordFile=PRIVATE\n", "E-mail off: m_passwordFile: "},
        OffCase{"mqtt", "MqttBroker=mqtt://:x\n", "MQTT off: MqttBroker: "},
        OffCase{"alerts", "AlertUrl=ftp://127.0.0.1/hook\n", "Push alerts off: AlertUrl: "},
        OffCase{"alerts", "AlertUrl=http://127.0.0.1:9/hook\nAlertTokenFile=PRIVATE\n",
                "Push alerts off: AlertTokenFile: "},
        OffCase{"web", "WebListen=nowhere\n", "Web view off: WebListen: "},
        OffCase{"heartbeat", "HeartbeatUrl=http://127.0.0.1:9/ping\nHeartbeatInterval=0\n",
                "Heartbeat off: HeartbeatInterval: "}),
    [](const ::testing::TestParamInfo<OffCase>& c) {
        return std::string(c.param.output) + (c.param.keys.find("PRIVATE") != std::string::npos ? "Secret" : "Setting");
    });

TEST_F(Service, RefusesASettingsFileThatIsNoRegularFile)
{
    std::filesystem::remove(dir / "Config.ini");
    ASSERT_EQ(::mkfifo((dir / "Config.ini").c_str(), 0600), 0);  // no writer: reading it would wait for ever
    ServiceOptions options;
    options.config = dir / "Config.ini";
    service = std::make_unique<CHeadlessService>(options, out, err);
    std::string error;
    EXPECT_FALSE(service->Start(error));
    EXPECT_EQ(error, "read " + (dir / "Config.ini").string() + ": not a regular file (a FIFO)");
}

// The metrics show each thermometer's alarm as the engine runs it: whether
// it fires, its own band with decimals, the seconds outside it over 24 hours.
TEST_P(ServiceModes, MetricsShowEachThermometersAlarm)
{
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=2\nSaveFileDirectroy="
                                       + (dir / "logs").string() + "\nMetricsFile=" + (dir / "hidvarnok.prom").string()
                                       + "\n" + hidvarnok::test::kImmediateAlarms + Name() + ".Lower=2.5\n" + Name()
                                       + ".Upper=8.25\n" + (All() ? "[Thermometers]\nsim-1.1=Freezer A\n" : ""));
    Start();
    Tick(kReadingTimer);
    const std::string firing = "hidvarnok_alarm_firing" + Labels() + " ";
    for (const auto& [celsius, expected] : std::vector<std::pair<double, const char*>>{{5.0, "0"}, {10.0, "1"}, {5.0, "0"}}) {
        Read(celsius);
        const std::string text = CurrentMetrics(dir / "hidvarnok.prom");
        EXPECT_NE(text.find(firing + expected + "\n"), std::string::npos) << celsius << "\n" << text;
        EXPECT_NE(text.find("hidvarnok_alarm_upper_celsius" + Labels() + " 8.2500\n"), std::string::npos) << text;
        EXPECT_NE(text.find("hidvarnok_alarm_lower_celsius" + Labels() + " 2.5000\n"), std::string::npos) << text;
        EXPECT_NE(text.find("hidvarnok_outside_band_seconds_24h" + Labels() + " "), std::string::npos) << text;
    }
    const std::string check = "promtool check metrics < '" + (dir / "hidvarnok.prom").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << CurrentMetrics(dir / "hidvarnok.prom");
}

TEST_F(Service, SaysWhyItUsesTheDefaults)
{
    WriteBytes(dir / "Config.ini", "Unit=F\nReadInterval=1\n");
    Start();
    EXPECT_EQ(Acq().Settings().readInterval, 5);
    EXPECT_EQ(CountLines(Contents(err), "settings: defaults used, because " + (dir / "Config.ini").string()
                                            + " has no [ConfigInfo] section"),
              1)
        << Contents(err);
}

TEST_P(ServiceModes, StalledLogDiskLeavesReadingsRunning)
{
    Start();
    StalledFifo disk(StalledLogFile());
    ASSERT_TRUE(disk.Made());
    StallTheLog();
    for (int i = 0; i < 3; ++i) {
        SimulatedBackend()->Change(0, [i](SimulatedThermometer& t) { t.temperatureCode = (20 + i) * 16; });
        ReadAndSaveOnce();
    }
    EXPECT_FALSE(disk.ReleasedByWatchdog()) << "the service waited for the disk";
    EXPECT_TRUE(Acq().LogBusy());
    if (All()) {
        // The other thermometer's rows went on into its own folder.
        ASSERT_TRUE(WaitFor([this] { return !Acq().Thermometer(1)->LogBusy(); }));
        const auto other = *std::filesystem::directory_iterator(dir / "logs" / "sim-1.2");
        EXPECT_EQ(CountLines(ReadBytes(other.path()), " C\r"), 3);
    }
    EXPECT_EQ(CountLines(Contents(out), " " + Name() + " 22.00 C"), 1) << Contents(out);

    disk.Release();
    ASSERT_TRUE(WaitFor([this] { return !Acq().LogBusy(); }));
    EXPECT_EQ(CountLines(disk.Received(), ",2"), 3) << disk.Received();
    EXPECT_EQ(service->Finish(), 0);
}

// The engine starts with the settings file's defaults, the one place they are kept.
TEST(Engine, StartsWithTheSettingsDefaults)
{
    const CAcquisition engine;
    const Config defaults;
    EXPECT_EQ(engine.Settings().readInterval, defaults.m_readInterval);
    EXPECT_EQ(engine.Settings().saveInterval, defaults.m_saveInterval);
    EXPECT_EQ(engine.Settings().saveItems, defaults.m_saveItems);
    EXPECT_EQ(engine.Settings().saveDir, defaults.m_saveDir);
    EXPECT_EQ(engine.EmailInterval(), defaults.m_emailInterval);
}

// A disk that never answers holds up the end for the wait only, and the rows
// that wait are printed.
TEST_P(ServiceModes, EndWithAStalledDiskWaitsItsTimeAndPrintsTheRows)
{
    Start();
    StalledFifo disk(StalledLogFile());
    ASSERT_TRUE(disk.Made());
    StallTheLog();
    ReadAndSaveOnce();
    EXPECT_EQ(service->Finish(std::chrono::milliseconds(200)), 1);
    EXPECT_FALSE(disk.ReleasedByWatchdog()) << "the end waited for the disk";
    EXPECT_EQ(CountLines(Contents(err), "hid-varnok: 1 log row not written, because writing " + Logs().string()
                                            + "/stalled.csv did not end within 200 ms"),
              1)
        << Contents(err);
}

// A thermometer that cannot be opened is said once, not at every detection.
TEST_P(ServiceModes, AThermometerThatCannotBeOpenedIsSaidOnce)
{
    for (int i = 0; i < 2; ++i)
        SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.openFails = true; });
    ServiceOptions options;
    options.config = dir / "Config.ini";
    options.all = All();
    Launch(options);
    Tick(kDetectionTimer, 5);
    EXPECT_EQ(CountLines(Contents(err), "Permission denied"), 2) << Contents(err);  // one line per thermometer
    EXPECT_EQ(Acq().Chosen() && Acq().Chosen()->Present(), false);
}

// Rows that wait when the service ends: one more try, and what cannot be
// written goes to standard error.
TEST_P(ServiceModes, EndWritesTheWaitingRowsOrPrintsThem)
{
    WriteBytes(dir / "logs", "a file where the directory belongs");
    Start();
    Tick(kReadingTimer);
    Read(21.5);
    Tick(kSaveTimer, 4);  // save interval 2: two rows
    EXPECT_EQ(CountLines(Contents(err), Prefix() + "log not written: create directory"), 2) << Contents(err);
    EXPECT_EQ(service->Finish(), 1);
    const std::string logs = Logs().string() + "/";
    const std::regex expected("hid-varnok: 2 log rows not written, because create directory " + logs
                              + ": Not a directory; they follow as CSV lines\n"
                                "hid-varnok: rows of " + logs + "[0-9YmdHMS]+\\.csv:\n"
                                "1,[-0-9]{10} [:0-9]{8},21\\.50 C\n"
                                "2,[-0-9]{10} [:0-9]{8},21\\.50 C\n");
    EXPECT_TRUE(std::regex_search(Contents(err), expected)) << Contents(err);
}

TEST_P(ServiceModes, EndTriesOnceMoreToWriteTheWaitingRows)
{
    WriteBytes(dir / "logs", "a file where the directory belongs");
    Start();
    Tick(kReadingTimer);
    Read(21.5);
    Tick(kSaveTimer, 4);
    std::filesystem::remove(dir / "logs");
    EXPECT_EQ(service->Finish(), 0) << Contents(err);
    const auto file = *std::filesystem::directory_iterator(Logs());
    EXPECT_EQ(CountLines(ReadBytes(file.path()), ",21.50 C\r"), 2);
}

// The web view, through the server on loopback: the page and its files,
// the chart library, /metrics and the JSON, under names with a blank and
// beyond ASCII.
class ServiceWeb : public ServiceModes
{
protected:
    void StartServing(const std::string& keys = {})
    {
        WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                                           + "\nWebListen=127.0.0.1:0\n" + keys + hidvarnok::test::kImmediateAlarms
                                           + (All() ? "[Thermometers]\nsim-1.1=Freezer A\nsim-1.2=冷柜 2\n" : ""));
        Start();
        ASSERT_NE(service->WebPort(), 0);
        EXPECT_NE(Contents(err).find("web view: serving on port " + std::to_string(service->WebPort())),
                  std::string::npos);
    }
    webtest::Reply Get(const std::string& path)
    {
        Settle();
        QCoreApplication::processEvents();  // the snapshot of what happened so far is out
        return webtest::Exchange(service->WebPort(), webtest::Request("GET", path));
    }
    static QJsonObject Json(const webtest::Reply& reply)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    }
    // The first thermometer's name in a query.
    std::string NameQuery() const { return All() ? "Freezer%20A" : "HID%20Device%2001"; }
};

INSTANTIATE_TEST_SUITE_P(Following, ServiceWeb, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Every" : "Chosen"; });

TEST_P(ServiceWeb, AnswersEveryPathAndNothingElse)
{
    StartServing();
    Tick(kReadingTimer);
    Read(21.5);
    const std::string json = "application/json";
    const auto history = [this](const std::string& minutes) {
        return "/api/v1/history?thermometer=" + NameQuery() + minutes;
    };
    const auto minutesAre = [](int minutes) {
        return [minutes](const QJsonObject& o) {
            EXPECT_EQ(o["minutes"].toInt(), minutes);
            ASSERT_EQ(o["points"].toArray().size(), 1);
            EXPECT_EQ(o["points"][0][1].toDouble(), 21.5);
            EXPECT_EQ(o["unit"].toString(), "C");
        };
    };
    struct Case {
        std::string path;
        int status;
        std::string type;
        std::function<void(const QJsonObject&)> check;
    } cases[] = {
        {"/api/v1/thermometers", 200, json,
         [this](const QJsonObject& o) {
             const QJsonArray all = o["thermometers"].toArray();
             ASSERT_EQ(all.size(), All() ? 2 : 1);
             EXPECT_EQ(all[0]["name"].toString().toStdString(), Name());
             EXPECT_EQ(all[0]["location"].toString(), "sim-1.1");
             EXPECT_EQ(all[0]["value"].toDouble(), 21.5);
             EXPECT_EQ(all[0]["unit"].toString(), "C");
             EXPECT_EQ(all[0]["state"].toString(), "reading");
             EXPECT_EQ(all[0]["statistics"]["max"].toDouble(), 21.5);
             EXPECT_GT(all[0]["lastReading"].toInteger(), 0);
             EXPECT_EQ(o["email"], QJsonValue());
             EXPECT_EQ(o["mqtt"]["state"].toString(), "off");
             if (All()) {
                 EXPECT_EQ(all[1]["name"].toString(), QString::fromUtf8("冷柜 2"));
             }
         }},
        {history("&minutes=5"), 200, json, minutesAre(5)},
        {history(""), 200, json, minutesAre(60)},
        {history("&minutes=0"), 200, json, minutesAre(1)},
        {history("&minutes=-7"), 200, json, minutesAre(1)},
        {history("&minutes=100000"), 200, json, minutesAre(1440)},
        {history("&minutes=many"), 200, json, minutesAre(60)},
        {"/api/v1/history?minutes=5&thermometer=Nobody", 404, "", nullptr},
        {"/api/v1/history?minutes=5", 404, "", nullptr},
        {"/api/v1/history?thermometer=" + NameQuery().substr(0, 7), 404, "", nullptr},
        {"/api/v1/texts?languages=en-US,en", 200, json,
         [](const QJsonObject& o) {
             EXPECT_EQ(o["language"].toString(), "en");
             EXPECT_EQ(o["page"]["lost"].toString(), "lost");
             EXPECT_NE(o["email"][CEmailReport::kConnectFailed].toString(),
                       QString::fromUtf8(CEmailReport::kConnectFailed));
         }},
        {"/api/v1/texts?languages=zh-CN,zh", 200, json,
         [](const QJsonObject& o) {
             EXPECT_EQ(o["language"].toString(), "zh_CN");
             EXPECT_EQ(o["page"]["lost"].toString(), QString::fromUtf8("已断开"));
             EXPECT_EQ(o["email"][CEmailReport::kConnectFailed].toString(),
                       QString::fromUtf8(CEmailReport::kConnectFailed));
         }},
        {"/api/v1/texts?languages=C", 200, json,
         [](const QJsonObject& o) {
             EXPECT_EQ(o["language"].toString(), "");
             EXPECT_EQ(o["page"]["lost"].toString(), "lost");
         }},
        {"/", 200, "text/html; charset=utf-8", nullptr},
        {"/page.js", 200, "text/javascript; charset=utf-8", nullptr},
        {"/page.css", 200, "text/css; charset=utf-8", nullptr},
        {"/javascript/chart.js/chart.min.js", 200, "text/javascript; charset=utf-8", nullptr},
        {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8", nullptr},
        {"/index.html", 404, "", nullptr},
        {"/api/v1/thermometers/", 404, "", nullptr},
        {"/api/v2/thermometers", 404, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const webtest::Reply reply = Get(c.path);
        EXPECT_EQ(reply.status, c.status) << reply.head;
        if (!c.type.empty()) {
            EXPECT_EQ(reply.Header("Content-Type"), c.type);
        }
        if (c.check)
            c.check(Json(reply));
    }
    if (All()) {
        const QJsonObject other = Json(Get("/api/v1/history?thermometer=%E5%86%B7%E6%9F%9C%202"));
        EXPECT_EQ(other["thermometer"].toString(), QString::fromUtf8("冷柜 2"));
        EXPECT_EQ(other["points"].toArray().size(), 1);
    }
    EXPECT_EQ(Get("/javascript/chart.js/chart.min.js").body, ReadBytes("/usr/share/javascript/chart.js/chart.min.js"));
    EXPECT_NE(Get("/").body.find("<script src=\"page.js\"></script>"), std::string::npos);
    EXPECT_NE(Get("/metrics").body.find("hidvarnok_temperature_celsius" + Labels() + " 21.5000\n"), std::string::npos);
}

TEST_P(ServiceWeb, FollowsStatesUnitsAndTheEmailOutcome)
{
    // Reports every interval, to no server: each one fails at once.
    StartServing("mode=1\nsendMode=1\nEmailInterval=1\nm_AUpper=30\nm_ALower=0\n");
    const auto first = [this] { return Json(Get("/api/v1/thermometers"))["thermometers"][0].toObject(); };
    EXPECT_EQ(first()["state"].toString(), "noReading");
    EXPECT_EQ(first()["value"], QJsonValue());
    EXPECT_EQ(first()["statistics"], QJsonValue());
    Tick(kReadingTimer);
    Read(35.0);
    EXPECT_EQ(first()["state"].toString(), "outside");
    Acq().SetUnit(false);
    Read(20.0);
    EXPECT_EQ(first()["unit"].toString(), "F");
    EXPECT_EQ(first()["value"].toDouble(), 68.0);
    const QJsonObject history = Json(Get("/api/v1/history?minutes=5&thermometer=" + NameQuery()));
    ASSERT_EQ(history["points"].toArray().size(), 2);
    EXPECT_EQ(history["points"][0][1].toDouble(), 95.0);  // kept in Celsius, shown in the unit
    EXPECT_EQ(history["unit"].toString(), "F");

    Tick(kEmailTimer);
    Report(*service).WaitIdle();
    QJsonObject email;
    EXPECT_TRUE(WaitFor([&] {
        email = Json(Get("/api/v1/thermometers"))["email"].toObject();
        return !email.isEmpty();
    }));
    EXPECT_FALSE(email["sent"].toBool());
    EXPECT_EQ(email["error"].toString(), QString::fromUtf8(CEmailReport::kNoServer));
    EXPECT_EQ(email["counters"].toString(), "0/1");

    for (int i = 0; i < 2; ++i)
        SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.present = false; });
    Tick(kReadingTimer);
    EXPECT_EQ(first()["state"].toString(), "lost");
    EXPECT_EQ(first()["value"], QJsonValue());
}

// After a restart the page's chart goes on where the last run's log ends:
// the day before the start is rebuilt from the log files, each row in the
// unit it was written in, and the readings of this run follow on.
TEST_P(ServiceWeb, RebuildsTheLastDayFromTheLogAtStart)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const auto row = [](int number, std::int64_t when, const std::string& temperature) {
        return std::to_string(number) + "," + TimeStampText(static_cast<std::time_t>(when)) + "," + temperature + "\r\n";
    };
    // Two hours ago in Fahrenheit, then a garbled row, then the last half hour in Celsius.
    std::string rows = row(1, now - 7200, "50.00 F") + row(2, now - 7140, "53.60 F") + "3,2026-\r\n";
    for (int i = 0; i < 30; ++i)
        rows += row(4 + i, now - 1800 + i * 60, "21.00 C");
    std::filesystem::create_directories(Logs());
    WriteBytes(Logs() / CReadingLog::MakeLogFileName(static_cast<std::time_t>(now - 7200)),
               "NO,DateTime,Temp\r\n" + rows);

    StartServing();
    ASSERT_TRUE(WaitFor([this] { return !Acq().HistoryBusy(); }));
    ASSERT_TRUE(Acq().Chosen()->HistoryRestored());
    EXPECT_EQ(Acq().Chosen()->HistoryRestored()->rows, 32);
    EXPECT_EQ(Acq().Chosen()->HistoryRestored()->skipped, 1);
    EXPECT_EQ(CountLines(Contents(err), "history rebuilt from the log: 32 row(s) of 1 file(s), 1 row(s) skipped"), 1)
        << Contents(err);
    const std::string day = "/api/v1/history?minutes=1440&thermometer=" + NameQuery();
    QJsonObject history = Json(Get(day));
    const QJsonArray minutes = history["minutePoints"].toArray();
    ASSERT_EQ(minutes.size(), 2);
    EXPECT_EQ(minutes[0][2].toDouble(), 10.0);  // 50 F
    EXPECT_EQ(minutes[1][2].toDouble(), 12.0);  // 53.6 F
    EXPECT_EQ(history["points"].toArray().size(), 30);

    Tick(kReadingTimer);
    Read(22.5);
    history = Json(Get(day));
    const QJsonArray points = history["points"].toArray();
    ASSERT_EQ(points.size(), 31);
    EXPECT_EQ(points[29][1].toDouble(), 21.0);
    EXPECT_EQ(points[30][1].toDouble(), 22.5);
}

// A firing alarm acknowledged from the page, over HTTPS by a logged-in
// user with the session's token: the engine records who, and the alarm
// stops reminding.
TEST_P(ServiceWeb, AcknowledgedFromThePageOverHttps)
{
    const mailtest::Certs& certs = mailtest::Certs::Get();
    webtest::WriteUsers(dir / "users", "ann", "open sesame");
    StartServing("WebTlsCert=" + certs.serverCert + "\nWebTlsKey=" + certs.serverKey
                 + "\nWebUsersFile=" + (dir / "users").string() + "\n");
    std::vector<AlarmEvent> events;
    QObject::connect(&Acq(), &CAcquisition::alarmEvent, [&events](const AlarmEvent& e) { events.push_back(e); });
    Tick(kReadingTimer);
    Read(99.0);
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().kind, AlarmEventKind::OutsideBand);
    const std::string url = "https://localhost:" + std::to_string(service->WebPort());
    const auto curl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {HIDVARNOK_CURL, "-s", "--cacert", certs.caFile, "-u", "ann:open sesame"});
        std::string output;
        mailtest::Run(args, &output);
        return output;
    };
    const std::string session = curl({url + "/api/v1/session"});
    const size_t at = session.find("\"token\":\"");
    ASSERT_NE(at, std::string::npos) << session;
    const std::string token = session.substr(at + 9, 64);
    const std::string status = curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "Origin: " + url, "-H",
                                     std::string(hidvarnok::CWebServer::kTokenHeader) + ": " + token, "--data-binary",
                                     "id=0", url + "/api/v1/alarms/acknowledge"});
    EXPECT_EQ(status, "202");
    QCoreApplication::processEvents();  // the engine takes it on its thread
    ASSERT_EQ(events.back().kind, AlarmEventKind::Acknowledged);
    EXPECT_EQ(events.back().by, "ann");
}

// A web setting that cannot be used leaves the web view off with the reason;
// the service reads on.
TEST_P(ServiceWeb, ASettingThatCannotBeUsedLeavesItOff)
{
    struct Case {
        std::string keys;
        std::string option;  // --web-listen
        std::string reason;  // in the error
    } cases[] = {
        {"WebListen=127.0.0.1:port\n", "", "port"},
        {"", "127.0.0.1:70000", "70000"},
        {"WebListen=127.0.0.1:0\nWebTlsCert=/nonexistent/cert.pem\n", "", "WebTlsKey"},
        {"WebListen=127.0.0.1:0\nWebUsersFile=/nonexistent/users\n", "", "WebPlainLogin=1"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\n" + c.keys);
        ServiceOptions options;
        options.config = dir / "Config.ini";
        options.all = All();
        options.webListen = c.option;
        std::FILE* said = std::tmpfile();
        {
            CHeadlessService off(options, out, said);
            std::string error;
            EXPECT_TRUE(off.Start(error)) << c.keys << c.option << ": " << error;
            EXPECT_EQ(off.WebPort(), 0);
            EXPECT_TRUE(WaitFor([&off] { return off.Acquisition().IsReading(); }));
        }
        const std::string text = Contents(said);
        std::fclose(said);
        EXPECT_EQ(CountLines(text, "Web view off: "), 1) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

// The program itself, in a process of its own.
struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

ProcessRun RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    TempDir dir;
    ProcessRun run;
    const pid_t pid = Spawn(args, dir.Path(), env, dir / "out", dir / "err");
    waitpid(pid, &run.status, 0);
    run.out = ReadBytes(dir / "out");
    run.err = ReadBytes(dir / "err");
    return run;
}

TEST(ServiceProcess, OnceReadsOrSaysWhyNot)
{
    const ProcessRun one = RunToEnd({HID_VARNOK_BIN, "--once"}, {"HIDVARNOK_SIMULATE=1"});
    EXPECT_TRUE(WIFEXITED(one.status) && WEXITSTATUS(one.status) == 0) << one.err;
    EXPECT_NE(one.out.find("HID Device 01: TEMP:22.00 C"), std::string::npos) << one.out;

    const ProcessRun none = RunToEnd({HID_VARNOK_BIN, "--once"}, {"HIDVARNOK_SIMULATE=0"});
    EXPECT_TRUE(WIFEXITED(none.status) && WEXITSTATUS(none.status) != 0);
    EXPECT_NE(none.err.find("No thermometer found"), std::string::npos) << none.err;

    const ProcessRun denied =
        RunToEnd({HID_VARNOK_BIN, "--once"}, {"HIDVARNOK_SIMULATE=1", "HIDVARNOK_SIMULATE_FAULTS=noaccess"});
    EXPECT_TRUE(WIFEXITED(denied.status) && WEXITSTATUS(denied.status) != 0);
    EXPECT_NE(denied.err.find("Permission denied"), std::string::npos) << denied.err;
    EXPECT_NE(denied.err.find("udev rule"), std::string::npos) << denied.err;
}

TEST(ServiceProcess, SigtermEndsItCleanly)
{
    TempDir dir;
    WriteBytes(dir / "Config.ini",
               "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string() + "\n");
    const pid_t pid = Spawn({HID_VARNOK_BIN, "--headless"}, dir.Path(), {"HIDVARNOK_SIMULATE=2"}, dir / "out",
                            dir / "err");
    // Readings come about every 1.5 s (the thermometer's 500 ms wait is real here).
    for (int i = 0; i < 200 && ReadBytes(dir / "out").find("\n", 0) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 100 && !std::filesystem::exists(dir / "logs"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadBytes(dir / "err");
    EXPECT_NE(ReadBytes(dir / "out").find(" HID Device 01 22.00 C\n"), std::string::npos) << ReadBytes(dir / "out");
    ASSERT_TRUE(std::filesystem::exists(dir / "logs"));
    for (const auto& file : std::filesystem::directory_iterator(dir / "logs")) {
        const std::string csv = ReadBytes(file.path());
        EXPECT_EQ(csv.substr(0, 18), "NO,DateTime,Temp\r\n");
        EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n") << csv;  // no half row
    }
}

// Under the unit (StateDirectory=) the history store lives in the state
// directory, not beside the log folder, and what it took is there at the end.
TEST(ServiceProcess, KeepsItsHistoryInTheStateDirectory)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "state");
    WriteBytes(dir / "Config.ini",
               "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string() + "/\n");
    const pid_t pid = Spawn({HID_VARNOK_BIN, "--headless"}, dir.Path(),
                            {"HIDVARNOK_SIMULATE=1", "STATE_DIRECTORY=" + (dir / "state").string()}, dir / "out",
                            dir / "err");
    for (int i = 0; i < 200 && ReadBytes(dir / "out").find("\n", 0) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(dir / "err");
    EXPECT_FALSE(std::filesystem::exists(dir / "history.sqlite"));
    auto opened = hidvarnok::history::CHistoryStore::OpenForReading((dir / "state" / "history.sqlite").string());
    ASSERT_TRUE(opened.store) << opened.error << "\n" << ReadBytes(dir / "err");
    const auto series = opened.store->Query("", 0, std::time(nullptr) + 60, 100);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].name, "HID Device 01");
    EXPECT_FALSE(series[0].points.empty());
}

// Following the chosen thermometer, and (--all) every one.
class ServiceProcessModes : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Following, ServiceProcessModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Every" : "Chosen"; });

TEST_P(ServiceProcessModes, SigtermWithRowsThatCannotBeWrittenPrintsThemAndFails)
{
    TempDir dir;
    WriteBytes(dir / "blocker", "a file where the directory belongs");
    WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                       + (dir / "blocker" / "logs").string() + "\n");
    std::vector<std::string> args{HID_VARNOK_BIN, "--headless"};
    if (GetParam())
        args.push_back("--all");
    const pid_t pid = Spawn(args, dir.Path(), {"HIDVARNOK_SIMULATE=2"}, dir / "out", dir / "err");
    for (int i = 0; i < 300 && ReadBytes(dir / "err").find("log not written") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    const std::string said = ReadBytes(dir / "err");
    ASSERT_NE(said.find("log not written"), std::string::npos) << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("\nhid-varnok: [0-9]+ log rows? not written, because create "
                                                   "directory [^\n]*: Not a directory; they follow as CSV lines\n"
                                                   "hid-varnok: rows of [^\n]*\\.csv:\n"
                                                   "1,[-0-9]{10} [:0-9]{8},22\\.00 C\n")))
        << said;
}

// The alarms' lifecycle as the engine runs it for the window and the
// service, replayed at one reading a second on the engine's clock: one
// thermometer (the chosen one, a fridge) or several (a fridge and a freezer,
// each with a band of its own), each reading its own upper limit plus the
// case's offset at that second.
struct AlarmReplayCase {
    const char* name;
    const char* keys;  // [Alarms] entries beyond the bands
    int seconds;
    std::function<double(int)> offset;
    int acknowledgeAt;  // -1: never
    std::function<void(const std::vector<AlarmEvent>&)> check;
};

void PrintTo(const AlarmReplayCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<AlarmEventKind> KindsOf(const std::vector<AlarmEvent>& events)
{
    std::vector<AlarmEventKind> kinds;
    for (const AlarmEvent& event : events)
        kinds.push_back(event.kind);
    return kinds;
}

int CountOf(const std::vector<AlarmEvent>& events, AlarmEventKind kind)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [kind](const AlarmEvent& e) { return e.kind == kind; }));
}

// Inside by 3 degrees for a minute, then `outside` seconds 1 degree above
// (2 degrees once, in the middle), then inside again.
std::function<double(int)> ExcursionOf(int outside)
{
    return [outside](int t) { return t < 60 || t >= 60 + outside ? -3.0 : t == 60 + outside / 2 ? 2.0 : 1.0; };
}

// 1/16 degree above and below the limit in turn for 10 minutes, then inside.
double NoiseAtTheLimit(int t)
{
    return t < 600 ? (t % 2 ? -1.0 : 1.0) / 16 : -3.0;
}

const AlarmReplayCase kAlarmReplays[] = {
    {"NoisyAtTheLimitWithTheDefaults", "", 780, NoiseAtTheLimit, -1,
     [](const std::vector<AlarmEvent>& events) {
         EXPECT_EQ(KindsOf(events), (std::vector<AlarmEventKind>{AlarmEventKind::OutsideBand, AlarmEventKind::InsideBand}));
     }},
    {"NoisyAtTheLimitWithoutHoldOrHysteresis", "Hold=0\nHysteresis=0\n", 780, NoiseAtTheLimit, -1,
     [](const std::vector<AlarmEvent>& events) {
         EXPECT_EQ(CountOf(events, AlarmEventKind::OutsideBand), 300);
         EXPECT_EQ(CountOf(events, AlarmEventKind::InsideBand), 300);
     }},
    {"FortySecondsOutsideWithASixtySecondHold", "", 300, ExcursionOf(40), -1,
     [](const std::vector<AlarmEvent>& events) { EXPECT_TRUE(events.empty()); }},
    {"TenMinutesOutside", "Reminder=3\n", 900, ExcursionOf(600), -1,
     [](const std::vector<AlarmEvent>& events) {
         ASSERT_EQ(KindsOf(events), (std::vector<AlarmEventKind>{AlarmEventKind::OutsideBand, AlarmEventKind::Reminder,
                                                                 AlarmEventKind::Reminder, AlarmEventKind::Reminder,
                                                                 AlarmEventKind::InsideBand}));
         EXPECT_LE(events[0].when - events[0].since, 60 + 1);  // within hold + one reading interval
         for (size_t i = 1; i < 4; ++i)
             EXPECT_EQ(events[i].when - events[i - 1].when, 180);
         const AlarmEvent& resolved = events[4];
         EXPECT_EQ(resolved.ended - resolved.since, 600);
         ASSERT_TRUE(resolved.peakCelsius && resolved.band.upper);
         EXPECT_DOUBLE_EQ(*resolved.peakCelsius, *resolved.band.upper + 2.0);
     }},
    {"TenMinutesOutsideAcknowledged", "Reminder=3\n", 900, ExcursionOf(600), 60 + 60 + 200,
     [](const std::vector<AlarmEvent>& events) {
         ASSERT_EQ(KindsOf(events), (std::vector<AlarmEventKind>{AlarmEventKind::OutsideBand, AlarmEventKind::Reminder,
                                                                 AlarmEventKind::Acknowledged, AlarmEventKind::InsideBand}));
         EXPECT_EQ(events[2].by, "alice");
     }},
};

class AlarmReplay : public Service, public ::testing::WithParamInterface<std::tuple<bool, AlarmReplayCase>>
{
protected:
    bool All() const override { return std::get<0>(GetParam()); }
};

TEST_P(AlarmReplay, EachThermometerGivesTheCasesEvents)
{
    const AlarmReplayCase& c = std::get<1>(GetParam());
    // The fridge on sim-1.1, the freezer on sim-1.2 (with no lower limit),
    // under their locations, which name them in either mode.
    WriteBytes(dir / "Config.ini", std::string("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=") + (dir / "logs").string()
                                       + "\n[Alarms]\nUnit=C\nsim-1.1.Lower=2\nsim-1.1.Upper=8\nsim-1.2.Upper=-15\n"
                                       + c.keys);
    std::int64_t now = 1767225600;
    Start();
    Acq().SetClock([&now] { return now; });
    const double uppers[] = {8.0, -15.0};
    const size_t count = Acq().Thermometers().size();
    ASSERT_EQ(count, All() ? 2u : 1u);
    std::map<int, std::vector<AlarmEvent>> events;
    QObject::connect(&Acq(), &CAcquisition::alarmEvent, [&](const AlarmEvent& e) { events[e.id].push_back(e); });
    Tick(kReadingTimer);  // the first tick after a start is not due
    for (int t = 0; t < c.seconds; ++t) {
        now = 1767225600 + t;
        for (size_t i = 0; i < count; ++i) {
            const double celsius = uppers[i] + c.offset(t);
            SimulatedBackend()->Change(static_cast<int>(i), [celsius](SimulatedThermometer& s) {
                s.temperatureCode = static_cast<int>(std::lround(celsius * 16));
            });
        }
        Tick(kReadingTimer);
        if (t == c.acknowledgeAt) {
            for (size_t i = 0; i < count; ++i)
                EXPECT_TRUE(Acq().Acknowledge(static_cast<int>(i), "alice"));
        }
    }
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const CThermometer& t = *Acq().Thermometer(static_cast<int>(i));
        EXPECT_EQ(t.Band().upper, uppers[t.Location() == "sim-1.1" ? 0 : 1]);
        c.check(events[static_cast<int>(i)]);
    }
}

INSTANTIATE_TEST_SUITE_P(OneAndSeveral, AlarmReplay, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kAlarmReplays)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param) ? "Several" : "One") + std::get<1>(p.param).name;
                         });

}  // namespace

int main(int argc, char** argv)
{
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    SetSleepFunction([](int) {});
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// JournalReadings=changes (or --journal changes): the first reading of each
// thermometer after it is found, not a line per reading; the key's other
// value, and the flag over the key, as said.
struct JournalCase {
    const char* key;      // the line in [ConfigInfo]
    const char* flag;     // --journal; empty: none
    bool everyReading;
};

class ServiceJournal : public Service, public ::testing::WithParamInterface<JournalCase>
{
};

TEST_P(ServiceJournal, GetsEveryReadingOrTheChanges)
{
    WriteConfig(std::string("[ConfigInfo]\nReadInterval=1\nSaveInterval=2\nm_ALower=0\nm_AUpper=30\n")
                + GetParam().key + "\nSaveFileDirectroy=" + (dir / "logs").string() + "\n");
    ServiceOptions options;
    options.journal = GetParam().flag;
    Start(options);
    Tick(kReadingTimer);
    for (double celsius : {21.5, 22.0, 22.0, 35.0, 35.0, 35.0, 22.0, 22.0, 22.0})
        Read(celsius);
    const std::string lines = Contents(out);
    const int everyOne = GetParam().everyReading ? 1 : 0;
    EXPECT_EQ(CountLines(lines, " HID Device 01 21.50 C"), 1) << lines;  // the first, either way
    EXPECT_EQ(CountLines(lines, " HID Device 01 22.00 C"), everyOne * 5) << lines;
    EXPECT_EQ(CountLines(lines, " HID Device 01 35.00 C"), everyOne * 3) << lines;
    // The alarm and its end reach standard error either way.
    EXPECT_EQ(CountLines(Contents(err), "HID Device 01: outside the alarm band"), 1) << Contents(err);
    EXPECT_EQ(CountLines(Contents(err), "HID Device 01: resolved: "), 1) << Contents(err);
}

INSTANTIATE_TEST_SUITE_P(Keys, ServiceJournal,
                         ::testing::Values(JournalCase{"", "", true}, JournalCase{"JournalReadings=all", "", true},
                                           JournalCase{"JournalReadings=changes", "", false},
                                           JournalCase{"JournalReadings=some", "", true},
                                           JournalCase{"JournalReadings=all", "changes", false},
                                           JournalCase{"JournalReadings=changes", "all", true}));

// A log folder that does not exist (a typo) is made at start and said once,
// with its full path; one that exists is not mentioned.
TEST_F(Service, AMissingLogFolderIsMadeAndSaidOnce)
{
    const std::string folder = (dir / "logz").string() + "/";
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + folder + "\n");
    Start();
    const std::string said = "settings: SaveFileDirectroy: created the folder " + folder + " for the log files";
    EXPECT_EQ(CountLines(Contents(err), said), 1) << Contents(err);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    service.reset();
    Start();
    EXPECT_EQ(CountLines(Contents(err), said), 1) << Contents(err);
    EXPECT_EQ(CountLines(Contents(err), "created the folder"), 1) << Contents(err);
}

// A place that [Thermometers] names where nothing is plugged is said once at
// start, in either way of following; the service runs on.
TEST_P(ServiceModes, ANamedPlaceWithoutAThermometerIsSaidOnceAtStart)
{
    WriteConfig("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                + "\n[Thermometers]\nsim-1.2=Cellar\n1-1.9=Attic\nSIM-1.1=Freezer A\n");
    Start();
    Tick(kDetectionTimer, 2);
    EXPECT_EQ(CountLines(Contents(err), "[Thermometers]: no thermometer at 1-1.9 yet"), 1) << Contents(err);
    EXPECT_EQ(CountLines(Contents(err), "no thermometer at"), 1) << Contents(err);
    EXPECT_TRUE(Acq().IsReading());
}
