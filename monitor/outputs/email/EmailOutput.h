// SPDX-License-Identifier: GPL-3.0-or-later
// The e-mail reports (keys m_smtp ... m_ALower, mode, sendMode,
// EmailInterval, m_passwordFile, m_smtpPlainLogin): when the engine's e-mail
// timer falls due, a report (Seariate) or, in Alarm mode, one only while a
// temperature lies outside the alarm band; and the alarm on a lost
// thermometer. The window's e-mail page drives it through CEmailControl.
#pragma once

#include "EmailControl.h"
#include "EmailReport.h"
#include "Output.h"

#include <map>
#include <memory>
#include <string>

namespace hidvarnok {

class CEmailOutput : public COutput, public CEmailControl
{
public:
    explicit CEmailOutput(CAcquisition& engine);
    ~CEmailOutput() override;

    // A report that fell due for these readings, one per thermometer
    // followed: the engine's e-mail timer calls it.
    EmailResult ReportDue(const std::vector<EmailReading>& readings);
    CEmailReport& Report() { return m_report; }

    void TakeReading(const Reading& reading) override;
    void TakeEvent(const AlarmEvent& event) override;
    OutputStatus Status() const override;
    std::vector<std::string> Stop(Deadline deadline) override;

    void Init(const EmailSettings& settings) override;
    void Apply(const EmailSettings& settings, const std::string& password) override;
    EmailSettings GetSettings() const override;
    std::string CounterText() const override;
    void SetSeariateChecked(std::function<bool()> checked) override;
    void SetReportDone(EmailCompletion done) override;
    bool StartTest(const EmailSettings& settings, const std::string& password, const std::string& reportText,
                   EmailCompletion done) override;
    std::string TestText(bool seariateChecked) const override;

private:
    // What became of a report, on the engine's thread.
    void Ended(const EmailResult& result);

    CAcquisition& m_engine;
    std::function<bool()> m_seariateChecked;
    EmailCompletion m_reportDone;
    std::map<int, std::string> m_lostAs;  // by thermometer id: the name its loss was noted under
    std::string m_state;
    bool m_stateIsResult = false;
    // Last member, so it goes first: it cuts a running report short and
    // waits for its worker while the rest still exists.
    CEmailReport m_report;
};

std::unique_ptr<COutput> StartEmailReports(const OutputContext& context, std::string& error);

// The source texts an e-mail failure carries, for pages that translate them;
// null-terminated.
extern const char* const kEmailTexts[];

}  // namespace hidvarnok
