// SPDX-License-Identifier: GPL-3.0-or-later
// The e-mail page's logic without widgets: decision, texts, counters and delivery.
#include "EmailReport.h"

#include "EmailTexts.h"

#include "Config.h"
#include "ReadingLog.h"

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>


// The messages are marked for the window, which shows them translated; the
// service prints them as they are.
const char* const CEmailReport::kNoServer = QT_TRANSLATE_NOOP("CEmailReport", "请填写smtp服务器地址!");
const char* const CEmailReport::kNoAccount = QT_TRANSLATE_NOOP("CEmailReport", "请填写帐号!");
const char* const CEmailReport::kNoPassword = QT_TRANSLATE_NOOP("CEmailReport", "请填写密码");
const char* const CEmailReport::kNoSender = QT_TRANSLATE_NOOP("CEmailReport", "请填写发送地址!");
const char* const CEmailReport::kNoRecipient = QT_TRANSLATE_NOOP("CEmailReport", "请填写目地地址!");
const char* const CEmailReport::kConnectFailed = QT_TRANSLATE_NOOP("CEmailReport", "连接服务器失败!");
const char* const CEmailReport::kLoginFailed = QT_TRANSLATE_NOOP("CEmailReport", "用户名或密码失败!");
const char* const CEmailReport::kSendFailed = QT_TRANSLATE_NOOP("CEmailReport", "邮件发送失败!");
const char* const CEmailReport::kLoginNotSent =
    QT_TRANSLATE_NOOP("CEmailReport", "nothing sent: no TLS for the login");
const char* const CEmailReport::kStillSending =
    QT_TRANSLATE_NOOP("CEmailReport", "the previous report is still being sent");
const char* const CEmailReport::kLostText = "Alarm:Thermometer lost";
const char* const CEmailReport::kPlainLoginWayOut =
    "to send it anyway, tick \"Allow login without TLS\" on the e-mail page (m_smtpPlainLogin=1 in Config.ini)";
const char* const CEmailReport::kTestText = ":Test";

CEmailReport::CEmailReport()
    : m_options(SmtpOptions::FromEnvironment())
{
}

CEmailReport::~CEmailReport()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        for (CSmtpClient* client : m_activeClients)
            client->Abort();
    }
    if (m_worker.joinable())
        m_worker.join();
    if (m_testWorker.joinable())
        m_testWorker.join();
}

bool CEmailReport::Closing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closing;
}

void CEmailReport::Init(const EmailSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attempts = 0;
    m_successes = 0;
    ++m_generation;
    m_settings = settings;
}

void CEmailReport::Apply(const EmailSettings& settings, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    m_password = password;
}

EmailSettings CEmailReport::GetSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void CEmailReport::SetSmtpOptions(const SmtpOptions& options)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options = options;
}

int CEmailReport::Successes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_successes;
}

int CEmailReport::Attempts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attempts;
}

std::string CEmailReport::CounterText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::to_string(m_successes) + "/" + std::to_string(m_attempts);
}

bool CEmailReport::IsDue(double t) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.periodic || hidvarnok::email::Outside(t, m_settings);
}

bool CEmailReport::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void CEmailReport::WaitIdle() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running; });
}

std::time_t CEmailReport::LastSuccessTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastSuccess;
}

std::time_t CEmailReport::LastFailureTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastFailure;
}

CEmailReport::LastReport CEmailReport::LastOutcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastReport;
}

CEmailReport::Job CEmailReport::MakeJob(const ThermometerReading& reading, bool seariateChecked) const
{
    return MakeJob(m_settings, m_password, m_options,
                   hidvarnok::email::ReportText(reading.temperature.value_or(0.0), seariateChecked),
                   hidvarnok::email::BandLine(reading, m_settings, m_unit()));
}

CEmailReport::Job CEmailReport::MakeJob(const std::string& reportText) const
{
    return MakeJob(m_settings, m_password, m_options, reportText, hidvarnok::email::BandLine(m_settings, m_unit()));
}

CEmailReport::Job CEmailReport::MakeJob(const EmailSettings& settings, const std::string& password,
                                        const SmtpOptions& options, const std::string& reportText,
                                        const std::string& bandLine)
{
    Job job;
    job.settings = settings;
    job.password = password;
    job.subject = hidvarnok::email::SubjectText(settings.subjectPrefix, reportText);
    job.body = hidvarnok::email::BodyText(reportText, hidvarnok::email::TimeStamp()) + "<br>\r\n" + bandLine;
    job.options = options;
    return job;
}

std::string CEmailReport::BodyEnd(const std::string& lines) const
{
    return lines + "<br>\r\n" + hidvarnok::email::BandLine(m_settings, m_unit());
}

void CEmailReport::SetUnit(Unit unit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unit = std::move(unit);
}

void CEmailReport::NoteThermometerLost(const std::string& thermometer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_losses.try_emplace(thermometer, Loss{m_clock()});
}

void CEmailReport::NoteReading(const std::string& thermometer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_losses.erase(thermometer);
}

void CEmailReport::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

std::vector<std::string> CEmailReport::LossAlarmsDue() const
{
    std::vector<std::string> due;
    if (m_settings.periodic)
        return due;
    const auto interval = std::chrono::minutes(std::max(1, m_settings.interval));
    for (const auto& [thermometer, loss] : m_losses)
        if (!loss.reported && m_clock() - loss.since >= interval)
            due.push_back(thermometer);
    return due;
}

void CEmailReport::MarkLossReported(const std::vector<std::string>& thermometers)
{
    for (const std::string& thermometer : thermometers)
        m_losses[thermometer].reported = true;
}

EmailResult CEmailReport::CountAttempt(const std::string& error)
{
    ++m_attempts;
    if (!error.empty())
        m_lastFailure = std::time(nullptr);
    EmailResult result;
    result.outcome = error.empty() ? EmailOutcome::Started : EmailOutcome::Busy;
    result.error = error;
    result.successes = m_successes;
    result.attempts = m_attempts;
    result.counterText = std::to_string(m_successes) + "/" + std::to_string(m_attempts);
    if (!error.empty())
        m_lastReport = {m_lastFailure, result};
    return result;
}

bool CEmailReport::Deliver(const Job& job, std::string& error, std::string& detail)
{
    const EmailSettings& s = job.settings;
    // Empty fields, in the order the page has always checked them. Without a
    // login (a relay) the account and the password are not needed.
    const std::pair<const std::string*, const char*> required[] = {
        {&s.smtp, kNoServer},  {&s.userName, kNoAccount},   {&job.password, kNoPassword},
        {&s.email, kNoSender}, {&s.reciveEmail, kNoRecipient},
    };
    for (const auto& [value, message] : required) {
        const bool loginField = value == &s.userName || value == &job.password;
        if (value->empty() && !(loginField && s.noLogin)) {
            error = message;
            detail.clear();
            return false;
        }
    }
    // A text that could never be sent fails before any connection is made, with
    // the message of the step it belongs to.
    std::string host;
    std::uint16_t port = 0;
    if (!CSmtpClient::SplitServer(s.smtp, host, port) || CSmtpClient::HasLineBreak(s.smtp)) {
        error = kConnectFailed;
        detail = "the SMTP field is not host or host:port with a port from 1 to 65535";
        return false;
    }
    if (CSmtpClient::HasLineBreak(s.userName) || CSmtpClient::HasLineBreak(job.password)) {
        error = kLoginFailed;
        detail = "a line break in the user name or the password";
        return false;
    }
    if (CSmtpClient::HasLineBreak(s.email) || CSmtpClient::HasLineBreak(s.reciveEmail) ||
        CSmtpClient::HasLineBreak(job.subject)) {
        error = kSendFailed;
        detail = "a line break in the sender address, the recipients or the subject prefix";
        return false;
    }

    SmtpOptions options = job.options;
    options.allowPlainLogin = s.plainLogin;
    CSmtpClient client(options);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing)
            client.Abort();
        m_activeClients.push_back(&client);
    }
    bool ok = false;
    if (!client.Connect(host, port))
        error = kConnectFailed;
    else if (!s.noLogin && !client.Login(s.userName, job.password))
        error = client.LoginRefusedInClear() ? kLoginNotSent : kLoginFailed;
    else if (!client.SendMail(s.email, hidvarnok::email::SplitRecipients(s.reciveEmail), s.userName, job.subject,
                              job.body, {}, true, hidvarnok::email::PlainText(job.body)))
        error = kSendFailed;
    else
        ok = true;
    detail = client.LastError();
    if (client.LoginRefusedInClear())
        detail += std::string("; ") + kPlainLoginWayOut;
    client.Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activeClients.erase(std::find(m_activeClients.begin(), m_activeClients.end(), &client));
    return ok;
}

bool CEmailReport::SendReport(std::string& error, double temperature, bool seariateChecked)
{
    Job job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job = MakeJob(ThermometerReading{{}, temperature}, seariateChecked);
    }
    std::string detail;
    return Deliver(job, error, detail);
}

EmailResult CEmailReport::Begin(const ThermometerReading& reading, bool seariateChecked, Job& job,
                               unsigned& generation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool haveTemperature = reading.temperature.has_value();
    const std::vector<std::string> lost = haveTemperature ? std::vector<std::string>() : LossAlarmsDue();
    const bool due = !lost.empty()
        || (haveTemperature && (m_settings.periodic || hidvarnok::email::Outside(reading, m_settings)));
    return BeginJob(due, haveTemperature, job, generation, [&] {
        if (lost.empty())
            return MakeJob(reading, seariateChecked);
        MarkLossReported(lost);
        return MakeJob(kLostText);
    });
}

EmailResult CEmailReport::BeginJob(bool due, bool haveTemperature, Job& job, unsigned& generation,
                                   const std::function<Job()>& make)
{
    if (!due) {
        EmailResult result;
        result.outcome = haveTemperature ? EmailOutcome::NotDue : EmailOutcome::NoReading;
        result.successes = m_successes;
        result.attempts = m_attempts;
        result.counterText = std::to_string(m_successes) + "/" + std::to_string(m_attempts);
        return result;
    }
    if (m_running)
        return CountAttempt(kStillSending);
    job = make();
    generation = m_generation;
    m_running = true;
    return CountAttempt(std::string());
}

EmailResult CEmailReport::Finish(bool sent, const std::string& error, const std::string& detail,
                                 unsigned generation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sent && generation == m_generation)
        ++m_successes;
    (sent ? m_lastSuccess : m_lastFailure) = std::time(nullptr);
    EmailResult result;
    result.outcome = sent ? EmailOutcome::Sent : EmailOutcome::Failed;
    result.error = error;
    result.detail = detail;
    result.successes = m_successes;
    result.attempts = m_attempts;
    result.counterText = std::to_string(m_successes) + "/" + std::to_string(m_attempts);
    m_lastReport = {sent ? m_lastSuccess : m_lastFailure, result};
    return result;
}

void CEmailReport::EndRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_idle.notify_all();
}

bool CEmailReport::TimerSend(std::string& error, std::optional<double> temperature, bool seariateChecked)
{
    const EmailResult result = RunTimerSend(temperature, seariateChecked);
    error = result.error;
    return result.outcome == EmailOutcome::Sent;
}

EmailResult CEmailReport::RunTimerSend(std::optional<double> temperature, bool seariateChecked)
{
    Job job;
    unsigned generation = 0;
    const EmailResult begun = Begin(ThermometerReading{{}, temperature}, seariateChecked, job, generation);
    if (begun.outcome != EmailOutcome::Started)
        return begun;
    std::string error, detail;
    const bool sent = Deliver(job, error, detail);
    const EmailResult result = Finish(sent, error, detail, generation);
    EndRunning();
    return result;
}

EmailResult CEmailReport::StartTimerSend(std::optional<double> temperature, bool seariateChecked, Completion done)
{
    return StartOne(ThermometerReading{{}, temperature}, seariateChecked, std::move(done));
}

EmailResult CEmailReport::StartOne(const ThermometerReading& reading, bool seariateChecked, Completion done)
{
    Job job;
    unsigned generation = 0;
    EmailResult begun = Begin(reading, seariateChecked, job, generation);
    if (begun.outcome == EmailOutcome::Started)
        Launch(std::move(job), generation, std::move(done));
    return begun;
}

void CEmailReport::Launch(Job job, unsigned generation, Completion done)
{
    // Only the caller that started a report gets here, and the previous worker has
    // ended its work (it was not running), so joining it is immediate.
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this, job = std::move(job), generation, done = std::move(done)] {
        std::string error, detail;
        const bool sent = Deliver(job, error, detail);
        const EmailResult result = Finish(sent, error, detail, generation);
        if (done && !Closing())
            done(result);
        EndRunning();
    });
}

EmailResult CEmailReport::StartDueSend(const std::vector<ThermometerReading>& readings, bool seariateChecked,
                                       Completion done)
{
    if (readings.size() == 1)
        return StartOne(readings.front(), seariateChecked, std::move(done));
    return StartFleetSend(readings, std::move(done));
}

EmailResult CEmailReport::StartFleetSend(const std::vector<ThermometerReading>& readings, Completion done)
{
    Job job;
    unsigned generation = 0;
    EmailResult begun;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool any = std::any_of(readings.begin(), readings.end(), [](const auto& r) { return r.temperature; });
        const auto [subject, lines] = hidvarnok::email::FleetReportTexts(readings, m_settings);
        // Temperatures outside the band go first; a loss waits for a report
        // of its own.
        const std::vector<std::string> lost = lines.empty() ? LossAlarmsDue() : std::vector<std::string>();
        const bool due = m_settings.periodic ? any : !lines.empty() || !lost.empty();
        begun = BeginJob(due, any || !lost.empty(), job, generation, [&] {
            if (!lost.empty()) {
                MarkLossReported(lost);
                Job made = MakeJob(kLostText);
                std::string names;
                for (const std::string& name : lost)
                    names += "<br>\r\n" + hidvarnok::email::HtmlText(name) + ":lost";
                made.body = "HIDVarnok " + hidvarnok::email::TimeStamp() + BodyEnd(names);
                return made;
            }
            Job made = MakeJob(subject);
            made.body = "HIDVarnok " + hidvarnok::email::TimeStamp() + BodyEnd(lines);
            return made;
        });
    }
    if (begun.outcome == EmailOutcome::Started)
        Launch(std::move(job), generation, std::move(done));
    return begun;
}

bool CEmailReport::StartTest(const EmailSettings& settings, const std::string& password,
                             const std::string& reportText, Completion done)
{
    Job job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_testing || m_closing)
            return false;
        m_testing = true;
        job = MakeJob(settings, password, m_options, reportText, hidvarnok::email::BandLine(settings, m_unit()));
    }
    // Only one test runs at a time, so the previous worker has ended its work.
    if (m_testWorker.joinable())
        m_testWorker.join();
    m_testWorker = std::thread([this, job = std::move(job), done = std::move(done)] {
        EmailResult result;
        result.outcome = Deliver(job, result.error, result.detail) ? EmailOutcome::Sent : EmailOutcome::Failed;
        if (done && !Closing())
            done(result);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_testing = false;
    });
    return true;
}
