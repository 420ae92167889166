// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the service start their outputs in one place: given the
// same Config.ini (every thermometer, an alarm band, a metrics file, MQTT,
// the web view and push alerts), both write the same metric families,
// publish the same MQTT messages, serve the same web JSON and send the same
// alerts. One test, run once in each program.
#include "AlertTestKit.h"
#include "HID_VarnokDlg.h"
#include "HeadlessService.h"
#include "MailTestKit.h"
#include "MqttTestKit.h"
#include "SimulatedHid.h"
#include "WebTestKit.h"
#include "program.h"
#include "alarm_rules.h"
#include "temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

std::set<std::string> MetricFamilies(const std::string& text)
{
    std::set<std::string> families;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("# TYPE ", 0) == 0)
            families.insert(line.substr(7, line.find(' ', 7) - 7));
    return families;
}

class ProgramsAlike : public ::testing::TestWithParam<Program>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(SimulatedBackend(), nullptr) << "HIDVARNOK_SIMULATE=3 expected";
        SimulatedBackend()->Reset(3);  // sim-1.1 to sim-1.3
        const double celsius[] = {20.0, 30.0, 21.0};
        for (int i = 0; i < 3; ++i)
            SimulatedBackend()->Change(i, [&celsius, i](SimulatedThermometer& t) {
                t.drift = false;
                t.temperatureCode = static_cast<int>(celsius[i] * 16);
            });
        ASSERT_TRUE(broker.Running()) << broker.Log();
        ASSERT_TRUE(subscriber.WaitSubscribed());
        WriteBytes(dir / "mqtt-password", std::string(mqtttest::Broker::kPassword) + "\n");
        ::chmod((dir / "mqtt-password").c_str(), 0600);
        WriteBytes(dir / "Config.ini",
                   "[ConfigInfo]\nReadAll=1\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=" + (dir / "logs").string()
                       + "\nm_AUpper=25\nm_ALower=0\nNotify=0\nMetricsFile=" + (dir / "metrics.prom").string()
                       + "\nWebListen=127.0.0.1:0\nMqttBroker=127.0.0.1:" + std::to_string(broker.Port())
                       + "\nMqttUser=" + mqtttest::Broker::kUser + "\nm_mqttPlainLogin=1\nMqttTopic=alike"
                       + "\nm_mqttPasswordFile=" + (dir / "mqtt-password").string() + "\nAlertUrl=" + receiver.Url()
                       + "\n" + hidvarnok::test::kImmediateAlarms + "[Thermometers]\nsim-1.1=Freezer\nsim-1.2=Cellar\nsim-1.3=Rack\n");
    }

    // Two ticks of the reading timer (the first after a start is not due),
    // each waited out.
    void ReadOnce(CProgram& program)
    {
        CAcquisition& engine = program.Engine();
        ASSERT_TRUE(alerttest::WaitFor([&] { return engine.Thermometers().size() == 3 && !engine.DeviceBusy(); }));
        for (int i = 0; i < 2; ++i) {
            engine.OnTimer(kReadingTimer);
            ASSERT_TRUE(alerttest::WaitFor([&] { return !engine.DeviceBusy(); }));
        }
    }

    TempDir dir;
    mqtttest::Broker broker{mailtest::Certs::Get().serverCert, mailtest::Certs::Get().serverKey};
    mqtttest::Subscriber subscriber{broker.Port(), "alike/#"};
    alerttest::CReceiver receiver;
};

TEST_P(ProgramsAlike, TheSameConfigGivesTheSameOutputs)
{
    CProgram program(GetParam(), dir / "Config.ini");
    ASSERT_NO_FATAL_FAILURE(ReadOnce(program));

    // The metric families: the engine's, the alarms', and each output's own.
    std::string metrics;
    ASSERT_TRUE(alerttest::WaitFor([&] {
        metrics = ReadBytes(dir / "metrics.prom");
        return metrics.find("hidvarnok_mqtt_connected 1") != std::string::npos;
    })) << metrics;
    EXPECT_EQ(MetricFamilies(metrics),
              (std::set<std::string>{
                  "hidvarnok_temperature_celsius", "hidvarnok_last_reading_timestamp_seconds",
                  "hidvarnok_thermometer_present", "hidvarnok_alarm_upper_celsius", "hidvarnok_alarm_lower_celsius",
                  "hidvarnok_readings_total", "hidvarnok_log_rows_written_total", "hidvarnok_log_rows_failed_total",
                  "hidvarnok_email_attempts_total", "hidvarnok_email_successes_total",
                  "hidvarnok_email_last_success_timestamp_seconds", "hidvarnok_email_last_failure_timestamp_seconds",
                  "hidvarnok_mqtt_connected", "hidvarnok_alert_deliveries_total", "hidvarnok_alerts_waiting",
                  "hidvarnok_history_bytes", "hidvarnok_history_rows", "hidvarnok_history_last_write_timestamp_seconds",
                  "hidvarnok_history_write_failures_total", "hidvarnok_history_waiting_readings",
                  "hidvarnok_history_import_files", "hidvarnok_history_import_rows_total",
                  "hidvarnok_alarm_firing", "hidvarnok_outside_band_seconds_24h"}));
    EXPECT_NE(metrics.find("hidvarnok_alarm_upper_celsius{device=\"HID Device 02\",thermometer=\"Cellar\"} 25.0000"),
              std::string::npos)
        << metrics;

    // MQTT: each thermometer's reading under its name.
    std::map<std::string, std::string> readings;
    ASSERT_TRUE(alerttest::WaitFor([&] {
        for (const mqtttest::Message& m : subscriber.Messages())
            if (m.topic.size() > 12 && m.topic.rfind("/temperature") == m.topic.size() - 12)
                readings[m.topic] = m.payload;
        return readings.size() == 3;
    }));
    EXPECT_EQ(readings, (std::map<std::string, std::string>{{"alike/Freezer/temperature", "20.00"},
                                                            {"alike/Cellar/temperature", "30.00"},
                                                            {"alike/Rack/temperature", "21.00"}}));

    // The web view's JSON: the thermometers' states and every output's status.
    // Its snapshot follows the readings once the events queued with them are
    // handled, which the MQTT messages may outrun.
    webtest::Reply reply;
    EXPECT_TRUE(alerttest::WaitFor([&] {
        reply = webtest::Exchange(program.WebPort(), webtest::Request("GET", "/api/v1/thermometers"));
        return reply.body.find("\"lastReading\":null") == std::string::npos;
    })) << reply.body;
    ASSERT_EQ(reply.status, 200) << reply.head;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    QStringList keys = json.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"alerts", "band", "email", "history", "mqtt", "readInterval", "thermometers", "time", "version", "web"}));
    EXPECT_EQ(json["band"].toObject(), (QJsonObject{{"lower", 0}, {"upper", 25}}));
    std::map<QString, std::pair<QString, double>> states;
    std::set<int> ids;
    for (const QJsonValue& t : json["thermometers"].toArray()) {
        states[t["name"].toString()] = {t["state"].toString(), t["value"].toDouble()};
        QStringList fields = t.toObject().keys();
        fields.sort();
        EXPECT_EQ(fields, (QStringList{"alarms", "hour", "id", "lastReading", "location", "lostSince",
                                       "minutesOutside24h", "name", "silencedUntil", "state", "statistics", "unit",
                                       "value"}));
        ids.insert(t["id"].toInt(-1));
    }
    // Each with an id of its own, what an acknowledgement from the page names.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(-1), 0u);
    EXPECT_EQ(states, (std::map<QString, std::pair<QString, double>>{
                          {"Freezer", {"reading", 20.0}}, {"Cellar", {"outside", 30.0}}, {"Rack", {"reading", 21.0}}}))
        << reply.body;
    EXPECT_EQ(json["mqtt"]["state"].toString(), "connected");

    // Push alerts: the one thermometer outside the band, once.
    const std::vector<QJsonObject> alerts = receiver.WaitForRequests(1);
    ASSERT_EQ(alerts.size(), 1u);
    const QJsonObject alert = QJsonDocument::fromJson(alerts[0]["body"].toString().toUtf8()).object();
    EXPECT_EQ(alert["event"].toString(), "outside_band");
    EXPECT_EQ(alert["thermometer"].toString(), "Cellar");
    EXPECT_EQ(alert["value"].toDouble(), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Both, ProgramsAlike, ::testing::Values(Program::Window, Program::Service),
                         [](const ::testing::TestParamInfo<Program>& p) { return ProgramName(p.param); });

}  // namespace
