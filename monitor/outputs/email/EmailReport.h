// SPDX-License-Identifier: GPL-3.0-or-later
// CEmailReport: the widget-free logic of the e-mail page (settings, the Seariate /
// Alarm decision, report texts, validation, the success/attempt counters and the
// SMTP delivery), shared by the window's page and a headless service.
#pragma once

#include "EmailControl.h"
#include "SmtpClient.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Thread-safe: every public operation may be called from any thread. The window's
// page and the service call Init / Apply / StartTimerSend from their own thread;
// the delivery itself runs on a worker thread.
class CEmailReport
{
public:
    // Validation and delivery messages, in the order they are checked.
    static const char* const kNoServer;       // "请填写smtp服务器地址!"
    static const char* const kNoAccount;      // "请填写帐号!"
    static const char* const kNoPassword;     // "请填写密码"
    static const char* const kNoSender;       // "请填写发送地址!"
    static const char* const kNoRecipient;    // "请填写目地地址!"
    static const char* const kConnectFailed;  // "连接服务器失败!"
    static const char* const kLoginFailed;    // "用户名或密码失败!"
    static const char* const kSendFailed;     // "邮件发送失败!"
    // No login went out, as no TLS protected the connection: the account
    // was never tried, so not "用户名或密码失败!".
    static const char* const kLoginNotSent;
    // The report that fell due while the previous one was still being sent.
    static const char* const kStillSending;
    // Added to the detail of a login refused because no TLS protects it.
    static const char* const kPlainLoginWayOut;
    // The report text of a test while no reading exists.
    static const char* const kTestText;

    using Completion = EmailCompletion;

    CEmailReport();
    // Aborts a report still being sent (its connection is cut at once) and waits
    // for its worker; that report's completion is not called.
    ~CEmailReport();
    CEmailReport(const CEmailReport&) = delete;
    CEmailReport& operator=(const CEmailReport&) = delete;

    // A configuration load: counters to 0, the settings stored, the password kept.
    void Init(const EmailSettings& settings);
    // Apply: the settings and the password as the user left them on the page.
    // Counters are kept.
    void Apply(const EmailSettings& settings, const std::string& password);
    EmailSettings GetSettings() const;
    // Time-out and CA file of the SMTP connections; by default
    // SmtpOptions::FromEnvironment() (HIDVARNOK_SMTP_CAFILE).
    void SetSmtpOptions(const SmtpOptions& options);

    int Successes() const;
    int Attempts() const;
    // "%d/%d": successes, then attempts.
    std::string CounterText() const;

    // Whether a report falls due at temperature t: always in Seariate mode; in
    // Alarm mode only when t > upper or t < lower (a limit itself raises none).
    bool IsDue(double t) const;

    // A lost thermometer is an alarm of its own. In Alarm mode, once a loss
    // has lasted one interval, the next report that falls due is the one text
    // kLostText (with several thermometers, its body names those lost); no
    // further one goes out for that thermometer until a reading of it has
    // come in again. Thermometers are told apart by name.
    static const char* const kLostText;  // "Alarm:Thermometer lost"
    void NoteThermometerLost(const std::string& thermometer = {});
    void NoteReading(const std::string& thermometer = {});
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock);
    // The unit the temperatures and the band are in ("C" or "F"), asked
    // when a report is made; "C" unless set.
    using Unit = std::function<std::string()>;
    void SetUnit(Unit unit);

    // The timer's call once the interval has elapsed, run to the end on the
    // calling thread. `temperature` is empty while the thermometer is lost: then
    // no report with a temperature goes out, so no report ever carries a
    // stand-in value (only the loss alarm above). `seariateChecked` is the Seariate button's state at this
    // moment; it picks the report text (not the decision). True when sent.
    bool TimerSend(std::string& error, std::optional<double> temperature, bool seariateChecked);
    // The same, telling the whole result (NotDue, NoReading, Busy, Sent, Failed).
    EmailResult RunTimerSend(std::optional<double> temperature, bool seariateChecked);

    // The same decision, with the delivery on a worker thread. Returns at once:
    // NotDue, NoReading, Busy (all final; no completion follows) or Started, in
    // which case `done` is called once, on the worker thread, with Sent or Failed
    // and the counters after it. The attempt is counted when the report starts,
    // the success when the server has accepted it.
    //
    // One report at a time: a report that falls due while the previous one is
    // still being sent is not started and not queued; it counts as an attempt
    // that failed (outcome Busy, error kStillSending), so the counters show that a
    // report fell due and did not go out. A slow server thus costs reports but
    // never piles up connections. Do not call this, nor destroy the object, from
    // within `done`: the report counts as still running until `done` returns.
    EmailResult StartTimerSend(std::optional<double> temperature, bool seariateChecked, Completion done);

    // Several thermometers (the service's --all) in one report, started as
    // StartTimerSend does. Seariate: due when any thermometer has a
    // temperature; the subject is the prefix and ":Temp", the body lists
    // every thermometer ("Freezer A:Temp=-18.25", "Freezer B:lost"). Alarm:
    // due when any temperature lies outside the band; the subject names
    // those thermometers after "Alarm:" and the body gives their values
    // ("Freezer A:TEMP=-12.00").
    using ThermometerReading = EmailReading;
    EmailResult StartFleetSend(const std::vector<ThermometerReading>& readings, Completion done);
    // The report that fell due for the thermometers followed: for one, the
    // single report (as StartTimerSend, seariateChecked picking its text, but
    // against the thermometer's own band when it has one, which its band
    // line then names); for several, the report of all (StartFleetSend).
    EmailResult StartDueSend(const std::vector<ThermometerReading>& readings, bool seariateChecked, Completion done);

    bool IsRunning() const;
    // Blocks until no report is running.
    void WaitIdle() const;

    // When the last report that fell due was accepted, and when the last one
    // failed (0: none yet since start).
    std::time_t LastSuccessTime() const;
    std::time_t LastFailureTime() const;
    // The last report that fell due and was sent or failed (Sent, Failed or
    // Busy), and when; when 0: none yet since start.
    struct LastReport {
        std::time_t when = 0;
        EmailResult result;
    };
    LastReport LastOutcome() const;

    // A test of the given settings and password, as the page shows them now: one
    // report with the text `reportText`, on a worker of its own, not counted and
    // not entered as the last success or failure. Returns false (and `done` is not
    // called) while the previous test is still running; otherwise `done` is called
    // once on the worker with Sent or Failed. The same rules as for StartTimerSend's
    // `done` apply; the destructor aborts a running test as it does a report.
    bool StartTest(const EmailSettings& settings, const std::string& password, const std::string& reportText,
                   Completion done);

    // One report to every recipient (validation, connect, login, send), without
    // the decision and without counting. True when the server accepted it.
    bool SendReport(std::string& error, double temperature, bool seariateChecked);

private:
    struct Job
    {
        EmailSettings settings;
        std::string password;
        std::string subject;
        std::string body;   // HTML; its plain text goes beside it
        SmtpOptions options;
    };

    // The report of one thermometer, its band line the band it is compared with.
    Job MakeJob(const ThermometerReading& reading, bool seariateChecked) const;  // caller holds m_mutex
    Job MakeJob(const std::string& reportText) const;               // caller holds m_mutex
    static Job MakeJob(const EmailSettings& settings, const std::string& password, const SmtpOptions& options,
                       const std::string& reportText, const std::string& bandLine);
    // The body's lines after the first, and the unit line; caller holds m_mutex.
    std::string BodyEnd(const std::string& lines) const;
    // The thermometers whose loss is due to be reported; caller holds m_mutex.
    std::vector<std::string> LossAlarmsDue() const;
    void MarkLossReported(const std::vector<std::string>& thermometers);  // caller holds m_mutex
    // The decision for one thermometer (its own band, else the page's); when a
    // report is to go out, counts the attempt and marks it running.
    EmailResult Begin(const ThermometerReading& reading, bool seariateChecked, Job& job, unsigned& generation);
    // The same, and the report launched.
    EmailResult StartOne(const ThermometerReading& reading, bool seariateChecked, Completion done);
    // Counts and marks running a report that is due, made by make; caller holds m_mutex.
    EmailResult BeginJob(bool due, bool haveTemperature, Job& job, unsigned& generation,
                         const std::function<Job()>& make);
    // Delivers a begun report on the worker thread.
    void Launch(Job job, unsigned generation, Completion done);
    // Counts the success (unless Init came in between), notes the time of the
    // outcome and tells the counters.
    EmailResult Finish(bool sent, const std::string& error, const std::string& detail, unsigned generation);
    void EndRunning();
    EmailResult CountAttempt(const std::string& error);            // caller holds m_mutex
    // The dialogue itself; registers its client so the destructor can abort it.
    bool Deliver(const Job& job, std::string& error, std::string& detail);
    bool Closing() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    EmailSettings m_settings;
    std::string m_password;
    SmtpOptions m_options;
    int m_attempts = 0;
    int m_successes = 0;
    unsigned m_generation = 0;     // bumped by Init: a report started before does not count after
    bool m_running = false;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    Unit m_unit = [] { return std::string("C"); };
    struct Loss {
        std::chrono::steady_clock::time_point since;
        bool reported = false;
    };
    std::map<std::string, Loss> m_losses;  // the thermometers lost now
    bool m_closing = false;
    std::time_t m_lastSuccess = 0;
    std::time_t m_lastFailure = 0;
    LastReport m_lastReport;
    std::vector<CSmtpClient*> m_activeClients;   // the report's and the test's
    bool m_testing = false;
    std::thread m_worker;
    std::thread m_testWorker;
};
