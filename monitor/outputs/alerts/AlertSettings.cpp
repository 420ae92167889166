// SPDX-License-Identifier: GPL-3.0-or-later
// See AlertSettings.h.
#include "AlertSettings.h"

#include "Config.h"
#include "HttpSender.h"
#include "IniFile.h"
#include "PosixFile.h"
#include "Secrets.h"

#include <QString>
#include <QStringList>

#include <cerrno>
#include <unistd.h>

namespace hidvarnok {
namespace {

std::string Trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Case and outer blanks do not matter: " NTFY " is Ntfy, and an empty value is Json. An unknown
// value leaves format untouched.
bool ReadFormat(const std::string& value, AlertFormat& format, std::string& error)
{
    const QString name = QString::fromStdString(value).trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("json"))
        format = AlertFormat::Json;
    else if (name == QLatin1String("ntfy"))
        format = AlertFormat::Ntfy;
    else if (name == QLatin1String("slack"))
        format = AlertFormat::Slack;
    else {
        error = "AlertFormat: \"" + value + "\" is none of json, ntfy, slack";
        return false;
    }
    return true;
}

// "outside_band, lost": the kinds named; empty, every kind.
bool ReadEvents(const std::string& value, std::array<bool, kAlertEventKinds>& events, std::string& error)
{
    // Empty parts, as in "lost,,outside_band", are dropped here; a part of blanks only gets
    // through and is skipped in the loop.
    const QStringList names = QString::fromStdString(value).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Tells a list that names nothing, such as " , ", from a real choice. Without it such a list
    // would switch every event off instead of leaving the default.
    bool any = false;
    std::array<bool, kAlertEventKinds> wanted{};
    for (const QString& entry : names) {
        const QString name = entry.trimmed().toLower();
        if (name.isEmpty())
            continue;
        bool known = false;
        // The entry is in lower case by now, so a kind can be matched only if AlarmEventName gives
        // it in lower case. The casts rely on the kinds being numbered from 0 without gaps.
        for (int kind = 0; kind < kAlertEventKinds; ++kind)
            if (name == QLatin1String(AlarmEventName(static_cast<AlarmEventKind>(kind)))) {
                wanted[kind] = known = true;
            }
        if (!known) {
            std::string all;
            for (int kind = 0; kind < kAlertEventKinds; ++kind)
                all += std::string(all.empty() ? "" : ", ") + AlarmEventName(static_cast<AlarmEventKind>(kind));
            error = "AlertEvents: unknown event \"" + name.toStdString() + "\" (events: " + all + ")";
            return false;
        }
        any = true;
    }
    // Written only after the whole list was understood, so an unknown name leaves events as they
    // were.
    if (any)
        events = wanted;
    return true;
}

// A token goes over plain HTTP only to this machine, unless AlertPlainToken=1.
bool CheckTokenTransport(const AlertSettings& settings, const std::string& plainToken, std::string& error)
{
    // Checked before the token, so a mistyped value is reported even when no token is set.
    if (plainToken != "" && plainToken != "0" && plainToken != "1") {
        error = "AlertPlainToken: \"" + plainToken + "\" is neither 0 nor 1";
        return false;
    }
    if (settings.token.empty() || plainToken == "1")
        return true;
    if (!PlainHttpToAnotherMachine(settings.url))
        return true;
    error = "AlertUrl: " + ShownUrl(settings.url)
        + " is plain HTTP to another machine, where the token would cross the network in clear; refused. "
          "Use https, or set AlertPlainToken=1 in Config.ini to send it anyway";
    return false;
}

bool CheckCaFile(const std::string& file, std::string& error)
{
    // No file is fine, as the system's CAs then apply. Otherwise the file must be readable now, so
    // a wrong path shows at the start rather than at the first alarm.
    if (file.empty() || ::access(file.c_str(), R_OK) == 0)
        return true;
    error = "AlertCaFile: " + SystemErrorText("open", file, errno);
    return false;
}

}  // namespace

bool ReadAlertSettings(const CIniFile& ini, AlertSettings& settings, std::string& error)
{
    auto text = [&](const char* key) { return SettingText(ini, key); };
    // Starts from the defaults, so nothing of an earlier reading survives and an empty AlertEvents
    // means every kind.
    settings = AlertSettings{};
    settings.url = Trimmed(text("AlertUrl"));
    // With the output off, the other keys are not looked at, and a mistake in them is no error.
    if (settings.url.empty())
        return true;
    settings.caFile = text("AlertCaFile");
    // Stops at the first check that fails, so error names one key. CheckTokenTransport must come
    // after ReadPrivatePassword: it accepts any address while settings.token is empty, and would
    // let a token through if it ran earlier.
    const bool ok = CheckHttpUrl("AlertUrl", settings.url, error) && ReadFormat(text("AlertFormat"), settings.format, error)
        && ReadEvents(text("AlertEvents"), settings.events, error) && CheckCaFile(settings.caFile, error)
        && ReadPrivatePassword("AlertTokenFile", text("AlertTokenFile"), "alert-token", settings.token, error)
        && CheckTokenTransport(settings, Trimmed(text("AlertPlainToken")), error);
    // Other fields may be half filled by now; the empty url marks the output as off even for a
    // caller that looks only at the settings.
    if (!ok)
        settings.url.clear();
    return ok;
}

}  // namespace hidvarnok
