// SPDX-License-Identifier: GPL-3.0-or-later
// The push alerts' keys in [ConfigInfo]: where the alarm events go (an http
// or https webhook), in which form, with which token and CA, and which events.
#pragma once

#include "AlarmEvents.h"

#include <array>
#include <string>

namespace hidvarnok {

class CIniFile;

enum class AlertFormat {
    Json,   // one JSON object per event
    Ntfy,   // a plain-text body with ntfy's Title, Priority and Tags headers
    Slack,  // {"text": "..."}: Slack, Mattermost and Rocket.Chat incoming webhooks
};

// Every kind of AlarmEventKind, the last being InsideLongEnough.
inline constexpr int kAlertEventKinds = static_cast<int>(AlarmEventKind::InsideLongEnough) + 1;

constexpr std::array<bool, kAlertEventKinds> AllEvents()
{
    std::array<bool, kAlertEventKinds> all{};
    for (bool& wanted : all)
        wanted = true;
    return all;
}

struct AlertSettings {
    std::string url;     // "AlertUrl": empty, the output is off
    AlertFormat format = AlertFormat::Json;  // "AlertFormat"
    std::string token;   // from "AlertTokenFile" or the credential alert-token; never shown
    std::string caFile;  // "AlertCaFile": empty, the system's CAs
    std::array<bool, kAlertEventKinds> events = AllEvents();  // "AlertEvents", by kind

    bool Wants(AlarmEventKind kind) const { return events[static_cast<int>(kind)]; }
};

// Takes the keys from ini. False, with the reason naming the key in error,
// when one cannot be used; true with an empty url when AlertUrl is not set.
bool ReadAlertSettings(const CIniFile& ini, AlertSettings& settings, std::string& error);


}  // namespace hidvarnok
