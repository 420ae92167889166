// See MetricsPublisher.h.
#include "MetricsPublisher.h"

#include "Acquisition.h"
#include "EmailReport.h"

#include <algorithm>

CMetricsPublisher::CMetricsPublisher(const CAcquisition& acquisition, std::filesystem::path file,
                                     EmailCounters emailCounters, QObject* parent)
    : QObject(parent), m_acq(acquisition), m_file(std::move(file)), m_emailCounters(std::move(emailCounters))
{
    connect(&acquisition, &CAcquisition::readingTaken, this, &CMetricsPublisher::Publish);
    connect(&acquisition, &CAcquisition::readingStaleChanged, this, &CMetricsPublisher::Publish);
    connect(&acquisition, &CAcquisition::thermometerFound, this, &CMetricsPublisher::Publish);
    connect(&acquisition, &CAcquisition::thermometerLost, this, &CMetricsPublisher::Publish);
}

std::string CMetricsPublisher::Text() const
{
    hidvarnok::MetricsValues values;
    std::vector<const CThermometer*> bySlot;
    for (const auto& t : m_acq.Thermometers())
        bySlot.push_back(t.get());
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [](const CThermometer* a, const CThermometer* b) { return a->Slot() < b->Slot(); });
    const bool celsius = m_acq.Settings().unitCelsius;
    for (const CThermometer* t : bySlot) {
        hidvarnok::ThermometerMetrics m;
        m.device = t->SlotName().toStdString();
        m.thermometer = t->LastingName().toStdString();
        m.present = t->Present();
        const std::optional<double> reading = t->CurrentReading();
        m.haveTemperature = reading.has_value();
        m.temperatureCelsius = reading ? (celsius ? *reading : hidvarnok::ConvertUnit(*reading, true)) : 0.0;
        m.lastReadingTime = t->LastReadingTime();
        m.readings = t->ReadingsTaken();
        m.logRowsWritten = t->LogRowsWritten();
        m.logRowsFailed = t->LogRowsFailed();
        values.thermometers.push_back(std::move(m));
    }
    values.emailLabelled = !m_acq.FollowsAll();
    if (m_emailCounters) {
        const EmailFigures email = m_emailCounters();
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
    if (m_file.empty()) {
        emit published();
        return;
    }
    std::string error;
    const QString problemText = hidvarnok::WriteMetricsFile(m_file, Text(), &error)
        ? QString()
        : QStringLiteral("Metrics not written: ") + QString::fromStdString(error);
    if (problemText != m_lastProblem) {
        m_lastProblem = problemText;
        emit problem(problemText);
    }
    emit published();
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
