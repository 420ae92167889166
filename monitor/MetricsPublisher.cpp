// See MetricsPublisher.h.
#include "MetricsPublisher.h"

#include "Acquisition.h"
#include "EmailReport.h"

CMetricsPublisher::CMetricsPublisher(CAcquisition& acquisition, std::filesystem::path file,
                                     EmailCounters emailCounters, QObject* parent)
    : CMetricsPublisher(std::move(file), {}, parent)
{
    m_render = [this, &acquisition, emailCounters = std::move(emailCounters)] {
        return AcquisitionText(acquisition, emailCounters);
    };
    connect(&acquisition, &CAcquisition::readingTaken, this, &CMetricsPublisher::Publish);
    connect(&acquisition, &CAcquisition::readingStaleChanged, this, &CMetricsPublisher::Publish);
    connect(&acquisition, &CAcquisition::devicesFound, this, [this] {
        m_present = true;
        Publish();
    });
    connect(&acquisition, &CAcquisition::deviceLost, this, [this] {
        m_present = false;
        Publish();
    });
}

CMetricsPublisher::CMetricsPublisher(std::filesystem::path file, Render render, QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_render(std::move(render))
{
}

std::string CMetricsPublisher::AcquisitionText(CAcquisition& acq, const EmailCounters& emailCounters) const
{
    hidvarnok::MetricsValues values;
    values.device = acq.CurrentDeviceName().toStdString();
    values.present = m_present;
    values.haveTemperature = m_present && !acq.m_noReading && !acq.ReadingStale();
    values.lastReadingTime = acq.LastReadingTime();
    values.temperatureCelsius = acq.m_unitCelsius ? acq.m_curTemp : hidvarnok::ConvertUnit(acq.m_curTemp, true);
    values.readings = acq.ReadingsTaken();
    values.logRowsWritten = acq.LogRowsWritten();
    values.logRowsFailed = acq.LogRowsFailed();
    if (emailCounters) {
        const EmailFigures email = emailCounters();
        values.emailAttempts = email.attempts;
        values.emailSuccesses = email.successes;
        values.emailLastSuccess = email.lastSuccess;
        values.emailLastFailure = email.lastFailure;
    }
    values.mqttConnected = m_mqttConnected;
    values.band = m_band;
    return hidvarnok::RenderMetrics(values);
}

void CMetricsPublisher::Publish()
{
    std::string error;
    const QString problemText = hidvarnok::WriteMetricsFile(m_file, m_render(), &error)
        ? QString()
        : QStringLiteral("Metrics not written: ") + QString::fromStdString(error);
    if (problemText != m_lastProblem) {
        m_lastProblem = problemText;
        emit problem(problemText);
    }
}

void CMetricsPublisher::SetMqttConnected(bool connected)
{
    m_mqttConnected = connected ? 1 : 0;
    Publish();
}

CMetricsPublisher::EmailCounters EmailFiguresOf(const CEmailReport& report)
{
    return [&report] {
        return CMetricsPublisher::EmailFigures{report.Attempts(), report.Successes(), report.LastSuccessTime(),
                                               report.LastFailureTime()};
    };
}
