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
    connect(&m_acq, &CAcquisition::readingTaken, this, [this](int id, double t) { OnReading(id, t); });
    connect(&m_acq, &CAcquisition::thermometerLost, this, &CTemperatureAlerts::OnLost);
    connect(&m_acq, &CAcquisition::thermometerFound, this, &CTemperatureAlerts::OnFound);
}

CTemperatureAlerts::~CTemperatureAlerts() = default;

void CTemperatureAlerts::OnReading(int id, double t)
{
    using Crossing = hidvarnok::CBandWatch::Crossing;
    const hidvarnok::AlarmBand band = m_band();
    const Crossing crossing = m_watches[id].band.Update(t, band);
    if (crossing == Crossing::None)
        return;
    const QString body = m_acq.Thermometer(id)->NamePrefix()
        + tr("%1, band %2 to %3")
              .arg(Text(hidvarnok::FormatTemperature(t, m_acq.Settings().unitCelsius)),
                   Text(hidvarnok::FormatFixed2(band.lower)), Text(hidvarnok::FormatFixed2(band.upper)));
    if (crossing == Crossing::Left)
        m_notifier->Notify(tr("Temperature outside the alarm band"), body,
                          CDesktopNotifier::Urgency::Critical);
    else
        m_notifier->Notify(tr("Temperature back inside the alarm band"), body,
                          CDesktopNotifier::Urgency::Normal);
}

void CTemperatureAlerts::OnLost(int id)
{
    m_watches[id].lost = true;
    m_notifier->Notify(tr("Thermometer lost"),
                      tr("%1 does not answer; looking for it again.").arg(m_acq.Thermometer(id)->Name()),
                      CDesktopNotifier::Urgency::Critical);
}

void CTemperatureAlerts::OnFound(int id)
{
    Watch& watch = m_watches[id];
    if (!watch.lost)
        return;
    watch.lost = false;
    m_notifier->Notify(tr("Thermometer found"), tr("Reading %1 again.").arg(m_acq.Thermometer(id)->Name()),
                      CDesktopNotifier::Urgency::Normal);
}
