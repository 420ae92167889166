// Keeps a metrics file up to date: replaced after
// every reading, whenever a thermometer is lost or found and when its last
// reading becomes stale.
#pragma once

#include "Metrics.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

class CAcquisition;
class CEmailReport;

class CMetricsPublisher : public QObject
{
    Q_OBJECT
public:
    // emailCounters gives the e-mail figures so far.
    struct EmailFigures {
        long long attempts = 0;
        long long successes = 0;
        long long lastSuccess = 0;   // Unix time of the last report accepted, 0: none
        long long lastFailure = 0;   // Unix time of the last report that failed, 0: none
    };
    using EmailCounters = std::function<EmailFigures()>;
    // The text of the whole file, as it is to be now.
    using Render = std::function<std::string()>;

    // The thermometer that acquisition reads; publishes on its signals.
    CMetricsPublisher(CAcquisition& acquisition, std::filesystem::path file, EmailCounters emailCounters,
                      QObject* parent = nullptr);
    // Any figures; the owner calls Publish when they change.
    CMetricsPublisher(std::filesystem::path file, Render render, QObject* parent = nullptr);

    // The alarm band to export beside the acquisition's thermometer.
    void SetBand(std::optional<hidvarnok::BandCelsius> band) { m_band = band; }

    void Publish();
    // Shows the MQTT broker connection from now on.
    void SetMqttConnected(bool connected);

signals:
    // A write failed, or succeeded again after failing (empty text).
    void problem(const QString& text);

private:
    std::string AcquisitionText(CAcquisition& acquisition, const EmailCounters& emailCounters) const;

    std::filesystem::path m_file;
    Render m_render;
    bool m_present = false;
    std::optional<hidvarnok::BandCelsius> m_band;
    int m_mqttConnected = -1;
    QString m_lastProblem;
};

// The figures of a report, read at each Publish; the report must outlive the publisher.
CMetricsPublisher::EmailCounters EmailFiguresOf(const CEmailReport& report);
