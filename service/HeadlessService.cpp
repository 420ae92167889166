// See HeadlessService.h.
#include "HeadlessService.h"

#include "Config.h"
#include "EmailConfig.h"
#include "MetricsPublisher.h"
#include "Probe.h"
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QDateTime>

#include <clocale>
#include <cstring>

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
    connect(&m_acq, &CAcquisition::emailDue, this, &CHeadlessService::OnEmailDue);
    FollowThermometer(m_acq, m_report);
}

bool CHeadlessService::Start(std::string& error)
{
    hidvarnok::CIniFile ini;
    if (!ini.Load(m_options.config, &error))
        return false;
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
    if (settings.sending)
        m_acq.StartEmailTimer(kEmailTimerPeriod);

    if (!m_options.metricsFile.empty()) {
        m_metrics = std::make_unique<CMetricsPublisher>(m_acq, m_options.metricsFile, EmailFiguresOf(m_report));
        connect(m_metrics.get(), &CMetricsPublisher::problem, this, [this](const QString& text) {
            if (!text.isEmpty())
                Print(m_err, text);
        });
        m_metrics->Publish();
    }
    m_acq.Start();
    return true;
}

void CHeadlessService::OnEmailDue(double t, bool valid)
{
    const std::optional<double> temperature = valid ? std::optional<double>(t) : std::nullopt;
    const EmailResult started =
        m_report.StartTimerSend(temperature, m_periodic, [this](const EmailResult& result) {
            // On the report's worker: hand the outcome to the service's thread.
            QMetaObject::invokeMethod(this, [this, result] {
                const bool sent = result.outcome == EmailOutcome::Sent;
                // "failed: <message> (<counters>): <step and the server's reason>"
                Print(sent ? m_out : m_err,
                      QStringLiteral("e-mail report %1 (%2)%3")
                          .arg(sent ? QStringLiteral("sent")
                                    : QStringLiteral("failed: ") + QString::fromStdString(result.error),
                               QString::fromStdString(result.counterText),
                               sent || result.detail.empty() ? QString()
                                                             : QStringLiteral(": ") + QString::fromStdString(result.detail)));
                if (m_metrics)
                    m_metrics->Publish();
            }, Qt::QueuedConnection);
        });
    if (started.outcome == EmailOutcome::Busy) {
        Print(m_err, QStringLiteral("e-mail report failed: %1 (%2)")
                         .arg(QString::fromStdString(started.error), QString::fromStdString(started.counterText)));
        if (m_metrics)
            m_metrics->Publish();
    }
}

namespace {

int Usage(std::FILE* stream)
{
    std::fprintf(stream,
                 "usage: hid-varnok                      the window\n"
                 "       hid-varnok --headless [--config PATH] [--metrics-file PATH]\n"
                 "       hid-varnok --once                read the first thermometer once\n");
    return 2;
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
        else if (std::strcmp(arg, "--config") == 0 && i + 1 < argc)
            options.config = argv[++i];
        else if (std::strcmp(arg, "--metrics-file") == 0 && i + 1 < argc)
            options.metricsFile = argv[++i];
        else
            return Usage(stderr);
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
    return QCoreApplication::exec();
}
