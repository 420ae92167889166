// SPDX-License-Identifier: GPL-3.0-or-later
// See OutputStart.h.
#include "OutputStart.h"

#include "Acquisition.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace hidvarnok {

StartedMonitor StartMonitor(const CIniFile& ini, const Config& config, CAcquisition& engine, COutputs& outputs)
{
    StartedMonitor started;
    started.settingsNotes = SettingsNotes(ini);
    // A log folder that is not there (a typo) is made now and said once,
    // with its full path, before anything is written into it or beside it.
    if (const std::string made = MakeSaveFolder(config.m_saveDir); !made.empty())
        started.settingsNotes.push_back(made);
    engine.ApplyConfig(config);
    engine.SetAlarmSettings(ReadAlarmSettings(ini));
    started.names = CThermometerNames(ini);
    started.nameProblems = started.names.Problems();
    engine.ExpectNamed(started.names.Locations());
    if (SettingText(ini, "ReadAll") == "1")
        engine.FollowAll(started.names);
    outputs.Start(ini, OutputList(), started.outputProblems);
    // A file that an output already names in its own refusal is said once.
    for (const std::string& note : UnreadableFileNotes(ini)) {
        const std::string key = note.substr(0, note.find(':'));
        const auto names = [&](const COutputs::Problem& problem) { return problem.error.find(key) != std::string::npos; };
        if (std::none_of(started.outputProblems.begin(), started.outputProblems.end(), names))
            started.settingsNotes.push_back(note);
    }
    return started;
}

FinishedMonitor FinishMonitor(CAcquisition& engine, COutputs& outputs, std::chrono::milliseconds wait)
{
    FinishedMonitor finished;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    finished.leftovers = engine.FinishLog(wait);
    engine.KeepAlarmState();
    const auto left = std::max(std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    finished.outputLeftovers = outputs.Stop(left);
    for (const CLogWriter::Leftover& leftover : finished.leftovers)
        finished.text += LostRowsText(leftover, "hid-varnok: ");
    for (const std::string& line : finished.outputLeftovers)
        finished.text += "hid-varnok: " + line + "\n";
    return finished;
}

std::vector<std::string> StartNotes(const StartedMonitor& started)
{
    std::vector<std::string> notes = started.settingsNotes;
    notes.insert(notes.end(), started.nameProblems.begin(), started.nameProblems.end());
    for (const COutputs::Problem& problem : started.outputProblems)
        notes.push_back(problem.title + " off: " + problem.error);
    return notes;
}

int CheckConfig(const std::filesystem::path& file, const std::string& program, std::FILE* out)
{
    std::vector<std::string> notes;
    CIniFile ini;
    std::string error;
    if (!ini.Load(file, &error))
        notes.push_back(error);
    else if (!ini.Found())
        notes.push_back(file.string() + ": no such file");
    else if (const std::string why = WhyDefaults(ini, file); !why.empty())
        notes.push_back(why);
    if (notes.empty()) {
        Config config;
        ReadConfig(ini, config);
        CAcquisition engine;
        COutputs outputs(engine, program, false);
        const StartedMonitor started = StartMonitor(ini, config, engine, outputs);
        outputs.Stop(std::chrono::seconds(1));
        notes = StartNotes(started);
    }
    for (const std::string& note : notes)
        std::fprintf(out, "%s: %s\n", file.string().c_str(), note.c_str());
    std::fprintf(out, notes.empty() ? "%s: can be used as it stands\n" : "%s: cannot be used as it stands\n",
                 file.string().c_str());
    std::fflush(out);
    return notes.empty() ? 0 : 1;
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
