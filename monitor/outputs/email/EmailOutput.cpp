// SPDX-License-Identifier: GPL-3.0-or-later
// See EmailOutput.h.
#include "EmailOutput.h"

#include "Acquisition.h"
#include "EmailReport.h"
#include "EmailTexts.h"
#include "IniFile.h"
#include "Secrets.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace hidvarnok {

const char* const kEmailTexts[] = {
    CEmailReport::kNoServer,   CEmailReport::kNoAccount,   CEmailReport::kNoPassword,
    CEmailReport::kNoSender,   CEmailReport::kNoRecipient, CEmailReport::kConnectFailed,
    CEmailReport::kLoginFailed, CEmailReport::kSendFailed, CEmailReport::kLoginNotSent, CEmailReport::kStillSending,
    nullptr,
};

namespace {

std::string Family(const char* name, const char* type, const char* help, long long value)
{
    return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " "
        + std::to_string(value) + "\n";
}

}  // namespace

CEmailOutput::CEmailOutput(CAcquisition& engine) : m_engine(engine)
{
    // Asked on the engine's thread, where reports are made.
    m_report.SetUnit([this] { return std::string(m_engine.Settings().unitCelsius ? "C" : "F"); });
    connect(&engine, &CAcquisition::emailDue, this, [this] {
        std::vector<EmailReading> readings;
        const bool celsius = m_engine.Settings().unitCelsius;
        auto shown = [celsius](std::optional<double> limit) {
            return limit ? std::optional<double>(DisplayValue(*limit, celsius)) : std::nullopt;
        };
        for (const auto& t : m_engine.Thermometers()) {
            const BandCelsius band = t->Band();
            readings.push_back({t->Name().toStdString(), t->CurrentReading(), t->HasOwnBand(), shown(band.lower),
                                shown(band.upper)});
        }
        ReportDue(readings);
    });
}

CEmailOutput::~CEmailOutput() = default;

EmailResult CEmailOutput::ReportDue(const std::vector<EmailReading>& readings)
{
    const bool seariate = m_seariateChecked ? m_seariateChecked() : m_report.GetSettings().periodic;
    const EmailResult begun = m_report.StartDueSend(readings, seariate, [this](const EmailResult& result) {
        // On the report's worker: the outcome goes to the engine's thread.
        QMetaObject::invokeMethod(this, [this, result] { Ended(result); }, Qt::QueuedConnection);
    });
    if (begun.outcome == EmailOutcome::Busy)
        Ended(begun);
    else if (begun.outcome == EmailOutcome::Started && m_reportDone)
        m_reportDone(begun);
    return begun;
}

void CEmailOutput::Ended(const EmailResult& result)
{
    const bool sent = result.outcome == EmailOutcome::Sent;
    // "failed: <message> (<counters>): <step and the server's reason>"
    m_state = "e-mail report " + (sent ? std::string("sent") : "failed: " + result.error) + " (" + result.counterText
        + ")" + (sent || result.detail.empty() ? std::string() : ": " + result.detail);
    m_stateIsResult = sent;
    if (m_reportDone)
        m_reportDone(result);
    emit statusChanged();
}

void CEmailOutput::TakeReading(const Reading& reading)
{
    const auto lost = m_lostAs.find(reading.id);
    if (lost == m_lostAs.end())
        return;
    m_report.NoteReading(lost->second);
    m_lostAs.erase(lost);
}

void CEmailOutput::TakeEvent(const AlarmEvent& event)
{
    if (event.kind != AlarmEventKind::Lost)
        return;
    // Under the name it had when lost: the chosen thermometer's slot name
    // may change before it reads again.
    m_lostAs[event.id] = event.name;
    m_report.NoteThermometerLost(event.name);
}

OutputStatus CEmailOutput::Status() const
{
    OutputStatus status;
    status.state = m_state;
    status.stateIsResult = m_stateIsResult;
    const CEmailReport::LastReport last = m_report.LastOutcome();
    if (last.when == 0) {
        status.json = "null";
    } else {
        const auto text = [](const std::string& s) { return QString::fromStdString(s); };
        const QJsonObject json{
            {"time", static_cast<qint64>(last.when)},
            {"sent", last.result.outcome == EmailOutcome::Sent},
            {"error", text(last.result.error)},
            {"detail", text(last.result.detail)},
            {"counters", text(last.result.counterText)},
        };
        status.json = QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
    }
    status.metrics = Family("hidvarnok_email_attempts_total", "counter", "E-mail reports attempted since start.",
                            m_report.Attempts())
        + Family("hidvarnok_email_successes_total", "counter", "E-mail reports the server accepted since start.",
                 m_report.Successes())
        + Family("hidvarnok_email_last_success_timestamp_seconds", "gauge",
                 "Unix time of the last e-mail report the server accepted, 0 if none since start.",
                 m_report.LastSuccessTime())
        + Family("hidvarnok_email_last_failure_timestamp_seconds", "gauge",
                 "Unix time of the last e-mail report that failed, 0 if none since start.",
                 m_report.LastFailureTime());
    return status;
}

std::vector<std::string> CEmailOutput::Stop(Deadline)
{
    // A report still being sent is cut short when the report goes.
    if (m_report.IsRunning())
        return {"a report was still being sent and is cut short"};
    return {};
}

void CEmailOutput::Init(const EmailSettings& settings)
{
    m_report.Init(settings);
    m_engine.SetAlarmBand(settings.lower, settings.upper);
}

void CEmailOutput::Apply(const EmailSettings& settings, const std::string& password)
{
    m_report.Apply(settings, password);
    // The page's band is the band of every alarm event, not only the reports'.
    m_engine.SetAlarmBand(settings.lower, settings.upper);
    m_engine.SetEmailInterval(settings.interval);
    if (settings.sending)
        m_engine.StartEmailTimer(kEmailTimerPeriod);
    else
        m_engine.StopEmailTimer();
}

EmailSettings CEmailOutput::GetSettings() const
{
    return m_report.GetSettings();
}

std::string CEmailOutput::CounterText() const
{
    return m_report.CounterText();
}

void CEmailOutput::SetSeariateChecked(std::function<bool()> checked)
{
    m_seariateChecked = std::move(checked);
}

void CEmailOutput::SetReportDone(EmailCompletion done)
{
    m_reportDone = std::move(done);
}

bool CEmailOutput::StartTest(const EmailSettings& settings, const std::string& password,
                             const std::string& reportText, EmailCompletion done)
{
    return m_report.StartTest(settings, password, reportText, std::move(done));
}

std::string CEmailOutput::TestText(bool seariateChecked) const
{
    const CThermometer* shown = m_engine.Chosen();
    if (!shown || shown->NoReading())
        return CEmailReport::kTestText;
    return email::ReportText(shown->CurTemp(), seariateChecked);
}

std::unique_ptr<COutput> StartEmailReports(const OutputContext& context, std::string& error)
{
    Config config;
    ReadConfig(context.ini, config);
    EmailSettings settings = EmailSettingsOf(config);
    auto output = std::make_unique<CEmailOutput>(context.engine);
    if (context.window) {
        // The window starts with sending off; the page's Apply starts it.
        output->Init(settings);
        return output;
    }
    // The service sends when the file says so, with the password of its file.
    settings.sending = SettingText(context.ini, "mode") == "1";
    std::string password;
    if (!ReadServicePassword(SettingText(context.ini, "m_passwordFile"), password, error))
        return nullptr;
    output->Apply(settings, password);
    return output;
}

}  // namespace hidvarnok
