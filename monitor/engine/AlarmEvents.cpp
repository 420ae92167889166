// SPDX-License-Identifier: GPL-3.0-or-later
// See AlarmEvents.h.
#include "AlarmEvents.h"

#include "Config.h"

#include <algorithm>

namespace hidvarnok {

bool OutsideBand(double celsius, const BandCelsius& band)
{
    return (band.upper && celsius > *band.upper) || (band.lower && celsius < *band.lower);
}

BandCelsius Narrowed(const BandCelsius& band, double margin)
{
    BandCelsius narrowed = band;
    if (narrowed.upper)
        *narrowed.upper -= margin;
    if (narrowed.lower)
        *narrowed.lower += margin;
    return narrowed;
}

std::string BandText(const BandCelsius& band, bool unitCelsius)
{
    const std::string unit = std::string(" ") + UnitLetter(unitCelsius);
    auto shown = [unitCelsius](double celsius) { return FormatFixed2(DisplayValue(celsius, unitCelsius)); };
    if (band.lower && band.upper)
        return shown(*band.lower) + " to " + shown(*band.upper) + unit;
    if (band.upper)
        return "up to " + shown(*band.upper) + unit;
    if (band.lower)
        return "from " + shown(*band.lower) + unit;
    return "none";
}

std::string DurationText(std::int64_t seconds)
{
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::int64_t rest = minutes % 60;
    return std::to_string(minutes / 60) + " h " + (rest < 10 ? "0" : "") + std::to_string(rest) + " min";
}

const char* AlarmEventName(AlarmEventKind kind)
{
    switch (kind) {
    case AlarmEventKind::OutsideBand:
        return "outside_band";
    case AlarmEventKind::InsideBand:
        return "inside_band";
    case AlarmEventKind::Lost:
        return "lost";
    case AlarmEventKind::Found:
        return "found";
    case AlarmEventKind::NoReading:
        return "no_reading";
    case AlarmEventKind::ReadingAgain:
        return "reading_again";
    case AlarmEventKind::Reminder:
        return "reminder";
    case AlarmEventKind::Acknowledged:
        return "acknowledged";
    case AlarmEventKind::Silenced:
        return "silenced";
    case AlarmEventKind::OutsideTooLong:
        return "outside_too_long";
    case AlarmEventKind::InsideLongEnough:
        return "inside_long_enough";
    }
    return "";
}

AlarmEventKind ResolutionOf(AlarmEventKind condition)
{
    switch (condition) {
    case AlarmEventKind::OutsideBand:
        return AlarmEventKind::InsideBand;
    case AlarmEventKind::Lost:
        return AlarmEventKind::Found;
    case AlarmEventKind::NoReading:
        return AlarmEventKind::ReadingAgain;
    case AlarmEventKind::OutsideTooLong:
        return AlarmEventKind::InsideLongEnough;
    default:
        return condition;
    }
}

bool Fires(AlarmEventKind kind)
{
    return std::find(kAlarmConditions.begin(), kAlarmConditions.end(), kind) != kAlarmConditions.end();
}

bool Resolves(AlarmEventKind kind)
{
    return std::any_of(kAlarmConditions.begin(), kAlarmConditions.end(),
                       [kind](AlarmEventKind condition) { return ResolutionOf(condition) == kind; });
}

CAlarmTracker::Lifecycle& CAlarmTracker::Of(AlarmEventKind condition)
{
    const auto at = std::find(kAlarmConditions.begin(), kAlarmConditions.end(), condition);
    return m_lifecycles[static_cast<size_t>(at - kAlarmConditions.begin()) % m_lifecycles.size()];
}

const CAlarmTracker::Lifecycle& CAlarmTracker::Of(AlarmEventKind condition) const
{
    return const_cast<CAlarmTracker*>(this)->Of(condition);
}

bool CAlarmTracker::Firing(AlarmEventKind condition) const
{
    const AlarmPhase phase = Of(condition).phase;
    return phase == AlarmPhase::Firing || phase == AlarmPhase::Recovering;
}

bool CAlarmTracker::AnyFiring() const
{
    return std::any_of(kAlarmConditions.begin(), kAlarmConditions.end(),
                       [this](AlarmEventKind condition) { return Firing(condition); });
}

AlarmEvent CAlarmTracker::Event(AlarmEventKind kind, AlarmEventKind condition, std::int64_t now) const
{
    const Lifecycle& life = Of(condition);
    AlarmEvent event;
    event.kind = kind;
    event.condition = condition;
    event.when = now;
    event.since = life.since;
    event.above = life.above;
    event.peakCelsius = life.peak;
    event.band = m_band;
    event.minutesOutside24h = MinutesOutside24h(now);
    if (condition == AlarmEventKind::OutsideBand)
        event.celsius = m_lastCelsius;
    return event;
}

void CAlarmTracker::Fire(AlarmEventKind condition, std::int64_t now, std::vector<AlarmEvent>& events)
{
    Lifecycle& life = Of(condition);
    life.phase = AlarmPhase::Firing;
    life.told = !Silenced(now);
    life.lastNotice = now;
    if (!life.told)
        return;
    events.push_back(Event(condition, condition, now));
    if (!life.carriedAcknowledgement.empty()) {
        life.acknowledgedBy = std::exchange(life.carriedAcknowledgement, {});
        AlarmEvent acknowledged = Event(AlarmEventKind::Acknowledged, condition, now);
        acknowledged.by = life.acknowledgedBy;
        events.push_back(std::move(acknowledged));
    }
}

void CAlarmTracker::Resolve(AlarmEventKind condition, std::int64_t now, std::int64_t ended,
                            std::vector<AlarmEvent>& events)
{
    Lifecycle& life = Of(condition);
    if (life.told) {
        AlarmEvent event = Event(ResolutionOf(condition), condition, now);
        event.ended = ended;
        event.by = life.acknowledgedBy;
        events.push_back(std::move(event));
    }
    life = Lifecycle();
}

void CAlarmTracker::Drive(AlarmEventKind condition, bool holds, bool endsIt, std::int64_t now, int hold,
                          bool resolveAtOnce, std::vector<AlarmEvent>& events)
{
    Lifecycle& life = Of(condition);
    switch (life.phase) {
    case AlarmPhase::Inside:
        if (!holds) {
            if (endsIt)
                life.carriedAcknowledgement.clear();
            return;
        }
        life.phase = AlarmPhase::Pending;
        life.since = now;
        [[fallthrough]];
    case AlarmPhase::Pending:
        if (endsIt) {
            life.phase = AlarmPhase::Inside;
            return;
        }
        if (holds && now - life.since >= hold)
            Fire(condition, now, events);
        return;
    case AlarmPhase::Firing:
        if (!endsIt)
            return;
        if (resolveAtOnce || hold <= 0) {
            Resolve(condition, now, now, events);
            return;
        }
        life.phase = AlarmPhase::Recovering;
        life.recoveringSince = now;
        return;
    case AlarmPhase::Recovering:
        if (!endsIt)
            life.phase = AlarmPhase::Firing;
        else if (now - life.recoveringSince >= hold)
            Resolve(condition, now, life.recoveringSince, events);
        return;
    }
}

void CAlarmTracker::Remind(const AlarmRule& rule, std::int64_t now, std::vector<AlarmEvent>& events)
{
    if (rule.reminderMinutes <= 0 || Silenced(now))
        return;
    const std::int64_t every = std::int64_t{rule.reminderMinutes} * 60;
    for (const AlarmEventKind condition : kAlarmConditions) {
        Lifecycle& life = Of(condition);
        if (!Firing(condition) || !life.told || !life.acknowledgedBy.empty() || now - life.lastNotice < every)
            continue;
        life.lastNotice = now;
        events.push_back(Event(AlarmEventKind::Reminder, condition, now));
    }
}

void CAlarmTracker::AddOutside(const AlarmRule& rule, std::int64_t now, bool outside)
{
    const bool counts = m_lastOutside && now > m_lastReadingAt
        && now - m_lastReadingAt <= rule.longestGapSeconds;
    if (counts) {
        m_outsideCounted += now - m_lastReadingAt;
        if (!m_outside.empty() && m_outside.back().to == m_lastReadingAt)
            m_outside.back().to = now;
        else
            m_outside.push_back({m_lastReadingAt, now});
    }
    m_lastReadingAt = now;
    m_lastOutside = outside;
}

std::int64_t CAlarmTracker::SecondsOutside24h(std::int64_t now) const
{
    const std::int64_t from = now - 24 * 3600;
    std::int64_t seconds = 0;
    for (const OutsideSpell& spell : m_outside)
        seconds += std::max<std::int64_t>(0, std::min(spell.to, now) - std::max(spell.from, from));
    return seconds;
}

void CAlarmTracker::DriveTooLong(const AlarmRule& rule, std::int64_t now, std::vector<AlarmEvent>& events)
{
    while (!m_outside.empty() && m_outside.front().to <= now - 24 * 3600)
        m_outside.pop_front();
    const bool holds = rule.outsideMinutesLimit > 0 && MinutesOutside24h(now) >= rule.outsideMinutesLimit;
    Drive(AlarmEventKind::OutsideTooLong, holds, !holds, now, 0, true, events);
}

std::vector<AlarmEvent> CAlarmTracker::TakeReading(const AlarmRule& rule, std::int64_t now, double celsius)
{
    std::vector<AlarmEvent> events;
    m_lastCelsius = celsius;
    m_band = rule.band;
    if (m_stale) {
        m_stale = false;
        Drive(AlarmEventKind::NoReading, false, true, now, rule.noReadingHoldSeconds, true, events);
    }
    const bool outside = OutsideBand(celsius, rule.band);
    const bool insideEnough = !OutsideBand(celsius, Narrowed(rule.band, rule.hysteresis));
    Lifecycle& band = Of(AlarmEventKind::OutsideBand);
    if (outside) {
        if (band.phase == AlarmPhase::Inside)
            band.above = rule.band.upper && celsius > *rule.band.upper;
        if (!band.peak || (band.above ? celsius > *band.peak : celsius < *band.peak))
            band.peak = celsius;
    }
    Drive(AlarmEventKind::OutsideBand, outside, insideEnough, now, rule.holdSeconds, false, events);
    AddOutside(rule, now, outside);
    DriveTooLong(rule, now, events);
    Remind(rule, now, events);
    return events;
}

std::vector<AlarmEvent> CAlarmTracker::NoReadingArrives(const AlarmRule& rule, std::int64_t now)
{
    std::vector<AlarmEvent> events;
    m_stale = true;
    Drive(AlarmEventKind::NoReading, true, false, now, rule.noReadingHoldSeconds, true, events);
    return events;
}

std::vector<AlarmEvent> CAlarmTracker::Lose(const AlarmRule& rule, std::int64_t now)
{
    std::vector<AlarmEvent> events;
    m_lost = true;
    // The loss takes over from a stale spell: no reading came, and none will.
    m_stale = false;
    Of(AlarmEventKind::NoReading) = Lifecycle();
    Drive(AlarmEventKind::Lost, true, false, now, rule.lostHoldSeconds, true, events);
    return events;
}

std::vector<AlarmEvent> CAlarmTracker::Find(const AlarmRule& rule, std::int64_t now)
{
    std::vector<AlarmEvent> events;
    m_lost = false;
    m_stale = false;
    Drive(AlarmEventKind::Lost, false, true, now, rule.lostHoldSeconds, true, events);
    return events;
}

std::vector<AlarmEvent> CAlarmTracker::Tick(const AlarmRule& rule, std::int64_t now)
{
    std::vector<AlarmEvent> events;
    if (m_silencedUntil != 0 && now >= m_silencedUntil)
        EndSilence(now, events);
    Drive(AlarmEventKind::Lost, m_lost, !m_lost, now, rule.lostHoldSeconds, true, events);
    if (m_stale)
        Drive(AlarmEventKind::NoReading, true, false, now, rule.noReadingHoldSeconds, true, events);
    DriveTooLong(rule, now, events);
    Remind(rule, now, events);
    return events;
}

std::vector<AlarmEvent> CAlarmTracker::Acknowledge(std::int64_t now, const std::string& by)
{
    std::vector<AlarmEvent> events;
    for (const AlarmEventKind condition : kAlarmConditions) {
        Lifecycle& life = Of(condition);
        if (!Firing(condition) || !life.acknowledgedBy.empty())
            continue;
        life.acknowledgedBy = by;
        AlarmEvent event = Event(AlarmEventKind::Acknowledged, condition, now);
        event.by = by;
        events.push_back(std::move(event));
    }
    return events;
}

void CAlarmTracker::EndSilence(std::int64_t now, std::vector<AlarmEvent>& events)
{
    AlarmEvent ended = Event(AlarmEventKind::Silenced, AlarmEventKind::Silenced, now);
    ended.by = m_silencedBy;
    events.push_back(std::move(ended));
    m_silencedUntil = 0;
    m_silencedBy.clear();
    for (const AlarmEventKind condition : kAlarmConditions) {
        Lifecycle& life = Of(condition);
        if (Firing(condition) && !life.told) {
            const AlarmPhase phase = life.phase;
            Fire(condition, now, events);
            life.phase = phase;
        }
    }
}

std::vector<AlarmEvent> CAlarmTracker::Silence(const AlarmRule& rule, std::int64_t now, std::int64_t until,
                                               const std::string& by)
{
    std::vector<AlarmEvent> events;
    if (until > now) {
        m_silencedUntil = until;
        m_silencedBy = by;
        AlarmEvent event = Event(AlarmEventKind::Silenced, AlarmEventKind::Silenced, now);
        event.until = until;
        event.by = by;
        events.push_back(std::move(event));
    } else if (m_silencedUntil != 0) {
        m_silencedBy = by;
        EndSilence(now, events);
    }
    Remind(rule, now, events);
    return events;
}

void CAlarmTracker::CarryAcknowledgement(AlarmEventKind condition, const std::string& by)
{
    if (Fires(condition))
        Of(condition).carriedAcknowledgement = by;
}

void CAlarmTracker::CarryOutside(const std::vector<OutsideSpell>& spells)
{
    std::vector<OutsideSpell> carried;
    for (const OutsideSpell& spell : spells)
        if (spell.to > spell.from)
            carried.push_back(spell);
    std::sort(carried.begin(), carried.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    m_outside.insert(m_outside.begin(), carried.begin(), carried.end());
}

}  // namespace hidvarnok
