// SPDX-License-Identifier: GPL-3.0-or-later
// See MqttOutput.h.
#include "MqttOutput.h"

#include "MqttPublisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <map>
#include <set>

namespace hidvarnok {
namespace {

// Which firing conditions of each thermometer hold, as its events tell
// them: from the firing event to its resolution (an acknowledgement leaves
// it firing).
class CFiringConditions
{
public:
    // Whether any fires after the event.
    bool Take(const AlarmEvent& event)
    {
        std::set<AlarmEventKind>& firing = m_firing[event.id];
        switch (event.kind) {
        case AlarmEventKind::OutsideBand:
        case AlarmEventKind::Lost:
        case AlarmEventKind::NoReading:
        case AlarmEventKind::OutsideTooLong:
            firing.insert(event.kind);
            break;
        case AlarmEventKind::InsideBand:
        case AlarmEventKind::Found:
        case AlarmEventKind::ReadingAgain:
        case AlarmEventKind::InsideLongEnough:
            firing.erase(event.condition);
            if (event.kind == AlarmEventKind::Found)
                firing.erase(AlarmEventKind::NoReading);  // a loss ends a spell without readings
            break;
        case AlarmEventKind::Reminder:
        case AlarmEventKind::Acknowledged:
        case AlarmEventKind::Silenced:
            break;
        }
        return !firing.empty();
    }

private:
    std::map<int, std::set<AlarmEventKind>> m_firing;
};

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
        const bool firing = m_firing.Take(event);
        if (event.kind == AlarmEventKind::Lost || event.kind == AlarmEventKind::NoReading)
            m_publisher->SetAvailable(event.name, false);  // a reading makes it available again
        m_publisher->SetProblem(event.name, firing);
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
    CFiringConditions m_firing;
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
