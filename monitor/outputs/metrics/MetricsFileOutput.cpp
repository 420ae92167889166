// SPDX-License-Identifier: GPL-3.0-or-later
// See MetricsFileOutput.h.
#include "MetricsFileOutput.h"

#include "Config.h"
#include "IniFile.h"
#include "Metrics.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace hidvarnok {
namespace {

class CMetricsFile : public COutput
{
public:
    CMetricsFile(const OutputContext& context, std::filesystem::path file)
        : m_engine(context.engine), m_statuses(context.statuses), m_file(std::move(file))
    {
        m_due.setSingleShot(true);
        m_due.setTimerType(Qt::PreciseTimer);  // a coarse one may come early
        connect(&m_due, &QTimer::timeout, this, &CMetricsFile::Write);
    }

    void Started() override { Write(); }
    void TakeReading(const Reading&) override { Changed(); }
    void TakeEvent(const AlarmEvent&) override { Changed(); }
    void EngineChanged() override { Changed(); }
    void StatusesChanged() override { Changed(); }

    OutputStatus Status() const override { return {m_problem, m_problem, {}, {}}; }
    std::vector<std::string> Stop(Deadline) override
    {
        m_due.stop();
        Write();
        return {};
    }

private:
    // A write as soon as the interval since the last one allows; the
    // changes until then go with it.
    void Changed()
    {
        if (m_due.isActive())
            return;
        const auto wait = m_lastWrite + kMetricsFileInterval - std::chrono::steady_clock::now();
        m_due.start(std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(wait)));
    }

    void Write()
    {
        std::string text = MetricsText(m_engine, m_statuses());
        if (text == m_written)
            return;
        m_lastWrite = std::chrono::steady_clock::now();
        std::string error;
        const bool written = WriteMetricsFile(m_file, text, &error);
        if (written)
            m_written = std::move(text);
        const std::string problem = written ? std::string() : "Metrics not written: " + error;
        if (problem == m_problem)
            return;
        m_problem = problem;
        emit statusChanged();
    }

    const CAcquisition& m_engine;
    std::function<std::vector<NamedStatus>()> m_statuses;
    std::filesystem::path m_file;
    QTimer m_due;
    std::chrono::steady_clock::time_point m_lastWrite;
    std::string m_written;  // the file's text; empty: not written yet
    std::string m_problem;
};

}  // namespace

std::unique_ptr<COutput> StartMetricsFile(const OutputContext& context, std::string&)
{
    const std::string file = SettingText(context.ini, "MetricsFile");
    if (file.empty())
        return nullptr;
    return std::make_unique<CMetricsFile>(context, file);
}

}  // namespace hidvarnok
