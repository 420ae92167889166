// See HeadlessService.h.
#include "HeadlessService.h"

#include "Config.h"
#include "EmailConfig.h"
#include "MetricsPublisher.h"
#include "MqttPublisher.h"
#include "Probe.h"
#include "QuitSignals.h"
#include "WebView.h"
#include "hidvarnok_version.h"

#include <QCoreApplication>
#include <QDateTime>

#include <clocale>
#include <cstring>

namespace {

// The alarm band of the e-mail settings in degrees Celsius.
hidvarnok::BandCelsius AlarmBandCelsius(const EmailSettings& settings, bool unitCelsius)
{
    if (unitCelsius)
        return {settings.lower, settings.upper};
    return {hidvarnok::ConvertUnit(settings.lower, true), hidvarnok::ConvertUnit(settings.upper, true)};
}

}  // namespace

CHeadlessService::CHeadlessService(ServiceOptions options, std::FILE* out, std::FILE* err, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_out(out), m_err(err)
{
    ConnectOutput();
}

CHeadlessService::~CHeadlessService() = default;

void CHeadlessService::Print(std::FILE* stream, const QString& line)
{
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

void CHeadlessService::ConnectOutput()
{
    const auto name = [this](int id) { return m_acq.Thermometer(id)->Name(); };
    connect(&m_acq, &CAcquisition::readingTaken, this, [this, name](int id, double t, qint64 when) {
        Print(m_out, QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(when))),
                              name(id), QString::number(t, 'f', 2),
                              m_acq.Settings().unitCelsius ? QStringLiteral("C") : QStringLiteral("F")));
    });
    connect(&m_acq, &CAcquisition::devicesFound, this, [this](int count) {
        Print(m_err, QStringLiteral("found %1 thermometer(s), reading %2").arg(count).arg(SlotName(0)));
    });
    // A thermometer under its lasting name says where it was found.
    connect(&m_acq, &CAcquisition::thermometerFound, this, [this](int id) {
        const CThermometer& t = *m_acq.Thermometer(id);
        if (!t.LastingName().isEmpty())
            Print(m_err, QStringLiteral("%1: found at %2 (%3), reading")
                             .arg(t.LastingName(), QString::fromStdString(t.Location()), t.SlotName()));
    });
    connect(&m_acq, &CAcquisition::thermometerLost, this,
            [this, name](int id) { Print(m_err, name(id) + QStringLiteral(": thermometer lost, searching")); });
    connect(&m_acq, &CAcquisition::detectionProblems, this, [this](const QStringList& problems) {
        for (const QString& problem : problems)
            Print(m_err, problem);
    });
    connect(&m_acq, &CAcquisition::deviceMessage, this,
            [this, name](int id, const QString& text) { Print(m_err, name(id) + QStringLiteral(": ") + text); });
    connect(&m_acq, &CAcquisition::logSaved, this, [this](int id, bool ok, const QString& error) {
        if (!ok)
            Print(m_err, m_acq.Thermometer(id)->NamePrefix() + QStringLiteral("log not written: ") + error);
    });
    connect(&m_acq, &CAcquisition::readingStaleChanged, this, [this, name](int id, bool stale) {
        Print(m_err, stale ? name(id) + QStringLiteral(": no reading arrives (")
                                 + LastReadingText(*m_acq.Thermometer(id))
                                 + QStringLiteral("); no log row or report until the next one")
                           : name(id) + QStringLiteral(": readings arrive again"));
    });
    connect(&m_acq, &CAcquisition::emailDue, this, &CHeadlessService::OnEmailDue);
    FollowThermometer(m_acq, m_report);
}

QString CHeadlessService::LastReadingText(const CThermometer& thermometer) const
{
    if (thermometer.NoReading())
        return QStringLiteral("none since the thermometer was found");
    return QStringLiteral("last at ")
        + QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(thermometer.LastReadingTime())));
}

bool CHeadlessService::Start(std::string& error)
{
    hidvarnok::CIniFile ini;
    if (!ini.Load(m_options.config, &error))
        return false;
    if (const std::string why = hidvarnok::WhyDefaults(ini, m_options.config); !why.empty())
        Print(m_err, QStringLiteral("settings: defaults used, because ") + QString::fromStdString(why));
    hidvarnok::Config config;
    hidvarnok::ReadConfig(ini, config);
    m_acq.ApplyConfig(config);

    // Unlike the window, the service sends when the file says so.
    EmailSettings settings = EmailSettingsOf(config);
    settings.sending = ini.GetString(hidvarnok::kConfigSection, "mode", "0") == "1";
    m_periodic = settings.periodic;
    std::string password;
    if (!ReadServicePassword(ini.GetString(hidvarnok::kConfigSection, "m_passwordFile", ""), password, error))
        return false;
    m_report.Apply(settings, password);
    if (m_options.all || ini.GetString(hidvarnok::kConfigSection, "ReadAll", "0") == "1") {
        const hidvarnok::CThermometerNames names(ini);
        // Names that would meet in one folder, topic or sensor stop the
        // service before anything is written under them.
        for (const std::string& problem : names.Problems())
            error += (error.empty() ? "" : "; ") + problem;
        if (!error.empty())
            return false;
        m_acq.FollowAll(names);
    }
    if (settings.sending)
        m_acq.StartEmailTimer(kEmailTimerPeriod);
    hidvarnok::WebSettings web;
    if (!hidvarnok::ReadWebSettings(ini, web, error))
        return false;
    if (!m_options.webListen.empty())
        web.listen = m_options.webListen;

    // The web view serves the metrics too, file or not.
    if (!m_options.metricsFile.empty() || !web.listen.empty()) {
        m_metrics = std::make_unique<CMetricsPublisher>(m_acq, m_options.metricsFile, EmailFiguresOf(m_report));
        SayMetricsProblems();
        m_metrics->SetBand(AlarmBandCelsius(settings, config.m_unitCelsius));
        m_metrics->Publish();
    }
    m_mqtt = StartMqtt(ini, m_acq, m_metrics.get(), error);
    if (!SayMqttConnection(error))
        return false;
    if (!web.listen.empty()) {
        m_web = std::make_unique<CWebView>(m_acq, *m_metrics, m_report);
        if (m_mqtt)
            m_web->FollowMqtt(*m_mqtt);
        if (!m_webServer.Start(web, m_web->Content(), error))
            return false;
        Print(m_err, QStringLiteral("web view: serving on port %1").arg(m_webServer.Port()));
    }
    m_acq.Start();
    return true;
}

bool CHeadlessService::SayMqttConnection(const std::string& error)
{
    if (!m_mqtt)
        return error.empty();
    connect(m_mqtt.get(), &CMqttPublisher::connectionChanged, this,
            [this](bool, const QString& text) { Print(m_err, text); });
    return true;
}

void CHeadlessService::SayMetricsProblems()
{
    connect(m_metrics.get(), &CMetricsPublisher::problem, this, [this](const QString& text) {
        if (!text.isEmpty())
            Print(m_err, text);
    });
}

int CHeadlessService::Finish(std::chrono::milliseconds wait)
{
    int code = 0;
    for (const hidvarnok::CLogWriter::Leftover& leftover : m_acq.FinishLog(wait)) {
        std::fputs(hidvarnok::LostRowsText(leftover, "hid-varnok: ").c_str(), m_err);
        code = 1;
    }
    std::fflush(m_err);
    return code;
}

void CHeadlessService::OnEmailDue()
{
    SayIfBusy(StartDueReport(m_report, m_acq, m_periodic, ReportCompletion()));
}

CEmailReport::Completion CHeadlessService::ReportCompletion()
{
    return [this](const EmailResult& result) {
        // On the report's worker: hand the outcome to the service's thread.
        QMetaObject::invokeMethod(this, [this, result] {
            const bool sent = result.outcome == EmailOutcome::Sent;
            // "failed: <message> (<counters>): <step and the server's reason>"
            Print(sent ? m_out : m_err,
                  QStringLiteral("e-mail report %1 (%2)%3")
                      .arg(sent ? QStringLiteral("sent") : QStringLiteral("failed: ") + QString::fromStdString(result.error),
                           QString::fromStdString(result.counterText),
                           sent || result.detail.empty() ? QString()
                                                         : QStringLiteral(": ") + QString::fromStdString(result.detail)));
            if (m_metrics)
                m_metrics->Publish();
        }, Qt::QueuedConnection);
    };
}

void CHeadlessService::SayIfBusy(const EmailResult& started)
{
    if (started.outcome == EmailOutcome::Busy) {
        Print(m_err, QStringLiteral("e-mail report failed: %1 (%2)")
                         .arg(QString::fromStdString(started.error), QString::fromStdString(started.counterText)));
        if (m_metrics)
            m_metrics->Publish();
    }
}

namespace {

int Usage(std::FILE* stream, int result)
{
    std::fprintf(stream,
                 "usage: hid-varnok-service [--headless] [--all] [--config PATH] [--metrics-file PATH]\n"
                 "                          [--web-listen ADDR]\n"
                 "                          monitor the thermometer (--all: every one) without a window (Config.ini from the\n"
                 "                          current directory unless --config names another); --web-listen serves the web\n"
                 "                          view and /metrics at ADDR (host:port, :port, [::1]:port), over the key WebListen\n"
                 "       hid-varnok-service --once       read the first thermometer once\n"
                 "       hid-varnok-service --help | --version\n"
                 "hid-varnok --headless and hid-varnok --once run this program.\n");
    return result;
}

}  // namespace

int RunService(int argc, char** argv)
{
    ServiceOptions options;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--headless") == 0)
            continue;
        if (std::strcmp(arg, "--once") == 0)
            once = true;
        else if (std::strcmp(arg, "--all") == 0)
            options.all = true;
        else if (std::strcmp(arg, "--config") == 0 && i + 1 < argc)
            options.config = argv[++i];
        else if (std::strcmp(arg, "--metrics-file") == 0 && i + 1 < argc)
            options.metricsFile = argv[++i];
        else if (std::strcmp(arg, "--web-listen") == 0 && i + 1 < argc)
            options.webListen = argv[++i];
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
