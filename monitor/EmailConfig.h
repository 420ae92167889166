// The e-mail settings as the configuration file keeps them, the password,
// which it never keeps, and what the reports learn from the acquisition cycle.
#pragma once

#include "Config.h"
#include "EmailReport.h"

#include <string>

class CAcquisition;

EmailSettings EmailSettingsOf(const hidvarnok::Config& config);
void SetEmailSettings(hidvarnok::Config& config, const EmailSettings& settings);

// The SMTP password of the service: from the file that the key
// "m_passwordFile" names, which must not be readable by group or others, or
// else from the systemd credential "smtp-password". No source gives an empty
// password and true; a source that cannot be used gives false and the reason.
bool ReadServicePassword(const std::string& passwordFile, std::string& password, std::string& error);

// The same for any password: from passwordFile (named by the key `key`, which
// error texts name), or else from the systemd credential `credential`.
bool ReadPrivatePassword(const std::string& key, const std::string& passwordFile, const std::string& credential,
                         std::string& password, std::string& error);

// Tells the report when the thermometer is lost and when readings come in
// again, for the alarm on a lost thermometer.
void FollowThermometer(CAcquisition& acquisition, CEmailReport& report);
