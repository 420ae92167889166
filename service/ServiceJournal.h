// SPDX-License-Identifier: GPL-3.0-or-later
// The service's own output: its lines. One line per reading on standard
// output ("<time> <name> <value> <unit>"), or only the first reading of a
// thermometer after it is found, with the reports an output accepted; what
// goes wrong or changes (a thermometer found or lost, no reading arriving,
// the alarms, an output's news) on standard error either way.
#pragma once

#include "Output.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

class CAcquisition;
namespace hidvarnok { class COutputs; }

class CServiceJournal : public hidvarnok::COutput
{
    Q_OBJECT
public:
    CServiceJournal(CAcquisition& engine, const hidvarnok::COutputs& outputs, std::FILE* out, std::FILE* err);

    void Started() override { StatusesChanged(); }
    void TakeReading(const hidvarnok::Reading& reading) override;
    void TakeEvent(const hidvarnok::AlarmEvent& event) override;
    void StatusesChanged() override;
    hidvarnok::OutputStatus Status() const override { return {}; }
    std::vector<std::string> Stop(Deadline) override { return {}; }

    void Print(std::FILE* stream, const QString& line);
    // false: the changes only (JournalReadings=changes).
    void PrintEveryReading(bool every) { m_everyReading = every; }

private:
    void FollowEngine();

    CAcquisition& m_engine;
    const hidvarnok::COutputs& m_outputs;
    std::FILE* m_out;
    std::FILE* m_err;
    std::map<std::string, std::string> m_said;  // by output: the state said last
    bool m_everyReading = true;
    std::set<std::string> m_readingShown;  // changes only: thermometers whose first reading was printed
};
