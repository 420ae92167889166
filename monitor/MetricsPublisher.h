// Keeps the metrics file of an acquisition cycle up to date: replaced after
// every reading and whenever a thermometer is lost or found.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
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

    CMetricsPublisher(CAcquisition& acquisition, std::filesystem::path file, EmailCounters emailCounters,
                      QObject* parent = nullptr);

    void Publish();

signals:
    // A write failed, or succeeded again after failing (empty text).
    void problem(const QString& text);

private:
    CAcquisition& m_acq;
    std::filesystem::path m_file;
    EmailCounters m_emailCounters;
    bool m_present = false;
    QString m_lastProblem;
};

// The figures of a report, read at each Publish; the report must outlive the publisher.
CMetricsPublisher::EmailCounters EmailFiguresOf(const CEmailReport& report);
