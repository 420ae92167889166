// SPDX-License-Identifier: GPL-3.0-or-later
// What is announced when, and in which words; see TemperatureAlerts.h.
#include "TemperatureAlerts.h"

#include "Acquisition.h"
#include "Config.h"
#include "DesktopNotifier.h"
#include "ReadingLog.h"

#include <ctime>

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

CTemperatureAlerts::CTemperatureAlerts(const CAcquisition& acquisition, std::unique_ptr<CDesktopNotifier> notifier,
                                       QObject* parent)
    : COutput(parent), m_acq(acquisition), m_notifier(std::move(notifier))
{
}

CTemperatureAlerts::~CTemperatureAlerts() = default;

void CTemperatureAlerts::TakeEvent(const hidvarnok::AlarmEvent& event)
{
    using Kind = hidvarnok::AlarmEventKind;
    const QString name = Text(event.name);
    switch (event.kind) {
    case Kind::OutsideBand:
    case Kind::InsideBand:
        OnBand(event);
        break;
    case Kind::Reminder:
        m_notifier->Notify(tr("Alarm still firing"),
                           tr("%1 since %2, not acknowledged")
                               .arg(name, Text(hidvarnok::DurationText(event.when - event.since))),
                           CDesktopNotifier::Urgency::Critical);
        break;
    case Kind::OutsideTooLong:
        m_notifier->Notify(tr("Too long outside the alarm band"),
                           tr("%1: %2 minutes outside over the last 24 hours").arg(name).arg(event.minutesOutside24h),
                           CDesktopNotifier::Urgency::Critical);
        break;
    case Kind::Lost:
        m_notifier->Notify(tr("Thermometer lost"), tr("%1 does not answer; looking for it again.").arg(name),
                           CDesktopNotifier::Urgency::Critical);
        break;
    case Kind::Found:
        m_notifier->Notify(tr("Thermometer found"), tr("Reading %1 again.").arg(name),
                           CDesktopNotifier::Urgency::Normal);
        break;
    case Kind::Acknowledged:
        m_notifier->Notify(tr("Alarm acknowledged"), tr("%1: acknowledged by %2").arg(name, By(event)),
                           CDesktopNotifier::Urgency::Low);
        break;
    case Kind::Silenced:
        if (event.until > 0)
            m_notifier->Notify(tr("Alarms silenced"),
                               tr("%1: silent until %2, silenced by %3")
                                   .arg(name, Text(hidvarnok::TimeStampText(static_cast<std::time_t>(event.until))),
                                        By(event)),
                               CDesktopNotifier::Urgency::Low);
        else
            m_notifier->Notify(tr("Alarms no longer silenced"), tr("%1: alarms sound again").arg(name),
                               CDesktopNotifier::Urgency::Low);
        break;
    default:
        break;
    }
}

QString CTemperatureAlerts::By(const hidvarnok::AlarmEvent& event)
{
    return event.by.empty() ? tr("someone") : Text(event.by);
}

void CTemperatureAlerts::OnBand(const hidvarnok::AlarmEvent& event)
{
    const bool celsius = event.unitCelsius;
    const auto shown = [celsius](double value) { return hidvarnok::DisplayValue(value, celsius); };
    const CThermometer* t = m_acq.Thermometer(event.id);
    const QString body = (t ? t->NamePrefix() : QString())
        + tr("%1, band %2")
              .arg(Text(hidvarnok::FormatTemperature(shown(event.celsius.value_or(0.0)), celsius)),
                   Text(hidvarnok::BandText(event.band, celsius)));
    if (event.kind == hidvarnok::AlarmEventKind::OutsideBand) {
        m_notifier->Notify(tr("Temperature outside the alarm band"), body, CDesktopNotifier::Urgency::Critical);
        return;
    }
    // How long and how far it was out.
    const QString excursion = tr("; outside for %1, peak %2")
                                  .arg(Text(hidvarnok::DurationText(event.ended - event.since)),
                                       Text(hidvarnok::FormatFixed2(shown(event.peakCelsius.value_or(0.0))) + " "
                                            + hidvarnok::UnitLetter(celsius)));
    m_notifier->Notify(tr("Temperature back inside the alarm band"), body + excursion, CDesktopNotifier::Urgency::Normal);
}
