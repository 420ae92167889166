// See MqttOutput.h.
#include "MqttOutput.h"

#include "Metrics.h"
#include "MqttPublisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace hidvarnok {
namespace {

class CMqttOutput : public COutput
{
public:
    explicit CMqttOutput(MqttSettings settings) : m_publisher(std::make_unique<CMqttPublisher>(std::move(settings)))
    {
        connect(m_publisher.get(), &CMqttPublisher::connectionChanged, this,
                [this](bool connected, const QString& text) {
                    m_connected = connected;
                    m_text = text.toStdString();
                    emit statusChanged();
                });
        m_publisher->Start();
    }

    void TakeReading(const Reading& reading) override
    {
        if (m_publisher)
            m_publisher->Publish(reading.name, DisplayValue(reading.celsius, reading.unitCelsius), reading.unitCelsius);
    }

    void TakeEvent(const AlarmEvent& event) override
    {
        if (!m_publisher)
            return;
        m_alarms.Take(event);
        if (event.kind == AlarmEventKind::Lost || event.kind == AlarmEventKind::NoReading)
            m_publisher->SetAvailable(event.name, false);  // a reading makes it available again
        const CAlarmStates::State* alarm = m_alarms.Find(event.id);
        m_publisher->SetProblem(event.name, alarm && !alarm->firing.empty());
    }

    OutputStatus Status() const override
    {
        OutputStatus status;
        status.line = m_connected ? std::string() : m_text;
        status.state = m_text;
        const QJsonObject json{{"state", m_connected ? "connected" : "disconnected"},
                               {"text", QString::fromStdString(m_connected ? std::string() : m_text)}};
        status.json = QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
        status.metrics = "# HELP hidvarnok_mqtt_connected Whether the MQTT broker connection is up (1) or not (0).\n"
                         "# TYPE hidvarnok_mqtt_connected gauge\n"
                         "hidvarnok_mqtt_connected "
            + std::string(m_connected ? "1" : "0") + "\n";
        return status;
    }

    // The publisher says "offline" and ends the connection in its own time,
    // which is short (a couple of seconds at most).
    std::vector<std::string> Stop(Deadline) override
    {
        m_publisher.reset();
        return {};
    }

private:
    std::unique_ptr<CMqttPublisher> m_publisher;
    CAlarmStates m_alarms;
    bool m_connected = false;
    std::string m_text;
};

}  // namespace

std::unique_ptr<COutput> StartMqtt(const OutputContext& context, std::string& error)
{
    MqttSettings settings;
    if (!ReadMqttSettings(context.ini, QSysInfo::machineHostName().toStdString(), settings, error)
        || settings.host.empty())
        return nullptr;
    return std::make_unique<CMqttOutput>(std::move(settings));
}

}  // namespace hidvarnok
