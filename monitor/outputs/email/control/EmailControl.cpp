// SPDX-License-Identifier: GPL-3.0-or-later
// The e-mail settings as the configuration file keeps them; see EmailControl.h.
#include "EmailControl.h"

#include "Secrets.h"

// Moves the e-mail settings between the configuration and the struct that the page edits, and
// fetches the SMTP password on a separate path. EmailSettingsOf and SetEmailSettings mirror each
// other field by field, so a new setting needs a line in both. The password passes through neither
// of them.
bool hidvarnok::ReadServicePassword(const std::string& passwordFile, std::string& password, std::string& error)
{
    return ReadPrivatePassword("m_passwordFile", passwordFile, "smtp-password", password, error);
}

EmailSettings EmailSettingsOf(const hidvarnok::Config& config)
{
    // A field without a line below would silently keep the struct's default, whatever the
    // configuration says.
    EmailSettings settings;
    settings.smtp = config.m_smtp;
    settings.email = config.m_email;
    settings.userName = config.m_userName;
    settings.reciveEmail = config.m_reciveEmail;
    settings.subjectPrefix = config.m_subjectPrefix;
    settings.interval = config.m_emailInterval;
    settings.sending = config.m_sending;
    settings.periodic = config.m_periodic;
    settings.upper = config.m_upper;
    settings.lower = config.m_lower;
    settings.plainLogin = config.m_smtpPlainLogin;
    settings.noLogin = config.m_smtpNoLogin;
    settings.rememberPassword = config.m_rememberPassword;
    return settings;
}

void SetEmailSettings(hidvarnok::Config& config, const EmailSettings& settings)
{
    // Only the e-mail members are overwritten, and only in memory; the rest of config stays as the
    // caller passed it.
    config.m_smtp = settings.smtp;
    config.m_email = settings.email;
    config.m_userName = settings.userName;
    config.m_reciveEmail = settings.reciveEmail;
    config.m_subjectPrefix = settings.subjectPrefix;
    config.m_emailInterval = settings.interval;
    config.m_sending = settings.sending;
    config.m_periodic = settings.periodic;
    config.m_upper = settings.upper;
    config.m_lower = settings.lower;
    config.m_smtpPlainLogin = settings.plainLogin;
    config.m_smtpNoLogin = settings.noLogin;
    config.m_rememberPassword = settings.rememberPassword;
}
