// The monitor without a window, for machines without a desktop: the same
// engine, log files and e-mail reports as the window, configured by the same
// "Config.ini", following the chosen thermometer or (--all) every one; one
// line per reading on standard output, problems on standard error.
#pragma once

#include "Acquisition.h"
#include "EmailReport.h"
#include "IniFile.h"
#include "WebServer.h"

#include <QObject>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class CMetricsPublisher;
class CMqttPublisher;
class CWebView;

struct ServiceOptions {
    std::filesystem::path config = "Config.ini";
    std::filesystem::path metricsFile;  // empty: no metrics
    bool all = false;                   // every thermometer (--all, or the key ReadAll=1)
    std::string webListen = {};         // --web-listen: overrides the key WebListen
};

class CHeadlessService : public QObject
{
    Q_OBJECT
public:
    CHeadlessService(ServiceOptions options, std::FILE* out, std::FILE* err, QObject* parent = nullptr);
    ~CHeadlessService() override;

    // Reads the configuration and the password and starts the cycle. False,
    // with the reason, when the service cannot run as configured (a
    // settings file that is refused, a password file others may read).
    bool Start(std::string& error);

    // At the end: tries once more to write every thermometer's log rows
    // that wait, waiting at most `wait` for the disks. Rows that are still
    // not written go to standard error as CSV lines, after a line that says
    // how many and why. The exit code: 0, or 1 when rows were lost.
    int Finish(std::chrono::milliseconds wait = hidvarnok::CLogWriter::kEndWait);

    CAcquisition& Acquisition() { return m_acq; }
    CEmailReport& Report() { return m_report; }
    // The port the web view is served on; 0: none.
    std::uint16_t WebPort() const { return m_web ? m_webServer.Port() : 0; }

private:
    void ConnectOutput();
    // Prints what became of a report, on the service's thread.
    CEmailReport::Completion ReportCompletion();
    void SayIfBusy(const EmailResult& started);
    void SayMetricsProblems();
    // Says each change of the broker connection; false when the MQTT settings
    // could not be used (error says why).
    bool SayMqttConnection(const std::string& error);
    void OnEmailDue();
    void Print(std::FILE* stream, const QString& line);
    // When the last valid reading came, for the line that says none arrives.
    QString LastReadingText(const CThermometer& thermometer) const;

    ServiceOptions m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_periodic = true;
    CEmailReport m_report;
    CAcquisition m_acq;
    std::unique_ptr<CMetricsPublisher> m_metrics;
    std::unique_ptr<CMqttPublisher> m_mqtt;  // when "MqttBroker" names a broker
    std::unique_ptr<CWebView> m_web;         // when "WebListen" or --web-listen gives an address
    hidvarnok::CWebServer m_webServer;       // stops before the view goes
};

// hid-varnok --headless / --once: parses the options and runs; the exit code.
int RunService(int argc, char** argv);
