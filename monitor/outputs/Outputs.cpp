// SPDX-License-Identifier: GPL-3.0-or-later
// See Outputs.h.
#include "Outputs.h"

#include "Acquisition.h"

namespace hidvarnok {

COutputs::COutputs(CAcquisition& engine, std::string program, bool window, QObject* parent)
    : QObject(parent), m_engine(engine), m_program(std::move(program)), m_window(window)
{
    connect(&engine, &CAcquisition::reading, this, [this](const Reading& reading) {
        for (const Running& running : m_outputs)
            running.output->TakeReading(reading);
    });
    connect(&engine, &CAcquisition::alarmEvent, this, [this](const AlarmEvent& event) {
        for (const Running& running : m_outputs)
            running.output->TakeEvent(event);
    });
    connect(&engine, &CAcquisition::figuresChanged, this, [this] {
        for (const Running& running : m_outputs)
            running.output->EngineChanged();
    });
}

COutputs::~COutputs()
{
    Stop(std::chrono::milliseconds(0));
}

void COutputs::Start(const CIniFile& ini, const std::vector<OutputEntry>& list, std::vector<Problem>& problems)
{
    OutputContext context{ini, m_engine, m_program, [this] { return Statuses(); }, m_window};
    for (const OutputEntry& entry : list)
        context.texts.push_back({entry.name, entry.textContext, entry.texts});
    for (const OutputEntry& entry : list) {
        std::string error;
        std::unique_ptr<COutput> output = entry.start(context, error);
        if (!error.empty())
            problems.push_back({entry.title, std::move(error)});
        if (output)
            Add(entry.name, std::move(output));
        else if (entry.offJson)
            m_off.push_back({entry.name, OutputStatus{{}, {}, entry.offJson, {}}});
    }
    for (const Running& running : m_outputs)
        running.output->Started();
    emit statusChanged();
}

void COutputs::Add(std::string name, std::unique_ptr<COutput> output)
{
    Connect(*output);
    m_outputs.push_back({std::move(name), std::move(output)});
}

void COutputs::Connect(COutput& output)
{
    connect(&output, &COutput::statusChanged, this, [this, &output] {
        for (const Running& running : m_outputs)
            if (running.output.get() != &output)
                running.output->StatusesChanged();
        emit statusChanged();
    });
}

COutput* COutputs::Find(const std::string& name) const
{
    for (const Running& running : m_outputs)
        if (running.name == name)
            return running.output.get();
    return nullptr;
}

std::vector<NamedStatus> COutputs::Statuses() const
{
    std::vector<NamedStatus> statuses;
    for (const Running& running : m_outputs)
        statuses.push_back({running.name, running.output->Status()});
    statuses.insert(statuses.end(), m_off.begin(), m_off.end());
    return statuses;
}

std::vector<std::string> COutputs::StatusLines() const
{
    std::vector<std::string> lines;
    for (const Running& running : m_outputs) {
        std::string line = running.output->Status().line;
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> COutputs::Stop(std::chrono::milliseconds wait)
{
    if (m_stopped)
        return {};
    m_stopped = true;
    // One deadline for all: each output stops within what is left of it.
    const COutput::Deadline deadline = std::chrono::steady_clock::now() + wait;
    std::vector<std::string> left;
    for (auto it = m_outputs.rbegin(); it != m_outputs.rend(); ++it) {
        it->output->disconnect(this);
        for (std::string& line : it->output->Stop(deadline))
            left.push_back(it->name + ": " + line);
    }
    return left;
}

}  // namespace hidvarnok
