// SPDX-License-Identifier: GPL-3.0-or-later
// The contract every output keeps with the engine, as a write plugin keeps
// one with its daemon: an output starts from the configuration (its own keys
// only), takes each reading and each alarm event, reports one status and
// stops within a deadline, saying what it could not finish. Outputs never
// know of one another; what one shows of another (the web view's JSON, the
// metrics) comes from the statuses the list of outputs gathers.
#pragma once

#include "AlarmEvents.h"
#include "Reading.h"

#include <QObject>

#include <atomic>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAcquisition;
namespace hidvarnok { class CIniFile; }

namespace hidvarnok {

// What an output says of itself.
struct OutputStatus {
    std::string line;     // for the status line: empty while all is well
    std::string state;    // what it does now, for a log that says each change (empty: nothing to say)
    std::string json;     // a JSON value for the web view's "outputs" object; empty: none
    std::string metrics;  // its own metric families, in the Prometheus text format
    // The state tells a result of its work (a report accepted), which a log
    // puts beside the readings, not among the problems.
    bool stateIsResult = false;
};

// An output's status under its name.
struct NamedStatus {
    std::string output;
    OutputStatus status;
};

// The texts an output's status may carry, for pages that translate them:
// source texts in a translation context, null-terminated.
struct OutputTexts {
    const char* output = nullptr;
    const char* context = nullptr;
    const char* const* sources = nullptr;
};

// What an output is started with.
struct OutputContext {
    const CIniFile& ini;          // the configuration file as loaded
    // The thermometers, their figures and the settings. Outputs read it;
    // the e-mail reports also drive its e-mail timer.
    CAcquisition& engine;
    std::string program;          // "hid-varnok" or "hid-varnok-service", for texts that name it
    // Every output's status as it is now (the web view and the metrics show them).
    std::function<std::vector<NamedStatus>()> statuses;
    // The window: settings that a page applies start off (e-mail sending).
    bool window = false;
    // Every output's texts (see OutputTexts).
    std::vector<OutputTexts> texts = {};
};

class COutput : public QObject
{
    Q_OBJECT
public:
    using Deadline = std::chrono::steady_clock::time_point;

    explicit COutput(QObject* parent = nullptr) : QObject(parent) {}

    // Every output of the list has started: the statuses of the others can be read.
    virtual void Started() {}
    // On the engine's thread; an output that has to wait does it elsewhere.
    virtual void TakeReading(const Reading&) {}
    virtual void TakeEvent(const AlarmEvent&) {}
    // The engine's figures changed without a reading (a unit switch, a log
    // write, a detection): outputs that show them may refresh.
    virtual void EngineChanged() {}
    // Another output's status changed.
    virtual void StatusesChanged() {}

    virtual OutputStatus Status() const = 0;
    // Stops by the deadline; what could not be finished, one line each
    // (empty: nothing was left), for standard error at the end.
    virtual std::vector<std::string> Stop(Deadline deadline) = 0;

signals:
    // Status() changed; on the engine's thread.
    void statusChanged();

protected:
    // From any thread: statusChanged() on the output's own thread, once for
    // the changes that come together.
    void StatusChangedSoon()
    {
        if (m_statusQueued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_statusQueued = false;
                emit statusChanged();
            },
            Qt::QueuedConnection);
    }

private:
    std::atomic<bool> m_statusQueued{false};
};

}  // namespace hidvarnok
