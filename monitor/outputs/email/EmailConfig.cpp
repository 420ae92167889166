// See EmailConfig.h.
#include "EmailConfig.h"

#include "Acquisition.h"
#include "Secrets.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <utility>

EmailSettings EmailSettingsOf(const hidvarnok::Config& config)
{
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
    return settings;
}

void SetEmailSettings(hidvarnok::Config& config, const EmailSettings& settings)
{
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
}

bool ReadServicePassword(const std::string& passwordFile, std::string& password, std::string& error)
{
    return ReadPrivatePassword("m_passwordFile", passwordFile, "smtp-password", password, error);
}

void FollowThermometer(CAcquisition& acquisition, CEmailReport& report)
{
    // By lasting name: the chosen thermometer's slot name changes with the choice.
    auto name = [&acquisition](int id) { return acquisition.Thermometer(id)->LastingName().toStdString(); };
    QObject::connect(&acquisition, &CAcquisition::thermometerLost, &acquisition,
                     [&report, name](int id) { report.NoteThermometerLost(name(id)); });
    QObject::connect(&acquisition, &CAcquisition::readingTaken, &acquisition,
                     [&report, name](int id) { report.NoteReading(name(id)); });
}

EmailResult StartDueReport(CEmailReport& report, const CAcquisition& acquisition, bool seariateChecked,
                           CEmailReport::Completion done)
{
    if (acquisition.FollowsAll())
    {
        std::vector<CEmailReport::ThermometerReading> readings;
        for (const auto& t : acquisition.Thermometers())
            readings.push_back({t->Name().toStdString(), t->CurrentReading()});
        return report.StartFleetSend(readings, std::move(done));
    }
    return report.StartTimerSend(acquisition.Chosen()->CurrentReading(), seariateChecked, std::move(done));
}
