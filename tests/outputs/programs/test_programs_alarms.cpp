// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms as both programs keep them, following one thermometer and
// following several: the e-mail page's Alarm mode against each thermometer's
// own band (a report to aiosmtpd on loopback), and the minutes outside the
// band over the last 24 hours kept over a restart.
#include "AlertTestKit.h"
#include "DeviceLibrary.h"
#include "EmailOutput.h"
#include "EmailPage.h"
#include "MailTestKit.h"
#include "SimulatedHid.h"
#include "alarm_rules.h"
#include "program.h"
#include "temp_dir.h"
#include "WebTestKit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QPushButton>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <tuple>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

class ProgramAlarms : public ::testing::TestWithParam<std::tuple<Program, bool>>
{
protected:
    Program Which() const { return std::get<0>(GetParam()); }
    bool Several() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        ASSERT_NE(SimulatedBackend(), nullptr) << "HIDVARNOK_SIMULATE=3 expected";
        SetSleepFunction([](int) {});  // minutes of readings, each at once
        SimulatedBackend()->Reset(Several() ? 3 : 1);
        for (int i = 0; i < (Several() ? 3 : 1); ++i)
            SimulatedBackend()->Change(i, [](SimulatedThermometer& t) { t.drift = false; });
        SetTemperature(20.0);
    }

    // The first thermometer's; the others stay at 20 degrees.
    static void SetTemperature(double celsius)
    {
        SimulatedBackend()->Change(0, [celsius](SimulatedThermometer& t) {
            t.temperatureCode = static_cast<int>(celsius * 16);
        });
    }

    // The fridge on sim-1.1 has a band of its own, 2 to 8; the page's band is 0 to 50.
    void WriteConfig(const std::string& keys)
    {
        WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nNotify=0\nm_ALower=0\nm_AUpper=50\nReadAll="
                                           + std::string(Several() ? "1" : "0") + "\nSaveFileDirectroy="
                                           + (dir / "logs").string() + "\n" + keys + kImmediateAlarms
                                           + "sim-1.1.Lower=2\nsim-1.1.Upper=8\n");
    }

    void Launch()
    {
        program = std::make_unique<CProgram>(Which(), dir / "Config.ini");
        CAcquisition& engine = program->Engine();
        engine.SetClock([this] { return now; });
        ASSERT_TRUE(alerttest::WaitFor([&] { return engine.Thermometers().size() == (Several() ? 3u : 1u)
                                                     && !engine.DeviceBusy(); }));
        engine.OnTimer(kReadingTimer);  // the first tick after a start is not due
        Settle();
    }
    void Settle()
    {
        ASSERT_TRUE(alerttest::WaitFor([this] { return !program->Engine().DeviceBusy(); }));
    }
    // A reading a second, the clock on with each.
    void ReadFor(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            ++now;
            program->Engine().OnTimer(kReadingTimer);
            Settle();
        }
    }
    // The thermometer on sim-1.1, with its own band.
    const CThermometer& Fridge()
    {
        for (const auto& t : program->Engine().Thermometers())
            if (t->Location() == "sim-1.1")
                return *t;
        ADD_FAILURE() << "no thermometer on sim-1.1";
        return *program->Engine().Thermometers().front();
    }

    TempDir dir;
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::unique_ptr<CProgram> program;
};

// Alarm mode: a report at the interval while the fridge is outside its own
// band, though inside the page's; none while it is inside its own.
TEST_P(ProgramAlarms, TheEmailAlarmModeComparesEachThermometerWithItsOwnBand)
{
    mailtest::SmtpServer server("plain");
    ASSERT_TRUE(server.Running());
    WriteBytes(dir / "password", std::string(mailtest::SmtpServer::kPassword) + "\n");
    ::chmod((dir / "password").c_str(), 0600);
    WriteConfig("mode=1\nsendMode=0\nEmailInterval=1\nm_smtp=" + server.Address()
                + "\nm_email=hid@example.com\nm_userName=" + mailtest::SmtpServer::kUser
                + "\nm_reciveEmail=one@example.com\nm_smtpPlainLogin=1\nm_passwordFile=" + (dir / "password").string()
                + "\n");
    Launch();
    if (CHidVarnokDlg* window = program->Window())  // the window sends once the page is applied
        window->EmailPage()->findChild<QPushButton*>(QString::number(CEmailPage::IDC_APPLY))->click();
    auto& report = dynamic_cast<CEmailOutput&>(*program->Outputs().Find("email")).Report();

    ReadFor(2);  // 20 degrees: outside its own band, inside the page's
    program->Engine().OnTimer(kEmailTimer);
    report.WaitIdle();
    ASSERT_TRUE(alerttest::WaitFor([&] { return server.Messages().size() == 1; }));
    const std::string message = ReadBytes(server.Messages()[0]);
    EXPECT_NE(message.find(Several() ? "Alarm:sim-1.1" : "Alarm:TEMP=20.00"), std::string::npos) << message;
    if (!Several()) {
        EXPECT_NE(message.find("alarm band 2.00 to 8.00 C"), std::string::npos) << message;
    }

    SetTemperature(5.0);  // inside its own band
    ReadFor(2);
    program->Engine().OnTimer(kEmailTimer);
    report.WaitIdle();
    EXPECT_EQ(report.Attempts(), 1);
    EXPECT_EQ(server.Messages().size(), 1u);
}

// The minutes outside over the last 24 hours go on from where they were
// before a restart: the count a rule on them and the figures shown take.
TEST_P(ProgramAlarms, MinutesOutsideOverADayOutliveARestart)
{
    WriteConfig("WebListen=127.0.0.1:0\n");
    Launch();
    SetTemperature(12.0);
    ReadFor(3 * 60);
    SetTemperature(5.0);
    ReadFor(2);
    SetTemperature(12.0);
    ReadFor(2 * 60 + 30);  // still outside at the end
    const std::int64_t before = Fridge().Alarms().SecondsOutside24h(now);
    ASSERT_GE(before, 5 * 60);
    EXPECT_EQ(Fridge().MinutesOutside24h(), 5);

    EXPECT_EQ(program->Finish(), 0);
    program.reset();
    Launch();
    EXPECT_EQ(Fridge().Alarms().SecondsOutside24h(now), before);
    EXPECT_EQ(Fridge().MinutesOutside24h(), 5);
    // The web view's card says the same, before any alarm event of this run.
    webtest::Reply reply;
    EXPECT_TRUE(alerttest::WaitFor([&] {
        reply = webtest::Exchange(program->WebPort(), webtest::Request("GET", "/api/v1/thermometers"));
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
        for (const QJsonValue& t : json["thermometers"].toArray())
            if (t["location"].toString() == "sim-1.1")
                return t["minutesOutside24h"].toInt() == 5;
        return false;
    })) << reply.body;
    ReadFor(61);  // readings outside again add to them
    EXPECT_EQ(Fridge().MinutesOutside24h(), 6);
    // A day on, the spells before the restart have aged out.
    now += 24 * 3600 + 1;
    EXPECT_EQ(Fridge().MinutesOutside24h(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothOneAndSeveral, ProgramAlarms,
                         ::testing::Combine(::testing::Values(Program::Window, Program::Service), ::testing::Bool()),
                         [](const auto& p) {
                             return std::string(ProgramName(std::get<0>(p.param)))
                                 + (std::get<1>(p.param) ? "Several" : "One");
                         });

}  // namespace
