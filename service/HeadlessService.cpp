// SPDX-License-Identifier: GPL-3.0-or-later
// See HeadlessService.h.
#include "HeadlessService.h"

#include "Config.h"
#include "OutputStart.h"
#include "Probe.h"
#include "QuitSignals.h"
#include "ServiceJournal.h"
#include "hidvarnok_version.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdlib>
#include <cstring>

CHeadlessService::CHeadlessService(ServiceOptions options, std::FILE* out, std::FILE* err, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_err(err),
      m_outputs(m_acq, "hid-varnok-service", false)
{
    auto journal = std::make_unique<CServiceJournal>(m_acq, m_outputs, out, err);
    m_journal = journal.get();
    m_outputs.Add("journal", std::move(journal));
}

CHeadlessService::~CHeadlessService() = default;

bool CHeadlessService::Start(std::string& error)
{
    hidvarnok::CIniFile ini;
    if (!ini.Load(m_options.config, &error))
        return false;
    if (m_options.configNamed && !ini.Found()) {
        error = "--config " + m_options.config.string() + ": no such file";
        return false;
    }
    // The command line's choices are the file's keys for this run.
    if (!m_options.metricsFile.empty())
        hidvarnok::SetSetting(ini, "MetricsFile", m_options.metricsFile.string(), &error);
    if (!m_options.webListen.empty())
        hidvarnok::SetSetting(ini, "WebListen", m_options.webListen, &error);
    if (m_options.all)
        hidvarnok::SetSetting(ini, "ReadAll", "1", &error);
    if (!m_options.journal.empty())
        hidvarnok::SetSetting(ini, "JournalReadings", m_options.journal, &error);
    if (!error.empty())
        return false;
    if (const std::string why = hidvarnok::WhyDefaults(ini, m_options.config); !why.empty())
        m_journal->Print(m_err, QStringLiteral("settings: defaults used, because ") + QString::fromStdString(why));
    m_journal->PrintEveryReading(hidvarnok::SettingText(ini, "JournalReadings") == "all");
    hidvarnok::Config config;
    hidvarnok::ReadConfig(ini, config);
    const hidvarnok::StartedMonitor started = hidvarnok::StartMonitor(ini, config, m_acq, m_outputs);
    for (const std::string& note : started.settingsNotes)
        m_journal->Print(m_err, QStringLiteral("settings: ") + QString::fromStdString(note));
    // Names that would meet in one folder, topic or sensor stop the service
    // before anything is written.
    for (const std::string& problem : started.nameProblems)
        error += (error.empty() ? "" : "; ") + problem;
    if (!error.empty())
        return false;
    // An output whose settings cannot be used stays off and says why; the
    // readings, the log and every other output go on.
    for (const hidvarnok::COutputs::Problem& problem : started.outputProblems)
        m_journal->Print(m_err, QString::fromStdString(problem.title + " off: " + problem.error));
    m_acq.SetAlarmStateFile(AlarmStateDirectory() / hidvarnok::kAlarmStateFileName);
    m_acq.Start();
    return true;
}

std::filesystem::path CHeadlessService::AlarmStateDirectory() const
{
    // systemd's StateDirectory= (the first, when it names several); else
    // beside the settings file.
    if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
        const std::string dirs(state);
        return dirs.substr(0, dirs.find(':'));
    }
    return m_options.config.parent_path();
}

std::uint16_t CHeadlessService::WebPort() const
{
    return hidvarnok::WebPort(m_outputs);
}

int CHeadlessService::Finish(std::chrono::milliseconds wait)
{
    const hidvarnok::FinishedMonitor finished = hidvarnok::FinishMonitor(m_acq, m_outputs, wait);
    std::fputs(finished.text.c_str(), m_err);
    std::fflush(m_err);
    return finished.leftovers.empty() ? 0 : 1;
}

namespace {

int Usage(std::FILE* stream, int result)
{
    std::fprintf(stream,
                 "usage: hid-varnok-service [--headless] [--all] [--config PATH] [--metrics-file PATH]\n"
                 "                          [--web-listen ADDR] [--journal all|changes]\n"
                 "                          monitor the thermometer (--all: every one) without a window (Config.ini from the\n"
                 "                          current directory unless --config names another); --web-listen serves the web\n"
                 "                          view and /metrics at ADDR (host:port, :port, [::1]:port), over the key WebListen;\n"
                 "                          --journal: a line per reading (all) or only the changes, over JournalReadings\n"
                 "       hid-varnok-service --check-config [--config PATH]\n"
                 "                          print every note on the settings file (unknown keys, values refused, files\n"
                 "                          that cannot be read, names refused, outputs that would stay off); exit 0 when\n"
                 "                          it can be used as it stands, else 1\n"
                 "       hid-varnok-service --once       read the first thermometer once\n"
                 "       hid-varnok-service --help | --version\n"
                 "hid-varnok --headless and hid-varnok --once run this program.\n");
    if (result == 0)  // asked for: --help
        std::fputs(hidvarnok::TroubleshootingHelp("hid-varnok-service").c_str(), stream);
    return result;
}

}  // namespace

int RunService(int argc, char** argv)
{
    ServiceOptions options;
    bool once = false;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--headless") == 0)
            continue;
        if (std::strcmp(arg, "--once") == 0)
            once = true;
        else if (std::strcmp(arg, "--all") == 0)
            options.all = true;
        else if (std::strcmp(arg, "--check-config") == 0)
            check = true;
        else if (std::strcmp(arg, "--config") == 0 && i + 1 < argc) {
            options.config = argv[++i];
            options.configNamed = true;
        }
        else if (std::strcmp(arg, "--metrics-file") == 0 && i + 1 < argc)
            options.metricsFile = argv[++i];
        else if (std::strcmp(arg, "--web-listen") == 0 && i + 1 < argc)
            options.webListen = argv[++i];
        else if (std::strcmp(arg, "--journal") == 0 && i + 1 < argc
                 && (std::strcmp(argv[i + 1], "all") == 0 || std::strcmp(argv[i + 1], "changes") == 0))
            options.journal = argv[++i];
        else if (std::strcmp(arg, "--help") == 0)
            return Usage(stdout, 0);
        else if (std::strcmp(arg, "--version") == 0) {
            std::printf("hid-varnok-service %s\n", HIDVARNOK_VERSION);
            return 0;
        } else
            return Usage(stderr, 2);
    }
    if (once)
        return hidvarnok::ProbeThermometers(1, stdout, stderr);

    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (check)
        return hidvarnok::CheckConfig(options.config, "hid-varnok-service", stdout);
    CHeadlessService service(options, stdout, stderr);
    std::string error;
    if (!service.Start(error)) {
        std::fprintf(stderr, "hid-varnok: %s\n", error.c_str());
        return 1;
    }
    InstallQuitSignals(&service, [](int) { QCoreApplication::quit(); });
    const int code = QCoreApplication::exec();
    const int end = service.Finish();
    return code != 0 ? code : end;
}
