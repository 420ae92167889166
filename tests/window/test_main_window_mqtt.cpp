// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on MQTT: it publishes the thermometer it reads to a
// mosquitto on loopback and shows on its status line when the broker goes
// away or the settings cannot be used.
#include "window_fixture.h"
#include "MailTestKit.h"
#include "MqttMessages.h"
#include "MqttTestKit.h"

#include <sys/stat.h>

namespace hidvarnok::test {
namespace {

using MainWindowMqtt = WindowTest;

TEST_F(MainWindowMqtt, PublishesOnMqttAndShowsWhenTheBrokerGoes)
{
    mqtttest::Broker broker(mailtest::Certs::Get().serverCert, mailtest::Certs::Get().serverKey);
    ASSERT_TRUE(broker.Running()) << broker.Log();
    mqtttest::Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    WriteBytes(dir / "mqtt-password", std::string(mqtttest::Broker::kPassword) + "\n");
    ::chmod((dir / "mqtt-password").c_str(), 0600);
    WriteConfig("[ConfigInfo]\nReadInterval=1\nMqttBroker=127.0.0.1:" + std::to_string(broker.Port())
                + "\nMqttUser=" + mqtttest::Broker::kUser + "\nm_mqttPlainLogin=1\nMqttTopic=test/window"
                + "\nm_mqttPasswordFile=" + (dir / "mqtt-password").string() + "\n");
    Open();
    Tick(kReadingTimer);
    Read(19.5);
    const auto reading = subscriber.WaitFor("test/window/HID Device 01/temperature");
    ASSERT_TRUE(reading) << broker.Log();
    EXPECT_EQ(reading->payload, "19.50");

    broker.Stop();
    EXPECT_TRUE(WaitFor([&] { return window->StatusText().contains("MQTT: broker 127.0.0.1:"); }))
        << window->StatusText().toStdString();
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(WaitFor([&] { return !window->StatusText().contains("MQTT"); }))
        << window->StatusText().toStdString();
}

TEST_F(MainWindowMqtt, SaysWhyMqttIsOff)
{
    WriteBytes(dir / "mqtt-password", "secret\n");
    ::chmod((dir / "mqtt-password").c_str(), 0644);
    WriteConfig("[ConfigInfo]\nReadInterval=1\nMqttBroker=127.0.0.1\nm_mqttPasswordFile="
                + (dir / "mqtt-password").string() + "\n");
    Open();
    EXPECT_TRUE(window->StatusText().startsWith("MQTT off: m_mqttPasswordFile")) << window->StatusText().toStdString();
    EXPECT_TRUE(window->StatusText().contains("chmod 600"));
    EXPECT_FALSE(window->StatusText().contains("secret"));
}

}  // namespace
}  // namespace hidvarnok::test
