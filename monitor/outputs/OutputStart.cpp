// See OutputStart.h.
#include "OutputStart.h"

#include "Acquisition.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace hidvarnok {

StartedMonitor StartMonitor(const CIniFile& ini, const Config& config, CAcquisition& engine, COutputs& outputs)
{
    StartedMonitor started;
    started.settingsNotes = SettingsNotes(ini);
    engine.ApplyConfig(config);
    engine.SetAlarmSettings(ReadAlarmSettings(ini));
    started.names = CThermometerNames(ini);
    started.nameProblems = started.names.Problems();
    if (SettingText(ini, "ReadAll") == "1")
        engine.FollowAll(started.names);
    outputs.Start(ini, OutputList(), started.outputProblems);
    return started;
}

FinishedMonitor FinishMonitor(CAcquisition& engine, COutputs& outputs, std::chrono::milliseconds wait)
{
    FinishedMonitor finished;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    finished.leftovers = engine.FinishLog(wait);
    const auto left = std::max(std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    finished.outputLeftovers = outputs.Stop(left);
    for (const CLogWriter::Leftover& leftover : finished.leftovers)
        finished.text += LostRowsText(leftover, "hid-varnok: ");
    for (const std::string& line : finished.outputLeftovers)
        finished.text += "hid-varnok: " + line + "\n";
    return finished;
}

std::uint16_t WebPort(const COutputs& outputs)
{
    for (const NamedStatus& output : outputs.Statuses())
        if (output.output == "web")
            return static_cast<std::uint16_t>(
                QJsonDocument::fromJson(QByteArray::fromStdString(output.status.json)).object()["port"].toInt());
    return 0;
}

}  // namespace hidvarnok
