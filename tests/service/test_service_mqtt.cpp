// SPDX-License-Identifier: GPL-3.0-or-later
// The service on MQTT, as a process of its own reading a simulated
// thermometer, against Debian's mosquitto on loopback: what it publishes,
// its status after SIGKILL and SIGTERM, failures that say why and lose no
// reading, and the return of a stopped broker.
#include "MailTestKit.h"
#include "MqttMessages.h"
#include "MqttTestKit.h"
#include "child_process.h"
#include "temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace hidvarnok;
using namespace hidvarnok::test;

namespace {

constexpr char kThermometer[] = "HID Device 01";

// Counts lines, not occurrences: the comparison adds 0 or 1, so a line holding the text twice
// still counts once. A last line without its newline is counted too, which matters when the file
// is read while the service is still writing it.
int CountLines(const std::string& text, const std::string& containing)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(containing) != std::string::npos;
    return count;
}

// Polls every 50 ms. The condition is tested before the clock, so one that already holds returns
// at once, and it is evaluated at least once whatever the limit. The monotonic clock keeps a
// change of system time from shortening or stretching the wait.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class ServiceMqtt : public ::testing::Test
{
protected:
    // The service's configuration: reading and saving every second, the
    // broker, its login (sent in clear only to the plain listener, allowed
    // here) and the password file.
    void Configure(const std::string& broker, const std::string& password, const std::string& extra = {})
    {
        // The topic and id helpers work from this object while the service works from the file
        // below, so the prefix here and MqttTopic there have to be the same for the expected
        // topics to match.
        settings.prefix = "test/service";
        settings.hostName = QSysInfo::machineHostName().toStdString();
        WriteBytes(dir / "mqtt-password", password + "\n");
        ::chmod((dir / "mqtt-password").c_str(), 0600);
        // The extra text goes last because it may open a section of its own. A plain key such as
        // MqttCaFile still falls under [ConfigInfo], but any key written after an extra
        // "[Thermometers]" would land in that section instead.
        WriteBytes(dir / "Config.ini", "[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy="
                                           + (dir / "logs").string() + "\nMqttBroker=" + broker
                                           + "\nMqttUser=" + mqtttest::Broker::kUser
                                           + "\nm_mqttPlainLogin=1\nMqttTopic=" + settings.prefix
                                           + "\nm_mqttPasswordFile=" + (dir / "mqtt-password").string() + "\n"
                                           + extra);
    }
    // One simulated thermometer; with all, two read by --all.
    void Start(bool all = false)
    {
        std::vector<std::string> args{HID_VARNOK_SERVICE_BIN, "--headless", "--metrics-file",
                                      (dir / "metrics.prom").string()};
        if (all)
            args.push_back("--all");
        // Standard output and error go to separate files that Out and Err read back. Tests that
        // start the service repeatedly reuse these names, so their counts of exactly one line hold
        // only if each start begins with empty files.
        pid = Spawn(args, dir.Path(), {all ? "HIDVARNOK_SIMULATE=2" : "HIDVARNOK_SIMULATE=1"}, dir / "out",
                    dir / "err");
        ASSERT_GT(pid, 0);
    }
    // Needs a running service, with pid above 0, as kill gives negative numbers a wider meaning.
    // Blocks until the process is gone, so its output files are complete afterwards. The result is
    // the raw wait status, not the exit code: 0 means a normal exit with code 0, while death by
    // SIGKILL gives a nonzero value.
    int End(int signal)
    {
        ::kill(pid, signal);
        int status = -1;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
    // Runs after a failed ASSERT as well, so a test that stops halfway leaves no service behind.
    // The process is reaped before the members, the broker and the directory among them, are
    // destroyed.
    void TearDown() override
    {
        if (pid > 0)
            End(SIGKILL);
    }
    std::string Out() { return ReadBytes(dir / "out"); }
    std::string Err() { return ReadBytes(dir / "err"); }
    std::string Metrics() { return ReadBytes(dir / "metrics.prom"); }
    int Readings() { return CountLines(Out(), std::string(" ") + kThermometer + " "); }
    // Waits for a status message at position from or later among those received. Passing a count
    // taken earlier keeps an old message with the same payload from satisfying the check; the
    // default accepts any since the subscription.
    bool StatusIs(const std::string& payload, std::size_t from = 0)
    {
        return subscriber.WaitFor(
                   [&](const mqtttest::Message& m) { return m.topic == StatusTopic(settings) && m.payload == payload; },
                   from)
            .has_value();
    }
    // The newest status received so far, or empty if there was none. It does not wait, so call it
    // after StatusIs has seen the expected message.
    std::string LastStatus()
    {
        std::string last;
        for (const mqtttest::Message& m : subscriber.Messages())
            if (m.topic == StatusTopic(settings))
                last = m.payload;
        return last;
    }

    TempDir dir;
    MqttSettings settings;
    pid_t pid = -1;
    // The order of these members matters: the broker is built from the certificates and the
    // subscriber from the broker's port. Destruction runs in reverse, so the subscriber goes
    // before its broker.
    const mailtest::Certs& certs = mailtest::Certs::Get();
    mqtttest::Broker broker{certs.serverCert, certs.serverKey};
    mqtttest::Subscriber subscriber{broker.Port()};
};

TEST_F(ServiceMqtt, PublishesDiscoveryAndReadingsOnlineUntilKilledOrEnded)
{
    ASSERT_TRUE(broker.Running()) << broker.Log();
    ASSERT_TRUE(subscriber.WaitSubscribed());
    // SIGKILL leaves the status to the Last Will; SIGTERM is a clean end that says it.
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        Configure("127.0.0.1:" + std::to_string(broker.Port()), mqtttest::Broker::kPassword);
        // Both passes share one broker and subscriber. Taken before the start, this count keeps
        // the second pass from being satisfied by discovery, readings or "online" left from the
        // first.
        const std::size_t from = subscriber.Count();
        Start();

        const auto discovery = subscriber.WaitFor(DiscoveryTopic(settings, kThermometer), from);
        ASSERT_TRUE(discovery) << Err();
        QJsonParseError error{};
        const QJsonObject config =
            QJsonDocument::fromJson(QByteArray::fromStdString(discovery->payload), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << discovery->payload;
        // A missing key or a value that is not a string yields an empty string, so the comparisons
        // below fail with a message instead of crashing.
        auto text = [&config](const char* key) { return config.value(QLatin1String(key)).toString().toStdString(); };
        EXPECT_EQ(text("device_class"), "temperature");
        EXPECT_EQ(text("state_class"), "measurement");
        EXPECT_EQ(text("unit_of_measurement"), "°C");
        // Spelled out rather than taken from StateTopic, which fixes the layout itself: prefix,
        // thermometer name with its spaces, then "temperature".
        EXPECT_EQ(text("state_topic"), "test/service/HID Device 01/temperature");
        // Available while the program and the thermometer both are.
        const QJsonArray availability = config.value(QLatin1String("availability")).toArray();
        // An ASSERT, since the next lines index both entries.
        ASSERT_EQ(availability.size(), 2) << discovery->payload;
        EXPECT_EQ(availability[0].toObject().value(QLatin1String("topic")).toString(), "test/service/status");
        EXPECT_EQ(availability[1].toObject().value(QLatin1String("topic")).toString().toStdString(),
                  AvailabilityTopic(settings, kThermometer));
        EXPECT_EQ(text("availability_mode"), "all");
        EXPECT_EQ(text("unique_id"), UniqueId(settings, kThermometer));
        // Unlike the topic, the id has underscores where the name has spaces.
        EXPECT_NE(text("unique_id").find("HID_Device_01"), std::string::npos);
        const QJsonObject device = config.value(QLatin1String("device")).toObject();
        EXPECT_FALSE(device.value(QLatin1String("identifiers")).toArray().isEmpty()) << discovery->payload;
        EXPECT_FALSE(device.value(QLatin1String("name")).toString().isEmpty()) << discovery->payload;

        // The simulated thermometer reads 22.00 C.
        const std::string state = StateTopic(settings, kThermometer);
        const auto first = subscriber.WaitFor(state, from);
        ASSERT_TRUE(first) << Err();
        EXPECT_EQ(first->payload, "22.00");
        ASSERT_TRUE(subscriber.WaitFor(state, subscriber.Count()));  // and the next one
        EXPECT_TRUE(StatusIs("online", from));
        EXPECT_TRUE(WaitUntil([&] { return Metrics().find("hidvarnok_mqtt_connected 1\n") != std::string::npos; }))
            << Metrics();

        // Taken before the signal, because in the second pass an "offline" from the first is
        // already among the messages.
        const std::size_t beforeEnd = subscriber.Count();
        const int status = End(signal);
        EXPECT_TRUE(StatusIs("offline", beforeEnd)) << broker.Log();
        EXPECT_EQ(LastStatus(), "offline");
        // Both stay on the broker for whoever subscribes later.
        mqtttest::Subscriber late(broker.Port());
        // A broker sets the retain flag on messages it delivers because of a new subscription, so
        // a late subscriber that sees it has received the stored copy.
        const auto kept = late.WaitFor(DiscoveryTopic(settings, kThermometer));
        EXPECT_TRUE(kept && kept->retained && kept->payload == discovery->payload);
        const auto keptStatus = late.WaitFor(StatusTopic(settings));
        EXPECT_TRUE(keptStatus && keptStatus->retained && keptStatus->payload == "offline");
        // A process ended by SIGKILL never exits normally, so only SIGTERM has an exit code to
        // check.
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
        }
        EXPECT_EQ((Out() + Err()).find(mqtttest::Broker::kPassword), std::string::npos);
    }
}

TEST_F(ServiceMqtt, FailuresSayWhyOnceAndLoseNoReading)
{
    struct Case {
        const char* what;
        std::string cert, key;  // the broker's TLS certificate
        bool tls;
        std::string password;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong password", certs.serverCert, certs.serverKey, false, "not the password", "not authorised"},
        {"untrusted certificate", certs.rogueCert, certs.rogueKey, true, mqtttest::Broker::kPassword,
         "certificate verify failed"},
        {"certificate for another name", certs.wrongNameCert, certs.wrongNameKey, true, mqtttest::Broker::kPassword,
         "certificate verify failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own broker because the certificate is given at construction; the
        // fixture's broker plays no part here.
        mqtttest::Broker own(c.cert, c.key);
        ASSERT_TRUE(own.Running()) << own.Log();
        Configure(c.tls ? "mqtts://127.0.0.1:" + std::to_string(own.TlsPort())
                        : "127.0.0.1:" + std::to_string(own.Port()),
                  c.password, "MqttCaFile=" + certs.caFile + "\n");
        Start();
        ASSERT_TRUE(WaitUntil([&] { return Err().find(c.reason) != std::string::npos; })) << Err();
        // Readings go on while the publisher tries again (1 s, then 2 s later).
        const int readings = Readings();
        // Three more readings at about 1.5 s each take some 4.5 s, longer than the two retries at
        // 1 s and 3 s. The counts of one below therefore cover repeated failures, not just the
        // first.
        ASSERT_TRUE(WaitUntil([&] { return Readings() >= readings + 3; })) << Out();
        EXPECT_EQ(End(SIGTERM), 0) << Err();

        const std::string err = Err();
        EXPECT_EQ(CountLines(err, c.reason), 1) << err;  // said once, though tried again
        // Counts broker messages whatever their reason, so a retry reported in other words would
        // raise it to 2.
        EXPECT_EQ(CountLines(err, "MQTT: broker 127.0.0.1:"), 1) << err;
        EXPECT_EQ(err.find(c.password), std::string::npos) << err;
        EXPECT_NE(Metrics().find("hidvarnok_mqtt_connected 0\n"), std::string::npos) << Metrics();
        EXPECT_NE(Metrics().find("hidvarnok_log_rows_failed_total{device=\"HID Device 01\"} 0\n"), std::string::npos);
        // A row every second, a reading about every 1.5 s: no fewer rows than readings.
        int rows = 0;
        // getline removes only the line feed, so the carriage return of a row's line ending is
        // still there to match, right after the unit.
        for (const auto& file : std::filesystem::directory_iterator(dir / "logs"))
            rows += CountLines(ReadBytes(file.path()), " C\r");
        // One row of slack: SIGTERM may arrive after a reading is printed but before its row is
        // saved. With 5 readings, 4 rows are enough.
        EXPECT_GE(rows, Readings() - 1) << Out();
        // The next case logs to the same directory, and rows left here would count towards its
        // total and could hide lost ones.
        std::filesystem::remove_all(dir / "logs");
    }
}

TEST_F(ServiceMqtt, AllPublishesEveryThermometerUnderItsLastingName)
{
    ASSERT_TRUE(broker.Running()) << broker.Log();
    ASSERT_TRUE(subscriber.WaitSubscribed());
    // Only the second simulated thermometer is given a name, so one run covers both the fallback
    // and the configured name.
    Configure("127.0.0.1:" + std::to_string(broker.Port()), mqtttest::Broker::kPassword,
              "[Thermometers]\nsim-1.2=Freezer A\n");
    Start(true);
    // The port path where no name is given, the name from [Thermometers] where one is.
    for (const std::string name : {"sim-1.1", "Freezer A"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(subscriber.WaitFor(DiscoveryTopic(settings, name))) << Err();
        EXPECT_TRUE(subscriber.WaitFor(StateTopic(settings, name))) << Err();
    }
    EXPECT_TRUE(StatusIs("online"));
}

TEST_F(ServiceMqtt, ReconnectsAndAnnouncesAgainWhenTheBrokerReturns)
{
    ASSERT_TRUE(broker.Running()) << broker.Log();
    ASSERT_TRUE(subscriber.WaitSubscribed());
    Configure("127.0.0.1:" + std::to_string(broker.Port()), mqtttest::Broker::kPassword);
    Start();
    const std::string state = StateTopic(settings, kThermometer);
    ASSERT_TRUE(subscriber.WaitFor(state)) << Err();

    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return Metrics().find("hidvarnok_mqtt_connected 0\n") != std::string::npos; }))
        << Metrics();
    EXPECT_TRUE(WaitUntil([&] { return CountLines(Err(), "MQTT: broker 127.0.0.1:") == 1; })) << Err();
    const int readings = Readings();
    ASSERT_TRUE(WaitUntil([&] { return Readings() >= readings + 2; })) << Out();  // readings go on meanwhile

    // Taken while the broker is down, so everything from the first connection lies before it.
    const std::size_t from = subscriber.Count();
    // The service's configuration and the subscriber both hold the port from before, so the broker
    // has to come back on the same one.
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // The broker kept nothing (no persistence): whatever arrives now was sent again.
    EXPECT_TRUE(subscriber.WaitFor(DiscoveryTopic(settings, kThermometer), from)) << Err();
    EXPECT_TRUE(subscriber.WaitFor(state, from)) << Err();
    EXPECT_TRUE(StatusIs("online", from));
    EXPECT_TRUE(WaitUntil([&] { return Metrics().find("hidvarnok_mqtt_connected 1\n") != std::string::npos; }));
    // One line from the first connection and one from the return.
    EXPECT_TRUE(WaitUntil([&] { return CountLines(Err(), "MQTT: connected to broker") == 2; })) << Err();
    EXPECT_EQ(CountLines(Err(), "MQTT: broker 127.0.0.1:"), 1) << Err();  // the outage said once
}

}  // namespace
