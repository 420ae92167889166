// SPDX-License-Identifier: GPL-3.0-or-later
// See MetricsFileOutput.h.
#include "MetricsFileOutput.h"

#include "Config.h"
#include "IniFile.h"
#include "Metrics.h"

#include <filesystem>

namespace hidvarnok {
namespace {

class CMetricsFile : public COutput
{
public:
    CMetricsFile(const OutputContext& context, std::filesystem::path file)
        : m_engine(context.engine), m_statuses(context.statuses), m_file(std::move(file))
    {
    }

    void Started() override { Write(); }
    void TakeReading(const Reading&) override { Write(); }
    void TakeEvent(const AlarmEvent&) override { Write(); }
    void EngineChanged() override { Write(); }
    void StatusesChanged() override { Write(); }

    OutputStatus Status() const override { return {m_problem, m_problem, {}, {}}; }
    std::vector<std::string> Stop(Deadline) override { return {}; }

private:
    void Write()
    {
        std::string error;
        const std::string problem = WriteMetricsFile(m_file, MetricsText(m_engine, m_statuses()), &error)
            ? std::string()
            : "Metrics not written: " + error;
        if (problem == m_problem)
            return;
        m_problem = problem;
        emit statusChanged();
    }

    const CAcquisition& m_engine;
    std::function<std::vector<NamedStatus>()> m_statuses;
    std::filesystem::path m_file;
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
