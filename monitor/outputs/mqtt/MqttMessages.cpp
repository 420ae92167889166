// SPDX-License-Identifier: GPL-3.0-or-later
// See MqttMessages.h.
#include "MqttMessages.h"

#include "Config.h"
#include "Secrets.h"
#include "SettingsTable.h"
#include "SmtpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace hidvarnok {
namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

bool SplitBroker(const std::string& field, std::string& host, std::uint16_t& port, bool& tls)
{
    std::string text = Trimmed(field);
    bool secureScheme = false;
    if (StartsWith(text, "mqtts://")) {
        secureScheme = true;
        text.erase(0, 8);
    } else if (StartsWith(text, "mqtt://")) {
        text.erase(0, 7);
    }
    // The SMTP field has the same form; only the default port differs.
    if (!CSmtpClient::SplitServer(text, host, port))
        return false;
    const bool portGiven = text != host && text != "[" + host + "]";
    if (!portGiven)
        port = secureScheme ? kMqttTlsPort : kMqttPort;
    tls = secureScheme || port == kMqttTlsPort;
    return true;
}

bool ReadMqttSettings(const CIniFile& ini, const std::string& hostName, MqttSettings& settings, std::string& error)
{
    auto text = [&](std::string_view key) { return SettingText(ini, key); };
    settings = MqttSettings{};
    const std::string broker = text("MqttBroker");
    if (Trimmed(broker).empty())
        return true;
    if (!SplitBroker(broker, settings.host, settings.port, settings.tls)) {
        error = "MqttBroker: \"" + broker + "\" is not host, host:port or mqtts://host:port";
        return false;
    }
    settings.hostName = hostName;
    settings.user = text("MqttUser");
    settings.prefix = SettingText(ini, "MqttTopic", "hidvarnok/" + TopicLevel(hostName));
    settings.discovery = text("MqttDiscovery") != "0";
    settings.plainLogin = text("m_mqttPlainLogin") == "1";
    settings.caFile = text("MqttCaFile");
    if (settings.prefix.empty() || settings.prefix.find_first_of("+#") != std::string::npos) {
        error = "MqttTopic: \"" + settings.prefix + "\" is no topic prefix (empty, or with + or #)";
        return false;
    }
    return ReadPrivatePassword("m_mqttPasswordFile", text("m_mqttPasswordFile"), "mqtt-password", settings.password,
                               error);
}

std::string StatusTopic(const MqttSettings& settings)
{
    return settings.prefix + "/status";
}

std::string StateTopic(const MqttSettings& settings, const std::string& thermometer)
{
    return settings.prefix + "/" + TopicLevel(thermometer) + "/temperature";
}

std::string UniqueId(const MqttSettings& settings, const std::string& thermometer)
{
    return "hidvarnok_" + HostIdPart(settings.hostName) + "_" + NameIdPart(thermometer);
}

std::string DiscoveryTopic(const MqttSettings& settings, const std::string& thermometer)
{
    return "homeassistant/sensor/" + UniqueId(settings, thermometer) + "/config";
}

std::string AvailabilityTopic(const MqttSettings& settings, const std::string& thermometer)
{
    return settings.prefix + "/" + TopicLevel(thermometer) + "/availability";
}

std::string ProblemTopic(const MqttSettings& settings, const std::string& thermometer)
{
    return settings.prefix + "/" + TopicLevel(thermometer) + "/problem";
}

std::string ProblemDiscoveryTopic(const MqttSettings& settings, const std::string& thermometer)
{
    return "homeassistant/binary_sensor/" + UniqueId(settings, thermometer) + "_problem/config";
}

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// What every entity of a thermometer shares: its device, and available
// while both the program and the thermometer are.
QJsonObject EntityBase(const MqttSettings& settings, const std::string& thermometer, const QString& id)
{
    const QString deviceId = QString::fromStdString(UniqueId(settings, thermometer));
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{deviceId}},
        {QStringLiteral("name"), Text(thermometer) + QStringLiteral(" on ") + Text(settings.hostName)},
        {QStringLiteral("model"), QStringLiteral("USB HID thermometer 1130:660C")},
        {QStringLiteral("manufacturer"), QStringLiteral("HID_Varnok")},
    };
    auto available = [](const std::string& topic) {
        return QJsonObject{{QStringLiteral("topic"), Text(topic)},
                           {QStringLiteral("payload_available"), QStringLiteral("online")},
                           {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
    };
    return QJsonObject{
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("object_id"), id},
        {QStringLiteral("availability"),
         QJsonArray{available(StatusTopic(settings)), available(AvailabilityTopic(settings, thermometer))}},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), device},
        {QStringLiteral("origin"), QJsonObject{{QStringLiteral("name"), QStringLiteral("HID_Varnok")}}},
    };
}

std::string Compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }

}  // namespace

std::string DiscoveryMessage(const MqttSettings& settings, const std::string& thermometer, bool celsius)
{
    QJsonObject message = EntityBase(settings, thermometer, Text(UniqueId(settings, thermometer)));
    message.insert(QStringLiteral("name"), QStringLiteral("Temperature"));
    message.insert(QStringLiteral("device_class"), QStringLiteral("temperature"));
    message.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    message.insert(QStringLiteral("unit_of_measurement"), celsius ? QStringLiteral("°C") : QStringLiteral("°F"));
    message.insert(QStringLiteral("suggested_display_precision"), 2);
    message.insert(QStringLiteral("state_topic"), Text(StateTopic(settings, thermometer)));
    return Compact(message);
}

std::string ProblemDiscoveryMessage(const MqttSettings& settings, const std::string& thermometer)
{
    QJsonObject message = EntityBase(settings, thermometer, Text(UniqueId(settings, thermometer) + "_problem"));
    message.insert(QStringLiteral("name"), QStringLiteral("Alarm"));
    message.insert(QStringLiteral("device_class"), QStringLiteral("problem"));
    message.insert(QStringLiteral("state_topic"), Text(ProblemTopic(settings, thermometer)));
    message.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
    message.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
    return Compact(message);
}

}  // namespace hidvarnok
