// The overview's rows: see OverviewRows.h.
#include "OverviewRows.h"

#include "Config.h"
#include "ReadingLog.h"
#include "Reading.h"
#include "Thermometer.h"

#include <ctime>

OverviewFacts FactsOf(const CThermometer& thermometer)
{
    OverviewFacts facts;
    facts.present = thermometer.Present();
    facts.value = thermometer.CurrentReading();
    facts.lastReading = thermometer.NoReading() ? 0 : thermometer.LastReadingTime();
    return facts;
}

void COverviewStates::TakeEvent(const hidvarnok::AlarmEvent& event)
{
    using Kind = hidvarnok::AlarmEventKind;
    if (event.kind == Kind::OutsideBand || event.kind == Kind::InsideBand)
        m_bands[event.id] = {event.kind == Kind::OutsideBand, event.above};
}

OverviewRow COverviewStates::Row(int id, const QString& name, const OverviewFacts& facts, bool celsius) const
{
    OverviewRow row;
    row.name = name;
    if (facts.value)
        row.value = QStringLiteral("%1 %2").arg(QString::fromStdString(hidvarnok::FormatFixed2(*facts.value)),
                                                QLatin1String(hidvarnok::UnitLetter(celsius)));
    const auto band = m_bands.find(id);
    if (!facts.present) {
        row.state = OverviewState::Lost;
        row.stateText = tr("Lost");
    } else if (!facts.value) {
        row.state = OverviewState::NoReading;
        row.stateText = facts.lastReading == 0
            ? tr("No reading yet")
            : tr("No reading arrives since %1")
                  .arg(QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(facts.lastReading))));
    } else if (band != m_bands.end() && band->second.outside) {
        row.state = OverviewState::OutsideBand;
        row.stateText = band->second.above ? tr("Above the alarm band") : tr("Below the alarm band");
    } else {
        row.state = OverviewState::Reading;
        row.stateText = tr("Reading");
    }
    return row;
}
