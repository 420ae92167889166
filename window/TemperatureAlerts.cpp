// What is announced when, and in which words; see TemperatureAlerts.h.
#include "TemperatureAlerts.h"

#include "Acquisition.h"
#include "Config.h"
#include "DesktopNotifier.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

CTemperatureAlerts::CTemperatureAlerts(CAcquisition& acquisition, std::function<hidvarnok::AlarmBand()> band,
                                       std::unique_ptr<CDesktopNotifier> notifier, QObject* parent)
    : QObject(parent), m_acq(acquisition), m_band(std::move(band)), m_notifier(std::move(notifier))
{
    connect(&m_acq, &CAcquisition::readingTaken, this, [this](double t) { OnReading(t); });
    connect(&m_acq, &CAcquisition::deviceLost, this, &CTemperatureAlerts::OnLost);
    connect(&m_acq, &CAcquisition::devicesFound, this, &CTemperatureAlerts::OnFound);
}

CTemperatureAlerts::~CTemperatureAlerts() = default;

void CTemperatureAlerts::OnReading(double t)
{
    using Crossing = hidvarnok::CBandWatch::Crossing;
    const hidvarnok::AlarmBand band = m_band();
    const Crossing crossing = m_watch.Update(t, band);
    if (crossing == Crossing::None)
        return;
    const QString body = Text(hidvarnok::FormatTemperature(t, m_acq.m_unitCelsius)) + QStringLiteral(", band ")
        + Text(hidvarnok::FormatFixed2(band.lower)) + QStringLiteral(" to ") + Text(hidvarnok::FormatFixed2(band.upper));
    if (crossing == Crossing::Left)
        m_notifier->Notify(QStringLiteral("Temperature outside the alarm band"), body,
                          CDesktopNotifier::Urgency::Critical);
    else
        m_notifier->Notify(QStringLiteral("Temperature back inside the alarm band"), body,
                          CDesktopNotifier::Urgency::Normal);
}

void CTemperatureAlerts::OnLost()
{
    m_lost = true;
    m_notifier->Notify(QStringLiteral("Thermometer lost"),
                      m_acq.CurrentDeviceName() + QStringLiteral(" does not answer; looking for it again."),
                      CDesktopNotifier::Urgency::Critical);
}

void CTemperatureAlerts::OnFound()
{
    if (!m_lost)
        return;
    m_lost = false;
    m_notifier->Notify(QStringLiteral("Thermometer found"),
                      QStringLiteral("Reading ") + m_acq.CurrentDeviceName() + QStringLiteral(" again."),
                      CDesktopNotifier::Urgency::Normal);
}
