// See WebView.h.
#include "WebView.h"

#include "Acquisition.h"
#include "BandWatch.h"
#include "EmailReport.h"
#include "MetricsPublisher.h"
#include "MqttPublisher.h"

#include <algorithm>
#include <ctime>

CWebView::CWebView(const CAcquisition& acquisition, const CMetricsPublisher& metrics, const CEmailReport& report,
                   QObject* parent)
    : QObject(parent),
      m_acq(acquisition),
      m_metrics(metrics),
      m_report(report),
      m_shelf(std::make_shared<Shelf>()),
      m_pages(std::make_shared<const hidvarnok::CWebPages>(HIDVARNOK_CHART_JS))
{
    // The metrics are published on every reading, loss, detection and stale
    // value, and on the outputs' changes; a change of unit changes the
    // statistics only.
    connect(&metrics, &CMetricsPublisher::published, this, &CWebView::Schedule);
    connect(&acquisition, &CAcquisition::statisticsChanged, this, &CWebView::Schedule);
    Publish();
}

CWebView::~CWebView() = default;

void CWebView::FollowMqtt(const CMqttPublisher& mqtt)
{
    m_mqtt = mqtt.Connected() ? 1 : 0;
    connect(&mqtt, &CMqttPublisher::connectionChanged, this, [this](bool connected, const QString& text) {
        m_mqtt = connected ? 1 : 0;
        m_mqttText = connected ? QString() : text;
        Schedule();
    });
    Schedule();
}

void CWebView::Schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &CWebView::Publish, Qt::QueuedConnection);
}

void CWebView::Publish()
{
    m_scheduled = false;
    auto snapshot = std::make_shared<hidvarnok::WebSnapshot>();
    const CycleSettings& settings = m_acq.Settings();
    snapshot->celsius = settings.unitCelsius;
    snapshot->readInterval = std::max(1, settings.readInterval);
    const EmailSettings email = m_report.GetSettings();
    const hidvarnok::AlarmBand band{email.lower, email.upper};
    using State = hidvarnok::WebThermometer::State;
    for (const auto& t : m_acq.Thermometers()) {
        hidvarnok::WebThermometer shown;
        shown.name = t->Name().toStdString();
        shown.location = t->Location();
        shown.value = t->CurrentReading();
        shown.state = !t->Present() ? State::Lost
            : !shown.value          ? State::NoReading
            : hidvarnok::OutsideBand(*shown.value, band) ? State::OutsideBand
                                                          : State::Reading;
        if (!t->NoReading())
            shown.statistics = t->Statistics();
        shown.lastReadingTime = t->LastReadingTime();
        shown.history = t->History().Share();
        snapshot->thermometers.push_back(std::move(shown));
    }
    snapshot->metrics = m_metrics.Text();
    snapshot->email = m_report.LastOutcome();
    snapshot->mqtt = m_mqtt;
    snapshot->mqttText = m_mqttText.toStdString();
    // The old snapshot goes outside the lock, where the last reader lets it go.
    m_shelf->Put(std::move(snapshot));
}

std::shared_ptr<const hidvarnok::WebSnapshot> CWebView::Snapshot() const
{
    return m_shelf->Get();
}

hidvarnok::WebContent CWebView::Content() const
{
    return [shelf = m_shelf, pages = m_pages](const std::string& path, const hidvarnok::WebQuery& query) {
        return pages->Answer(*shelf->Get(), path, query, static_cast<std::int64_t>(std::time(nullptr)));
    };
}
