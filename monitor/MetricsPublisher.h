// Keeps the metrics file of an acquisition cycle up to date: replaced after
// every reading and whenever a thermometer is lost or found.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <utility>

class CAcquisition;

class CMetricsPublisher : public QObject
{
    Q_OBJECT
public:
    // emailCounters gives the e-mail attempts and successes so far.
    using EmailCounters = std::function<std::pair<long long, long long>()>;

    CMetricsPublisher(CAcquisition& acquisition, std::filesystem::path file, EmailCounters emailCounters,
                      QObject* parent = nullptr);

    void Publish();
    // Shows the MQTT broker connection from now on.
    void SetMqttConnected(bool connected);

signals:
    // A write failed, or succeeded again after failing (empty text).
    void problem(const QString& text);

private:
    CAcquisition& m_acq;
    std::filesystem::path m_file;
    EmailCounters m_emailCounters;
    bool m_present = false;
    int m_mqttConnected = -1;
    QString m_lastProblem;
};
