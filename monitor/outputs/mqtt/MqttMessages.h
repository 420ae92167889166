// SPDX-License-Identifier: GPL-3.0-or-later
// What the MQTT publisher sends and where: the settings it takes from
// "Config.ini", the topics, the reading text and the Home Assistant discovery
// message of a thermometer.
#pragma once

#include "ThermometerNames.h"

#include <cstdint>
#include <string>

namespace hidvarnok {

class CIniFile;

struct MqttSettings {
    std::string host;  // empty: MQTT is off
    std::uint16_t port = 1883;
    bool tls = false;
    std::string user;
    std::string password;     // never in Config.ini: from m_mqttPasswordFile or the credential
    bool plainLogin = false;  // "m_mqttPlainLogin": the login may go without TLS
    std::string prefix;       // "MqttTopic", default "hidvarnok/<host name>"
    bool discovery = true;    // "MqttDiscovery"
    std::string caFile;       // "MqttCaFile": trusted beside the system's store
    std::string hostName;     // this machine, in unique ids and the device name

    // The login goes with the connection only over TLS or when allowed.
    bool SendsLogin() const { return !user.empty() && (tls || plainLogin); }
    std::string Broker() const { return host + ":" + std::to_string(port); }
};

inline constexpr std::uint16_t kMqttPort = 1883;
inline constexpr std::uint16_t kMqttTlsPort = 8883;

// Splits "MqttBroker": "host", "host:port", "[v6-address]:port", each
// optionally after "mqtt://" or "mqtts://". No port gives 1883; TLS on port
// 8883 or with "mqtts://" (then 8883 when no port is given). False when the
// host is empty or the port is not a number from 1 to 65535.
bool SplitBroker(const std::string& field, std::string& host, std::uint16_t& port, bool& tls);

// Reads the MQTT keys of section "ConfigInfo" and the password. True with an
// empty host when no broker is set; false with the reason when a broker is
// set but the settings cannot be used.
bool ReadMqttSettings(const CIniFile& ini, const std::string& hostName, MqttSettings& settings, std::string& error);

std::string StatusTopic(const MqttSettings& settings);
std::string StateTopic(const MqttSettings& settings, const std::string& thermometer);
// "hidvarnok_<HostIdPart>_<NameIdPart>": only letters, digits, '_' and '-',
// as Home Assistant wants it, and never the same for two thermometers.
std::string UniqueId(const MqttSettings& settings, const std::string& thermometer);
std::string DiscoveryTopic(const MqttSettings& settings, const std::string& thermometer);
// The retained discovery message: a temperature sensor in the display unit,
// available while the status topic and the thermometer's own availability
// topic both say "online".
std::string DiscoveryMessage(const MqttSettings& settings, const std::string& thermometer, bool celsius);
// A thermometer's own availability, retained: "online" while it gives
// readings, "offline" while it is lost or gives none, so that Home Assistant
// shows it unavailable rather than its last value.
std::string AvailabilityTopic(const MqttSettings& settings, const std::string& thermometer);
// Whether an alarm of the thermometer fires, retained: "ON" or "OFF".
std::string ProblemTopic(const MqttSettings& settings, const std::string& thermometer);
std::string ProblemDiscoveryTopic(const MqttSettings& settings, const std::string& thermometer);
// The retained discovery message of the alarm: a binary_sensor of
// device_class problem on the same device, available as the temperature is.
std::string ProblemDiscoveryMessage(const MqttSettings& settings, const std::string& thermometer);

}  // namespace hidvarnok
