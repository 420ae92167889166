// The monitor without a window, for machines without a desktop: the same
// acquisition cycle, log file and e-mail reports as the window, configured by
// the same "Config.ini"; one line per reading on standard output, problems on
// standard error.
#pragma once

#include "Acquisition.h"
#include "EmailReport.h"

#include <QObject>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class CMetricsPublisher;
class CMqttPublisher;

struct ServiceOptions {
    std::filesystem::path config = "Config.ini";
    std::filesystem::path metricsFile;  // empty: no metrics
};

class CHeadlessService : public QObject
{
    Q_OBJECT
public:
    CHeadlessService(ServiceOptions options, std::FILE* out, std::FILE* err, QObject* parent = nullptr);
    ~CHeadlessService() override;

    // Reads the configuration and the password and starts the cycle. False,
    // with the reason, when the service cannot run as configured.
    bool Start(std::string& error);

    CAcquisition& Acquisition() { return m_acq; }
    CEmailReport& Report() { return m_report; }

private:
    void ConnectOutput();
    void OnEmailDue(double t, bool valid);
    void Print(std::FILE* stream, const QString& line);

    ServiceOptions m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_periodic = true;
    CEmailReport m_report;
    CAcquisition m_acq;
    std::unique_ptr<CMetricsPublisher> m_metrics;
    std::unique_ptr<CMqttPublisher> m_mqtt;  // when "MqttBroker" names a broker
};

// hid-varnok --headless / --once: parses the options and runs; the exit code.
int RunService(int argc, char** argv);
