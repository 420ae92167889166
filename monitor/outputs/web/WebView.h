// The web view of the engine: on the engine's thread it builds a snapshot of
// every thermometer the engine follows (name, place, value, state,
// statistics, its history shared, not copied), the metrics text, the last
// e-mail outcome and the MQTT connection, whenever one of them changes, and
// publishes it whole. The web server's threads answer from the snapshot
// published last and never touch the engine.
#pragma once

#include "WebPages.h"
#include "WebServer.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class CAcquisition;
class CEmailReport;
class CMetricsPublisher;
class CMqttPublisher;

class CWebView : public QObject
{
    Q_OBJECT
public:
    // The metrics and the report must outlive the view.
    CWebView(const CAcquisition& acquisition, const CMetricsPublisher& metrics, const CEmailReport& report,
             QObject* parent = nullptr);
    ~CWebView() override;

    // Shows the broker connection from now on.
    void FollowMqtt(const CMqttPublisher& mqtt);

    // What the server serves; it may outlive the view.
    hidvarnok::WebContent Content() const;
    std::shared_ptr<const hidvarnok::WebSnapshot> Snapshot() const;

    // Builds and publishes a snapshot now.
    void Publish();

private:
    // Publishes once the events queued now are handled: the many changes of
    // one reading make one snapshot.
    void Schedule();

    // The snapshot published last, shared with the server's threads.
    class Shelf
    {
    public:
        std::shared_ptr<const hidvarnok::WebSnapshot> Get() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_snapshot;
        }
        void Put(std::shared_ptr<const hidvarnok::WebSnapshot> snapshot)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_snapshot.swap(snapshot);
        }

    private:
        mutable std::mutex m_mutex;
        std::shared_ptr<const hidvarnok::WebSnapshot> m_snapshot;
    };

    const CAcquisition& m_acq;
    const CMetricsPublisher& m_metrics;
    const CEmailReport& m_report;
    int m_mqtt = -1;
    QString m_mqttText;
    bool m_scheduled = false;
    std::shared_ptr<Shelf> m_shelf;
    std::shared_ptr<const hidvarnok::CWebPages> m_pages;
};
