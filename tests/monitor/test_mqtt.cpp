// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT publisher: the broker field, the settings and the password, then
// the publisher against Debian's mosquitto on loopback (only the latest
// reading kept while the broker refuses it, discovery again on a change of
// unit, a stop that leaves the Last Will unsent, each thermometer's alarm and
// availability through the output). The service's part, with
// the program as a process of its own, is in tests/service.
#include "Acquisition.h"
#include "IniFile.h"
#include "MailTestKit.h"
#include "MqttMessages.h"
#include "MqttOutput.h"
#include "MqttPublisher.h"
#include "MqttTestKit.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace hidvarnok;
using hidvarnok::test::TempDir;
using hidvarnok::test::WriteBytes;

namespace {

TEST(MqttBroker, FieldGivesHostPortAndTls)
{
    struct Case {
        const char* field;
        const char* host;
        int port;  // 0: refused
        bool tls;
    };
    const Case cases[] = {
        {"broker.lan", "broker.lan", 1883, false},
        {"  broker.lan:1884 ", "broker.lan", 1884, false},
        {"broker.lan:8883", "broker.lan", 8883, true},
        {"mqtts://broker.lan", "broker.lan", 8883, true},
        {"mqtts://127.0.0.1:18884", "127.0.0.1", 18884, true},
        {"mqtt://broker.lan:1885", "broker.lan", 1885, false},
        {"[::1]:1886", "::1", 1886, false},
        {"[::1]", "::1", 1883, false},
        {"", "", 0, false},
        {"mqtts://", "", 0, false},
        {":1883", "", 0, false},
        {"broker.lan:0", "", 0, false},
        {"broker.lan:70000", "", 0, false},
        {"broker.lan:x", "", 0, false},
    };
    for (const Case& c : cases) {
        std::string host;
        std::uint16_t port = 0;
        bool tls = false;
        const bool ok = SplitBroker(c.field, host, port, tls);
        EXPECT_EQ(ok, c.port != 0) << c.field;
        if (!ok || c.port == 0)
            continue;
        EXPECT_EQ(host, c.host) << c.field;
        EXPECT_EQ(port, c.port) << c.field;
        EXPECT_EQ(tls, c.tls) << c.field;
    }
}

class MqttSettingsTest : public ::testing::Test
{
protected:
    bool Read(const std::string& keys)
    {
        WriteBytes(dir / "Config.ini", "[ConfigInfo]\n" + keys);
        CIniFile ini;
        std::string loadError;
        EXPECT_TRUE(ini.Load(dir / "Config.ini", &loadError)) << loadError;
        error.clear();
        return ReadMqttSettings(ini, "lab-pc", settings, error);
    }
    TempDir dir;
    MqttSettings settings;
    std::string error;
};

TEST_F(MqttSettingsTest, OffWithoutBrokerAndDefaultsWithOne)
{
    ASSERT_TRUE(Read("MqttUser=someone\n"));
    EXPECT_TRUE(settings.host.empty());

    ASSERT_TRUE(Read("MqttBroker=broker.lan\nMqttUser=someone\n")) << error;
    EXPECT_EQ(settings.Broker(), "broker.lan:1883");
    EXPECT_EQ(settings.prefix, "hidvarnok/lab-pc");
    EXPECT_EQ(StatusTopic(settings), "hidvarnok/lab-pc/status");
    EXPECT_EQ(StateTopic(settings, "HID Device 01"), "hidvarnok/lab-pc/HID Device 01/temperature");
    EXPECT_TRUE(settings.discovery);
    EXPECT_FALSE(settings.plainLogin);
    EXPECT_FALSE(settings.SendsLogin());  // no TLS, plain login not allowed

    ASSERT_TRUE(Read("MqttBroker=broker.lan:8883\nMqttUser=someone\nMqttTopic=lab/north\nMqttDiscovery=0\n"));
    EXPECT_TRUE(settings.SendsLogin());
    EXPECT_EQ(StateTopic(settings, "1-1.2/port#3"), "lab/north/1-1.2%2Fport%233/temperature");
    EXPECT_EQ(UniqueId(settings, "1-1.2/port#3"), "hidvarnok_lab-pc_1-1_-2E2_-2Fport_-233");
    EXPECT_FALSE(settings.discovery);

    ASSERT_TRUE(Read("MqttBroker=broker.lan\nMqttUser=someone\nm_mqttPlainLogin=1\n"));
    EXPECT_TRUE(settings.SendsLogin());

    EXPECT_FALSE(Read("MqttBroker=broker.lan:99999\n"));
    EXPECT_NE(error.find("MqttBroker"), std::string::npos) << error;
    EXPECT_FALSE(Read("MqttBroker=broker.lan\nMqttTopic=lab/#\n"));
    EXPECT_NE(error.find("MqttTopic"), std::string::npos) << error;
}

TEST_F(MqttSettingsTest, PasswordFromAPrivateFileOrTheCredential)
{
    const auto file = dir / "mqtt-password";
    WriteBytes(file, "pa55word\n");
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(Read("MqttBroker=b\nm_mqttPasswordFile=" + file.string() + "\n"));
    EXPECT_NE(error.find("m_mqttPasswordFile"), std::string::npos) << error;
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    EXPECT_EQ(error.find("pa55word"), std::string::npos);

    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(Read("MqttBroker=b\nm_mqttPasswordFile=" + file.string() + "\n")) << error;
    EXPECT_EQ(settings.password, "pa55word");

    std::filesystem::create_directory(dir / "credentials");
    WriteBytes(dir / "credentials" / "mqtt-password", "from-credential\n");
    WriteBytes(dir / "credentials" / "smtp-password", "not-this-one\n");
    setenv("CREDENTIALS_DIRECTORY", (dir / "credentials").c_str(), 1);
    const bool read = Read("MqttBroker=b\n");
    unsetenv("CREDENTIALS_DIRECTORY");
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(settings.password, "from-credential");
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class MqttPublisherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(broker.Running()) << broker.Log();
        ASSERT_TRUE(subscriber.WaitSubscribed());
        settings.host = "127.0.0.1";
        settings.port = broker.Port();
        settings.user = mqtttest::Broker::kUser;
        settings.password = mqtttest::Broker::kPassword;
        settings.plainLogin = true;
        settings.prefix = "test/lab-pc";
        settings.hostName = "lab-pc";
    }
    std::unique_ptr<CMqttPublisher> Make()
    {
        auto publisher = std::make_unique<CMqttPublisher>(settings);
        QObject::connect(publisher.get(), &CMqttPublisher::connectionChanged,
                         [this](bool, const QString& text) { reports << text; });
        return publisher;
    }
    std::vector<std::string> Payloads(const std::string& topic)
    {
        std::vector<std::string> payloads;
        for (const mqtttest::Message& message : subscriber.Messages())
            if (message.topic == topic)
                payloads.push_back(message.payload);
        return payloads;
    }

    mqtttest::Broker broker{mailtest::Certs::Get().serverCert, mailtest::Certs::Get().serverKey};
    mqtttest::Subscriber subscriber{broker.Port()};
    MqttSettings settings;
    QStringList reports;
};

TEST_F(MqttPublisherTest, KeepsOnlyTheLatestReadingWhileRefused)
{
    settings.user = "late-user";
    settings.password = "late pass";
    auto publisher = Make();
    publisher->Start();
    ASSERT_TRUE(WaitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_TRUE(reports.front().contains(QStringLiteral("not authorised"))) << reports.front().toStdString();
    for (double t : {21.0, 21.25, -4.5})
        publisher->Publish("HID Device 01", t, true);

    broker.AddUser("late-user", "late pass");
    const std::string state = StateTopic(settings, "HID Device 01");
    ASSERT_TRUE(subscriber.WaitFor(state, 0, std::chrono::seconds(40))) << broker.Log();
    EXPECT_EQ(Payloads(state), std::vector<std::string>{"-4.50"});
    EXPECT_EQ(Payloads(StatusTopic(settings)), std::vector<std::string>{"online"});
    ASSERT_EQ(Payloads(DiscoveryTopic(settings, "HID Device 01")).size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return publisher->Connected() && reports.size() == 2; }));
    EXPECT_EQ(reports.count(), 2) << reports.join('\n').toStdString();  // the refusal once, then connected
}

TEST_F(MqttPublisherTest, DiscoveryAgainWhenTheUnitChangesAndOfflineAtTheEnd)
{
    auto publisher = Make();
    publisher->Start();
    publisher->Publish("HID Device 02", 20.0, true);
    const std::string discovery = DiscoveryTopic(settings, "HID Device 02");
    const std::string state = StateTopic(settings, "HID Device 02");
    ASSERT_TRUE(subscriber.WaitFor(state));
    publisher->Publish("HID Device 02", 68.0, false);
    publisher->Publish("HID Device 02", 69.8, false);
    ASSERT_TRUE(subscriber.WaitFor([&](const mqtttest::Message& m) { return m.topic == state && m.payload == "69.80"; }));
    EXPECT_EQ(Payloads(state), (std::vector<std::string>{"20.00", "68.00", "69.80"}));
    const std::vector<std::string> announced = Payloads(discovery);
    ASSERT_EQ(announced.size(), 2u);
    auto unit = [](const std::string& json) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(json))
            .object()
            .value(QStringLiteral("unit_of_measurement"))
            .toString()
            .toStdString();
    };
    EXPECT_EQ(unit(announced[0]), "°C");
    EXPECT_EQ(unit(announced[1]), "°F");

    publisher.reset();  // a clean end says "offline" itself
    EXPECT_TRUE(subscriber.WaitFor([&](const mqtttest::Message& m) {
        return m.topic == StatusTopic(settings) && m.payload == "offline";
    }));
}

TEST_F(MqttPublisherTest, StopSaysOfflineAndDisconnectsSoTheWillIsNotSent)
{
    auto publisher = Make();
    publisher->Start();
    publisher->Publish("HID Device 03", 20.0, true);
    ASSERT_TRUE(subscriber.WaitFor(StateTopic(settings, "HID Device 03")));
    const std::size_t before = subscriber.Count();
    // The stop comes while the broker still acknowledges discovery messages.
    for (int i = 0; i < 32; ++i)
        publisher->Publish("Rack " + std::to_string(i), 20.0, true);
    publisher.reset();

    // The Last Will says "offline" too; the broker's log tells a DISCONNECT
    // ("Client <id> disconnected.") from a connection that ended otherwise.
    const std::string client = "Client hidvarnok-lab-pc-" + std::to_string(::getpid()) + " ";
    std::string end;
    ASSERT_TRUE(WaitUntil([&] {
        const std::string log = broker.Log();
        for (const char* how : {"disconnected", "closed"})
            if (const auto at = log.find(client + how); at != std::string::npos) {
                end = log.substr(at, log.find('\n', at) - at);
                return true;
            }
        return false;
    })) << broker.Log();
    EXPECT_EQ(end, client + "disconnected.") << broker.Log();

    // A will goes out as the connection ends, before anything sent after it.
    ASSERT_TRUE(subscriber.Publish("test/marker", "after the stop"));
    ASSERT_TRUE(subscriber.WaitFor("test/marker", before));
    EXPECT_EQ(Payloads(StatusTopic(settings)), (std::vector<std::string>{"online", "offline"}));
}

// Home Assistant sees each thermometer's alarm as a binary_sensor of class
// problem, and each thermometer's availability of its own: a lost one goes
// unavailable while the others stay available. Through the output, with
// the events as the engine gives them.
TEST_F(MqttPublisherTest, EachThermometerHasItsAlarmAndItsOwnAvailability)
{
    TempDir dir;
    WriteBytes(dir / "password", std::string(mqtttest::Broker::kPassword) + "\n");
    ::chmod((dir / "password").c_str(), 0600);
    CIniFile ini;
    ini.Parse("[ConfigInfo]\nMqttBroker=127.0.0.1:" + std::to_string(broker.Port()) + "\nMqttUser="
              + mqtttest::Broker::kUser + "\nm_mqttPasswordFile=" + (dir / "password").string()
              + "\nm_mqttPlainLogin=1\nMqttTopic=test/lab-pc\n");
    CAcquisition engine;
    const OutputContext context{ini, engine, "hid-varnok-service", [] { return std::vector<NamedStatus>{}; }};
    std::string error;
    std::unique_ptr<COutput> output = StartMqtt(context, error);
    ASSERT_TRUE(output) << error;
    settings.hostName = QSysInfo::machineHostName().toStdString();
    const std::vector<std::string> names = {"Fridge", "Freezer"};
    for (int id = 0; id < 2; ++id) {
        Reading reading;
        reading.id = id;
        reading.name = names[static_cast<std::size_t>(id)];
        reading.celsius = id == 0 ? 5.0 : -18.0;
        output->TakeReading(reading);
    }
    auto last = [&](const std::string& topic) {
        const std::vector<std::string> payloads = Payloads(topic);
        return payloads.empty() ? std::string("<none>") : payloads.back();
    };
    auto event = [&](int id, AlarmEventKind kind) {
        AlarmEvent e;
        e.id = id;
        e.name = names[static_cast<std::size_t>(id)];
        e.kind = kind;
        // A resolution or an acknowledgement concerns a firing kind.
        e.condition = kind == AlarmEventKind::Found                                         ? AlarmEventKind::Lost
            : kind == AlarmEventKind::InsideBand || kind == AlarmEventKind::Acknowledged ? AlarmEventKind::OutsideBand
                                                                                         : kind;
        e.band = {2.0, 8.0};
        output->TakeEvent(e);
    };
    for (const std::string& name : names) {
        ASSERT_TRUE(subscriber.WaitFor(ProblemTopic(settings, name))) << broker.Log();
        EXPECT_EQ(last(AvailabilityTopic(settings, name)), "online") << name;
        EXPECT_EQ(last(ProblemTopic(settings, name)), "OFF") << name;
        const auto discovery = subscriber.WaitFor(ProblemDiscoveryTopic(settings, name));
        ASSERT_TRUE(discovery);
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(discovery->payload)).object();
        EXPECT_EQ(config.value(QLatin1String("device_class")).toString(), QStringLiteral("problem"));
        EXPECT_EQ(config.value(QLatin1String("state_topic")).toString().toStdString(), ProblemTopic(settings, name));
        EXPECT_EQ(config.value(QLatin1String("availability_mode")).toString(), QStringLiteral("all"));
        const QJsonArray availability = config.value(QLatin1String("availability")).toArray();
        ASSERT_EQ(availability.size(), 2) << discovery->payload;
        EXPECT_EQ(availability[0].toObject().value(QLatin1String("topic")).toString().toStdString(), StatusTopic(settings));
        EXPECT_EQ(availability[1].toObject().value(QLatin1String("topic")).toString().toStdString(),
                  AvailabilityTopic(settings, name));
        // The temperature sensor is on the same device, available alike.
        const auto temperature = subscriber.WaitFor(DiscoveryTopic(settings, name));
        ASSERT_TRUE(temperature);
        const QJsonObject sensor = QJsonDocument::fromJson(QByteArray::fromStdString(temperature->payload)).object();
        EXPECT_EQ(sensor.value(QLatin1String("availability")).toArray(), availability);
        EXPECT_EQ(sensor.value(QLatin1String("device")).toObject(), config.value(QLatin1String("device")).toObject());
    }

    // The freezer is lost: unavailable, and its alarm fires; the fridge stays available and quiet.
    event(1, AlarmEventKind::Lost);
    ASSERT_TRUE(subscriber.WaitFor([&](const mqtttest::Message& m) {
        return m.topic == ProblemTopic(settings, "Freezer") && m.payload == "ON";
    }));
    EXPECT_EQ(last(AvailabilityTopic(settings, "Freezer")), "offline");
    EXPECT_EQ(last(AvailabilityTopic(settings, "Fridge")), "online");
    EXPECT_EQ(last(ProblemTopic(settings, "Fridge")), "OFF");

    // The fridge leaves its band: its alarm fires, acknowledged it still does, resolved it ends.
    for (const auto& [kind, expected] : std::vector<std::pair<AlarmEventKind, const char*>>{
             {AlarmEventKind::OutsideBand, "ON"}, {AlarmEventKind::Acknowledged, "ON"}, {AlarmEventKind::InsideBand, "OFF"}}) {
        const std::size_t from = subscriber.Count();
        event(0, kind);
        if (kind != AlarmEventKind::Acknowledged) {
            ASSERT_TRUE(subscriber.WaitFor(ProblemTopic(settings, "Fridge"), from)) << AlarmEventName(kind);
        }
        EXPECT_EQ(last(ProblemTopic(settings, "Fridge")), expected) << AlarmEventName(kind);
    }

    // Found, then a reading: the freezer is available again, its alarm over.
    const std::size_t beforeFound = subscriber.Count();
    event(1, AlarmEventKind::Found);
    Reading again;
    again.id = 1;
    again.name = "Freezer";
    again.celsius = -18.5;
    output->TakeReading(again);
    ASSERT_TRUE(subscriber.WaitFor([&](const mqtttest::Message& m) {
        return m.topic == AvailabilityTopic(settings, "Freezer") && m.payload == "online";
    }, beforeFound));
    EXPECT_EQ(last(ProblemTopic(settings, "Freezer")), "OFF");
    // Retained for whoever subscribes later.
    mqtttest::Subscriber late(broker.Port());
    const auto kept = late.WaitFor(AvailabilityTopic(settings, "Freezer"));
    EXPECT_TRUE(kept && kept->retained && kept->payload == "online");
    output->Stop(std::chrono::steady_clock::now());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
