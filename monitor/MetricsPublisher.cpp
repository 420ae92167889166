// See MetricsPublisher.h.
#include "MetricsPublisher.h"

#include "Acquisition.h"
#include "EmailReport.h"
#include "Metrics.h"

CMetricsPublisher::CMetricsPublisher(CAcquisition& acquisition, std::filesystem::path file,
                                     EmailCounters emailCounters, QObject* parent)
    : QObject(parent), m_acq(acquisition), m_file(std::move(file)), m_emailCounters(std::move(emailCounters))
{
    connect(&m_acq, &CAcquisition::readingTaken, this, &CMetricsPublisher::Publish);
    connect(&m_acq, &CAcquisition::devicesFound, this, [this] {
        m_present = true;
        Publish();
    });
    connect(&m_acq, &CAcquisition::deviceLost, this, [this] {
        m_present = false;
        Publish();
    });
}

void CMetricsPublisher::Publish()
{
    hidvarnok::MetricsValues values;
    values.device = m_acq.CurrentDeviceName().toStdString();
    values.present = m_present;
    values.haveTemperature = m_present && !m_acq.m_noReading;
    values.temperatureCelsius =
        m_acq.m_unitCelsius ? m_acq.m_curTemp : hidvarnok::ConvertUnit(m_acq.m_curTemp, true);
    values.readings = m_acq.ReadingsTaken();
    values.logRowsWritten = m_acq.LogRowsWritten();
    values.logRowsFailed = m_acq.LogRowsFailed();
    if (m_emailCounters) {
        const EmailFigures email = m_emailCounters();
        values.emailAttempts = email.attempts;
        values.emailSuccesses = email.successes;
        values.emailLastSuccess = email.lastSuccess;
        values.emailLastFailure = email.lastFailure;
    }

    std::string error;
    const QString problemText = hidvarnok::WriteMetricsFile(m_file, values, &error)
        ? QString()
        : QStringLiteral("Metrics not written: ") + QString::fromStdString(error);
    if (problemText != m_lastProblem) {
        m_lastProblem = problemText;
        emit problem(problemText);
    }
}

CMetricsPublisher::EmailCounters EmailFiguresOf(const CEmailReport& report)
{
    return [&report] {
        return CMetricsPublisher::EmailFigures{report.Attempts(), report.Successes(), report.LastSuccessTime(),
                                               report.LastFailureTime()};
    };
}
