// SPDX-License-Identifier: GPL-3.0-or-later
// The list of outputs and the one place that starts them, for the window and
// the service alike: the same configuration gives the same outputs, which
// take every reading and alarm event the engine hands out.
#pragma once

#include "Output.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hidvarnok {

// Starts an output when the configuration asks for it: null and no error when
// it does not; null and the reason (naming the key) when its settings cannot
// be used.
using OutputStart = std::unique_ptr<COutput> (*)(const OutputContext& context, std::string& error);

struct OutputEntry {
    const char* name;
    const char* title;  // for "<title> off: <why>"
    OutputStart start;
    // Its status JSON while it is off; null: it says nothing then.
    const char* offJson = nullptr;
    // The texts its status may carry.
    const char* textContext = nullptr;
    const char* const* texts = nullptr;
};

// Every output the programs know, in the order they start.
const std::vector<OutputEntry>& OutputList();

class COutputs : public QObject
{
    Q_OBJECT
public:
    // window: the window starts them (see OutputContext).
    COutputs(CAcquisition& engine, std::string program, bool window, QObject* parent = nullptr);
    ~COutputs() override;

    // Starts each output of the list that ini asks for and hands it the
    // engine's readings and events from now on. An output whose settings
    // cannot be used stays off: one entry each in problems.
    struct Problem {
        std::string title;  // the output's
        std::string error;  // naming the key
    };
    void Start(const CIniFile& ini, const std::vector<OutputEntry>& list, std::vector<Problem>& problems);
    // The running output of that name, or null.
    COutput* Find(const std::string& name) const;
    // An output of the program's own (the window's tray and notifications,
    // the service's lines).
    void Add(std::string name, std::unique_ptr<COutput> output);

    // Every output's status: those running, then the list's that are off
    // and say so.
    std::vector<NamedStatus> Statuses() const;
    // The status lines that are not empty, in the list's order.
    std::vector<std::string> StatusLines() const;

    // Stops every output, all within wait; what they could not finish.
    std::vector<std::string> Stop(std::chrono::milliseconds wait);

signals:
    void statusChanged();

private:
    struct Running {
        std::string name;
        std::unique_ptr<COutput> output;
    };
    void Connect(COutput& output);

    CAcquisition& m_engine;
    std::string m_program;
    bool m_window;
    std::vector<Running> m_outputs;
    std::vector<NamedStatus> m_off;
    bool m_stopped = false;
};

}  // namespace hidvarnok
