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
    case Kind::Lost:
        m_notifier->Notify(tr("Thermometer lost"), tr("%1 does not answer; looking for it again.").arg(name),
                           CDesktopNotifier::Urgency::Critical);
        break;
    case Kind::Found:
        m_notifier->Notify(tr("Thermometer found"), tr("Reading %1 again.").arg(name),
                           CDesktopNotifier::Urgency::Normal);
        break;
    default:
        break;
    }
}

void CTemperatureAlerts::OnBand(const hidvarnok::AlarmEvent& event)
{
    const bool celsius = event.unitCelsius;
    const auto shown = [celsius](double value) { return hidvarnok::DisplayValue(value, celsius); };
    const CThermometer* t = m_acq.Thermometer(event.id);
    const QString body = (t ? t->NamePrefix() : QString())
        + tr("%1, band %2 to %3")
              .arg(Text(hidvarnok::FormatTemperature(shown(event.celsius.value_or(0.0)), celsius)),
                   Text(hidvarnok::FormatFixed2(shown(event.band.lower))),
                   Text(hidvarnok::FormatFixed2(shown(event.band.upper))));
    if (event.kind == hidvarnok::AlarmEventKind::OutsideBand)
        m_notifier->Notify(tr("Temperature outside the alarm band"), body, CDesktopNotifier::Urgency::Critical);
    else
        m_notifier->Notify(tr("Temperature back inside the alarm band"), body, CDesktopNotifier::Urgency::Normal);
}
