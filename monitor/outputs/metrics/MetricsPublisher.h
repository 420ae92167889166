// Keeps the metrics of every thermometer the engine follows up to date:
// rendered after every reading, whenever a thermometer is lost or found, when
// its last reading becomes stale, and when an output's figures change; then
// written to the metrics file, when there is one, and offered to the web
// view's /metrics.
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

    // Publishes on the engine's signals; an empty file: no file is written.
    CMetricsPublisher(const CAcquisition& acquisition, std::filesystem::path file, EmailCounters emailCounters,
                      QObject* parent = nullptr);

    // The alarm band to export beside each thermometer.
    void SetBand(std::optional<hidvarnok::BandCelsius> band) { m_band = band; }

    void Publish();
    // Shows the MQTT broker connection from now on.
    void SetMqttConnected(bool connected);
    // The metrics as they are now, in the Prometheus text format.
    std::string Text() const;

signals:
    // A write failed, or succeeded again after failing (empty text).
    void problem(const QString& text);
    // The metrics changed (and the file, if any, was written).
    void published();

private:
    const CAcquisition& m_acq;
    std::filesystem::path m_file;
    EmailCounters m_emailCounters;
    std::optional<hidvarnok::BandCelsius> m_band;
    int m_mqttConnected = -1;
    QString m_lastProblem;
};

// The figures of a report, read at each Publish; the report must outlive the publisher.
CMetricsPublisher::EmailCounters EmailFiguresOf(const CEmailReport& report);
