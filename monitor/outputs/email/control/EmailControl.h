// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's e-mail page and the e-mail report share: the settings
// as the page edits them, what became of a report, and the report's controls
// as the page uses them.
#pragma once

#include "Config.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The page's settings as stored in the configuration file (no password among them).
struct EmailSettings
{
    std::string smtp;            // "host", "host:port" or "[v6-address]:port"
    std::string email;           // sender address
    std::string userName;        // account, and the sender's display name
    std::string reciveEmail;     // recipients, separated by "," or ";"
    std::string subjectPrefix;
    int interval = 0;            // minutes
    bool sending = false;
    bool periodic = true;        // true: Seariate, a report every interval; false: Alarm
    double upper = 0.0;          // Alarm band, in the display unit
    double lower = 0.0;
    bool plainLogin = false;     // AUTH also where no TLS protects the connection
    // No AUTH at all: a relay that takes mail without a login (localhost:25,
    // a site's relay). The user name is then only the sender's display name.
    bool noLogin = false;
    // The window keeps the password in the desktop's keyring (never in the file).
    bool rememberPassword = false;
};

// What became of one report that fell due.
enum class EmailOutcome
{
    NotDue,      // Alarm mode and the temperature inside the band: nothing counted
    NoReading,   // no valid temperature (thermometer lost): nothing sent, nothing counted
    Busy,        // the previous report is still being sent: counted as a failed attempt
    Started,     // handed to the worker; the completion tells Sent or Failed
    Sent,
    Failed,
};

struct EmailResult
{
    EmailOutcome outcome = EmailOutcome::NotDue;
    std::string error;           // the failure message (empty unless Busy or Failed)
    std::string detail;          // for a log: the failed step and why; never a credential
    int successes = 0;
    int attempts = 0;
    std::string counterText;     // "successes/attempts" after this report

    // The message, then the detail after ": " when there is one.
    std::string Reason() const { return detail.empty() ? error : error + ": " + detail; }
};

using EmailCompletion = std::function<void(const EmailResult&)>;

// One thermometer in a report: its name and its temperature in the display
// unit, empty while it is lost or its last value is stale.
struct EmailReading
{
    std::string name;
    std::optional<double> temperature;
    // Its own alarm band, in the display unit (a side without a limit:
    // none), when it has one; else the page's band holds for it.
    bool ownBand = false;
    std::optional<double> lower = std::nullopt;
    std::optional<double> upper = std::nullopt;
};

// The e-mail reports as the page drives them.
class CEmailControl
{
public:
    virtual ~CEmailControl() = default;
    // A configuration load: counters to 0, the settings stored, the password kept.
    virtual void Init(const EmailSettings& settings) = 0;
    // The settings and the password as the user left them on the page;
    // counters kept. Starts or stops the e-mail timer as sending says.
    virtual void Apply(const EmailSettings& settings, const std::string& password) = 0;
    virtual EmailSettings GetSettings() const = 0;
    // "successes/attempts".
    virtual std::string CounterText() const = 0;
    // What picks the text of a report that falls due: the Seariate button
    // as it is at that moment.
    virtual void SetSeariateChecked(std::function<bool()> checked) = 0;
    // Told, on the engine's thread, of each report that fell due and was
    // tried: Started, then Sent or Failed; or Busy.
    virtual void SetReportDone(EmailCompletion done) = 0;
    // One report now with these settings, not counted; false while the
    // previous test runs. done comes on a worker thread.
    virtual bool StartTest(const EmailSettings& settings, const std::string& password, const std::string& reportText,
                           EmailCompletion done) = 0;
    // The text a test sends: the shown thermometer's report, or the test text.
    virtual std::string TestText(bool seariateChecked) const = 0;
};

namespace hidvarnok {
// The SMTP password of the service, and of the window when the key is set:
// from the file that the key "m_passwordFile" names, which must not be
// readable by group or others, or else from the systemd credential
// "smtp-password". No source gives an empty password and true; a source
// that cannot be used gives false and the reason.
bool ReadServicePassword(const std::string& passwordFile, std::string& password, std::string& error);
}  // namespace hidvarnok

// The e-mail settings as the configuration file keeps them.
EmailSettings EmailSettingsOf(const hidvarnok::Config& config);
void SetEmailSettings(hidvarnok::Config& config, const EmailSettings& settings);
