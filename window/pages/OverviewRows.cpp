// SPDX-License-Identifier: GPL-3.0-or-later
// The overview's rows: see OverviewRows.h.
#include "OverviewRows.h"

#include "Config.h"
#include "ReadingLog.h"
#include "Reading.h"
#include "Thermometer.h"

#include <ctime>

namespace {

QString TimeText(qint64 when)
{
    return QString::fromStdString(hidvarnok::TimeStampText(static_cast<std::time_t>(when)));
}

}  // namespace

OverviewFacts FactsOf(const CThermometer& thermometer)
{
    using Kind = hidvarnok::AlarmEventKind;
    const hidvarnok::CAlarmTracker& alarms = thermometer.Alarms();
    OverviewFacts facts;
    facts.present = thermometer.Present();
    facts.value = thermometer.CurrentReading();
    facts.lastReading = thermometer.NoReading() ? 0 : thermometer.LastReadingTime();
    facts.band = thermometer.Band();
    facts.outside = alarms.Firing(Kind::OutsideBand);
    facts.above = alarms.Above();
    facts.outsideSince = alarms.Since(Kind::OutsideBand);
    facts.outsideTooLong = alarms.Firing(Kind::OutsideTooLong);
    for (const Kind condition : hidvarnok::kAlarmConditions)
        if (alarms.Firing(condition) && facts.acknowledgedBy.isEmpty())
            facts.acknowledgedBy = QString::fromStdString(alarms.AcknowledgedBy(condition));
    facts.silencedUntil = alarms.SilencedUntil();
    facts.minutesOutside24h = thermometer.MinutesOutside24h();
    return facts;
}

OverviewRow COverviewStates::Row(const QString& name, const OverviewFacts& facts, bool celsius)
{
    OverviewRow row;
    row.name = name;
    if (facts.value)
        row.value = QStringLiteral("%1 %2").arg(QString::fromStdString(hidvarnok::FormatFixed2(*facts.value)),
                                                QLatin1String(hidvarnok::UnitLetter(celsius)));
    row.band = facts.band.lower || facts.band.upper ? QString::fromStdString(hidvarnok::BandText(facts.band, celsius))
                                                    : tr("None");
    row.outside24h = tr("%1 min").arg(facts.minutesOutside24h);
    if (!facts.present) {
        row.state = OverviewState::Lost;
        row.stateText = tr("Lost");
    } else if (!facts.value) {
        row.state = OverviewState::NoReading;
        row.stateText = facts.lastReading == 0 ? tr("No reading yet")
                                               : tr("No reading arrives since %1").arg(TimeText(facts.lastReading));
    } else if (facts.outside) {
        row.state = OverviewState::OutsideBand;
        row.stateText = (facts.above ? tr("Above the alarm band since %1") : tr("Below the alarm band since %1"))
                            .arg(TimeText(facts.outsideSince));
    } else if (facts.outsideTooLong) {
        row.state = OverviewState::OutsideBand;
        row.stateText = tr("Too long outside the alarm band over 24 hours");
    } else {
        row.state = OverviewState::Reading;
        row.stateText = tr("Reading");
    }
    if (!facts.acknowledgedBy.isEmpty())
        row.stateText += tr(", acknowledged by %1").arg(facts.acknowledgedBy);
    if (facts.silencedUntil != 0)
        row.stateText += tr(", silenced until %1").arg(TimeText(facts.silencedUntil));
    return row;
}
