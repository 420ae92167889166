// SPDX-License-Identifier: GPL-3.0-or-later
// The heartbeat against receiver.py on loopback, started as both programs
// start their outputs, on simulated thermometers in real time (an interval
// of 1 s): a ping every interval while every thermometer followed reads,
// the failure URL or silence within one interval of one being lost, pings
// again once it is found; settings that cannot be used are refused naming
// the key.
#include "Acquisition.h"
#include "AlertTestKit.h"
#include "Config.h"
#include "HeartbeatOutput.h"
#include "IniFile.h"
#include "OutputStart.h"
#include "SimulatedHid.h"
#include "alarm_rules.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <tuple>

using namespace hidvarnok;
using namespace alerttest;

namespace {

constexpr double kInterval = 1.0;  // HeartbeatInterval, seconds
// What a ping may take beyond its interval on a loaded machine: the send
// and the receiver's log.
constexpr double kSlack = 0.5;

double Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Ping {
    std::string path;
    double time;
};

std::vector<Ping> Pings(const CReceiver& receiver)
{
    std::vector<Ping> pings;
    for (const QJsonObject& request : receiver.Requests()) {
        EXPECT_EQ(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        pings.push_back({request.value(QStringLiteral("path")).toString().toStdString(),
                         request.value(QStringLiteral("time")).toDouble()});
    }
    return pings;
}

// The pings to path after a time.
std::vector<double> After(const CReceiver& receiver, const std::string& path, double time)
{
    std::vector<double> times;
    for (const Ping& ping : Pings(receiver))
        if (ping.path == path && ping.time > time)
            times.push_back(ping.time);
    return times;
}

// Following one thermometer or several; with a failure URL or without.
using Mode = std::tuple<bool, bool>;

class Heartbeat : public ::testing::TestWithParam<Mode>
{
protected:
    bool Several() const { return std::get<0>(GetParam()); }
    bool FailUrl() const { return std::get<1>(GetParam()); }
    // The one that is lost: the second when there are several.
    int Lost() const { return Several() ? 1 : 0; }

    void SetUp() override
    {
        ASSERT_NE(SimulatedBackend(), nullptr);
        SimulatedBackend()->Reset(Several() ? 2 : 1);  // one: no other to take its place
        const std::string hook = "http://127.0.0.1:" + std::to_string(receiver.Port());
        ini.Parse("[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=" + (dir / "logs").string() + "/\nReadAll="
                  + (Several() ? "1" : "0") + "\nHeartbeatUrl=" + hook + "/ping/abc\nHeartbeatInterval=1\n"
                  + (FailUrl() ? "HeartbeatFailUrl=" + hook + "/ping/abc/fail\n" : "") + test::kImmediateAlarms);
        Config config;
        ReadConfig(ini, config);
        const StartedMonitor started = StartMonitor(ini, config, engine, outputs);
        ASSERT_TRUE(started.outputProblems.empty()) << started.outputProblems[0].error;
        ASSERT_NE(outputs.Find("heartbeat"), nullptr);
        QObject::connect(&engine, &CAcquisition::alarmEvent, [this](const AlarmEvent& event) {
            if (event.kind == AlarmEventKind::Lost && !lostAt)
                lostAt = Now();
        });
        engine.Start();
    }
    void TearDown() override { FinishMonitor(engine, outputs, std::chrono::milliseconds(2000)); }

    void Plug(bool present)
    {
        SimulatedBackend()->Change(Lost(), [present](SimulatedThermometer& t) { t.present = present; });
    }

    hidvarnok::test::TempDir dir;
    CReceiver receiver;
    CIniFile ini;
    CAcquisition engine;
    COutputs outputs{engine, "hid-varnok-service", false};
    std::optional<double> lostAt;
};

TEST_P(Heartbeat, PingsEveryIntervalStopsOrFailsWhenOneIsLostAndResumes)
{
    // While every thermometer reads: a ping every interval.
    ASSERT_TRUE(WaitFor([&] { return After(receiver, "/ping/abc", 0).size() >= 4; }, 30));
    const std::vector<double> beats = After(receiver, "/ping/abc", 0);
    for (std::size_t i = beats.size() - 3; i < beats.size(); ++i) {
        EXPECT_GT(beats[i] - beats[i - 1], kInterval - kSlack) << i;
        EXPECT_LT(beats[i] - beats[i - 1], kInterval + kSlack) << i;
    }

    // One lost (told at once: the lost hold is 0): within one interval the
    // failure URL, or silence.
    Plug(false);
    ASSERT_TRUE(WaitFor([&] { return lostAt.has_value(); }, 30));
    const double deadline = *lostAt + kInterval + kSlack;
    ASSERT_TRUE(WaitFor([&] { return Now() > deadline + 3 * kInterval; }, 30));
    EXPECT_TRUE(After(receiver, "/ping/abc", deadline).empty());
    const std::vector<double> failures = After(receiver, "/ping/abc/fail", 0);
    if (FailUrl()) {
        ASSERT_GE(failures.size(), 3u);
        EXPECT_LT(failures[0], deadline);
    } else {
        EXPECT_TRUE(failures.empty());
    }

    // Found again: the pings go on.
    const double found = Now();
    Plug(true);
    EXPECT_TRUE(WaitFor([&] { return After(receiver, "/ping/abc", found).size() >= 2; }, 30))
        << outputs.Find("heartbeat")->Status().json;
    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray::fromStdString(outputs.Find("heartbeat")->Status().json)).object();
    EXPECT_EQ(status.value(QStringLiteral("health")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(status.value(QStringLiteral("url")).toString().toStdString(),
              "http://127.0.0.1:" + std::to_string(receiver.Port()) + "/...");
}

INSTANTIATE_TEST_SUITE_P(Modes, Heartbeat, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Mode>& mode) {
                             return std::string(std::get<0>(mode.param) ? "Several" : "One")
                                 + (std::get<1>(mode.param) ? "WithFailUrl" : "Silent");
                         });

TEST(HeartbeatSettings, ThoseThatCannotBeUsedAreRefusedNamingTheKey)
{
    struct Case {
        std::string keys;
        const char* key;  // named by the error; null: it starts (or is off, without a URL)
        bool starts;
    };
    const std::string url = "HeartbeatUrl=http://127.0.0.1:9/ping\n";
    const Case cases[] = {
        {"", nullptr, false},
        {url, nullptr, true},
        {url + "HeartbeatInterval=300\nHeartbeatFailUrl=https://127.0.0.1:9/ping/fail\n", nullptr, true},
        {"HeartbeatUrl=ftp://127.0.0.1/ping\n", "HeartbeatUrl", false},
        {url + "HeartbeatFailUrl=garbage\n", "HeartbeatFailUrl", false},
        {url + "HeartbeatInterval=0\n", "HeartbeatInterval", false},
        {url + "HeartbeatInterval=86401\n", "HeartbeatInterval", false},
        {url + "HeartbeatInterval=10s\n", "HeartbeatInterval", false},
        {url + "HeartbeatCaFile=/nonexistent/ca.pem\n", "HeartbeatCaFile", false},
    };
    CAcquisition engine;
    for (const Case& c : cases) {
        CIniFile ini;
        ini.Parse("[ConfigInfo]\n" + c.keys);
        const OutputContext context{ini, engine, "hid-varnok-service", [] { return std::vector<NamedStatus>{}; }};
        std::string error;
        std::unique_ptr<COutput> output = StartHeartbeat(context, error);
        EXPECT_EQ(output != nullptr, c.starts) << c.keys;
        if (c.key)
            EXPECT_EQ(error.rfind(std::string(c.key) + ": ", 0), 0u) << c.keys << " gives " << error;
        else
            EXPECT_EQ(error, "") << c.keys;
        if (output)
            output->Stop(std::chrono::steady_clock::now());
    }
}

}  // namespace
