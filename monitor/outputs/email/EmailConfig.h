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


// Tells the report when a thermometer is lost and when readings come in
// again, for the alarm on a lost thermometer.
void FollowThermometer(CAcquisition& acquisition, CEmailReport& report);

// Starts the report that fell due (see CEmailReport::StartTimerSend): the
// chosen thermometer's reading, or every thermometer's in one report when
// the engine follows them all. seariateChecked picks the single report's text.
EmailResult StartDueReport(CEmailReport& report, const CAcquisition& acquisition, bool seariateChecked,
                           CEmailReport::Completion done);
