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

std::string DiscoveryMessage(const MqttSettings& settings, const std::string& thermometer, bool celsius)
{
    const QString id = QString::fromStdString(UniqueId(settings, thermometer));
    const QString name = QString::fromStdString(thermometer);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{id}},
        {QStringLiteral("name"), name + QStringLiteral(" on ") + QString::fromStdString(settings.hostName)},
        {QStringLiteral("model"), QStringLiteral("USB HID thermometer 1130:660C")},
        {QStringLiteral("manufacturer"), QStringLiteral("HID_Varnok")},
    };
    const QJsonObject message{
        {QStringLiteral("name"), QStringLiteral("Temperature")},
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("object_id"), id},
        {QStringLiteral("device_class"), QStringLiteral("temperature")},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("unit_of_measurement"), celsius ? QStringLiteral("°C") : QStringLiteral("°F")},
        {QStringLiteral("suggested_display_precision"), 2},
        {QStringLiteral("state_topic"), QString::fromStdString(StateTopic(settings, thermometer))},
        {QStringLiteral("availability_topic"), QString::fromStdString(StatusTopic(settings))},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
        {QStringLiteral("device"), device},
        {QStringLiteral("origin"), QJsonObject{{QStringLiteral("name"), QStringLiteral("HID_Varnok")}}},
    };
    return QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace hidvarnok
