// See HeadlessService.h.
#include "HeadlessService.h"

#include "Config.h"
#include "EmailConfig.h"
#include "MetricsPublisher.h"
#include "MqttPublisher.h"
#include "Probe.h"
#include "QuitSignals.h"
#include "ThermometerFleet.h"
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
    connect(&m_acq, &CAcquisition::readingTaken, this, [this](double t, int, bool, qint64 when) {
        Print(m_out, QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(when))),
                              m_acq.CurrentDeviceName(), QString::number(t, 'f', 2),
                              m_acq.m_unitCelsius ? QStringLiteral("C") : QStringLiteral("F")));
    });
    connect(&m_acq, &CAcquisition::devicesFound, this, [this](int count) {
        Print(m_err, QStringLiteral("found %1 thermometer(s), reading %2").arg(count).arg(m_acq.CurrentDeviceName()));
    });
    connect(&m_acq, &CAcquisition::deviceLost, this, [this] {
        Print(m_err, QStringLiteral("%1: thermometer lost, searching").arg(m_acq.CurrentDeviceName()));
    });
    connect(&m_acq, &CAcquisition::detectionProblems, this, [this](const QStringList& problems) {
        for (const QString& problem : problems)
            Print(m_err, problem);
    });
    connect(&m_acq, &CAcquisition::deviceMessage, this,
            [this](const QString& text) { Print(m_err, m_acq.CurrentDeviceName() + QStringLiteral(": ") + text); });
    connect(&m_acq, &CAcquisition::logSaved, this, [this](bool ok, const QString& error) {
        if (!ok)
            Print(m_err, QStringLiteral("log not written: ") + error);
    });
    connect(&m_acq, &CAcquisition::readingStaleChanged, this, [this](bool stale) {
        Print(m_err, stale ? m_acq.CurrentDeviceName() + QStringLiteral(": no reading arrives (") + LastReadingText()
                                 + QStringLiteral("); no log row or report until the next one")
                           : m_acq.CurrentDeviceName() + QStringLiteral(": readings arrive again"));
    });
    connect(&m_acq, &CAcquisition::emailDue, this, &CHeadlessService::OnEmailDue);
    FollowThermometer(m_acq, m_report);
}

QString CHeadlessService::LastReadingText() const
{
    if (m_acq.m_noReading)
        return QStringLiteral("none since the thermometer was found");
    return QStringLiteral("last at ")
        + QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(m_acq.LastReadingTime())));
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
        StartFleet(config, ini, settings.sending);
        // Every thermometer's readings, each under its lasting name.
        m_mqtt = MakeMqtt(ini, m_metrics.get(), error);
        if (m_mqtt)
            connect(m_fleet.get(), &CThermometerFleet::readingTaken, m_mqtt.get(),
                    [this](const QString& name, double t) { m_mqtt->Publish(name.toStdString(), t, m_fleet->UnitCelsius()); });
        return SayMqttConnection(error);
    }
    if (settings.sending)
        m_acq.StartEmailTimer(kEmailTimerPeriod);

    if (!m_options.metricsFile.empty()) {
        m_metrics = std::make_unique<CMetricsPublisher>(m_acq, m_options.metricsFile, EmailFiguresOf(m_report));
        SayMetricsProblems();
        m_metrics->SetBand(AlarmBandCelsius(settings, config.m_unitCelsius));
        m_metrics->Publish();
    }
    m_mqtt = StartMqtt(ini, m_acq, m_metrics.get(), error);
    if (!SayMqttConnection(error))
        return false;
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

void CHeadlessService::StartFleet(const hidvarnok::Config& config, const hidvarnok::CIniFile& ini, bool sending)
{
    m_fleet = std::make_unique<CThermometerFleet>();
    CThermometerFleet& fleet = *m_fleet;
    fleet.ApplyConfig(config, ini);
    connect(&fleet, &CThermometerFleet::readingTaken, this, [this](const QString& name, double t, qint64 when) {
        Print(m_out, QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(when))), name,
                              QString::number(t, 'f', 2),
                              m_fleet->UnitCelsius() ? QStringLiteral("C") : QStringLiteral("F")));
    });
    connect(&fleet, &CThermometerFleet::thermometerFound, this,
            [this](const QString& name, const QString& location, int slot) {
                Print(m_err, QStringLiteral("%1: found at %2 (%3), reading")
                                 .arg(name, location, CAcquisition::DeviceName(slot)));
            });
    connect(&fleet, &CThermometerFleet::thermometerLost, this,
            [this](const QString& name) { Print(m_err, name + QStringLiteral(": thermometer lost, searching")); });
    connect(&fleet, &CThermometerFleet::problem, this, [this](const QString& text) { Print(m_err, text); });
    connect(&fleet, &CThermometerFleet::deviceMessage, this,
            [this](const QString& name, const QString& text) { Print(m_err, name + QStringLiteral(": ") + text); });
    connect(&fleet, &CThermometerFleet::logSaved, this, [this](const QString& name, bool ok, const QString& error) {
        if (!ok)
            Print(m_err, name + QStringLiteral(": log not written: ") + error);
    });
    connect(&fleet, &CThermometerFleet::emailDue, this, &CHeadlessService::OnFleetEmailDue);

    if (!m_options.metricsFile.empty()) {
        const hidvarnok::BandCelsius band = AlarmBandCelsius(m_report.GetSettings(), config.m_unitCelsius);
        m_metrics = std::make_unique<CMetricsPublisher>(m_options.metricsFile, [this, band] {
            hidvarnok::FleetMetricsValues values;
            values.thermometers = m_fleet->Metrics();
            values.emailAttempts = m_report.Attempts();
            values.emailSuccesses = m_report.Successes();
            values.band = band;
            return hidvarnok::RenderMetrics(values);
        });
        SayMetricsProblems();
        CMetricsPublisher* metrics = m_metrics.get();
        connect(&fleet, &CThermometerFleet::thermometerFound, metrics, &CMetricsPublisher::Publish);
        connect(&fleet, &CThermometerFleet::thermometerLost, metrics, &CMetricsPublisher::Publish);
        connect(&fleet, &CThermometerFleet::readingTaken, metrics, &CMetricsPublisher::Publish);
        m_metrics->Publish();
    }
    if (sending)
        fleet.StartEmailTimer(kEmailTimerPeriod);
    fleet.Start();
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
    const std::string lost = hidvarnok::LostRowsText(m_acq.FinishLog(wait), "hid-varnok: ");
    if (lost.empty())
        return 0;
    std::fputs(lost.c_str(), m_err);
    std::fflush(m_err);
    return 1;
}

void CHeadlessService::OnEmailDue(double t, bool valid)
{
    const std::optional<double> temperature = valid ? std::optional<double>(t) : std::nullopt;
    SayIfBusy(m_report.StartTimerSend(temperature, m_periodic, ReportCompletion()));
}

void CHeadlessService::OnFleetEmailDue()
{
    std::vector<CEmailReport::ThermometerReading> readings;
    for (const auto& t : m_fleet->Thermometers())
        readings.push_back({t->name.toStdString(),
                            t->present && !t->noReading ? std::optional<double>(t->curTemp) : std::nullopt});
    SayIfBusy(m_report.StartFleetSend(readings, ReportCompletion()));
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
                 "                          monitor the thermometer (--all: every one) without a window (Config.ini from the\n"
                 "                          current directory unless --config names another)\n"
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
