// See AlarmEvents.h.
#include "AlarmEvents.h"

namespace hidvarnok {

bool OutsideBand(double celsius, const BandCelsius& band)
{
    return celsius > band.upper || celsius < band.lower;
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

std::vector<AlarmEventKind> CAlarmTracker::TakeReading(double celsius, const BandCelsius& band)
{
    std::vector<AlarmEventKind> events;
    if (m_stale) {
        m_stale = false;
        events.push_back(AlarmEventKind::ReadingAgain);
    }
    const bool outside = OutsideBand(celsius, band);
    if (outside != m_outside) {
        m_outside = outside;
        events.push_back(outside ? AlarmEventKind::OutsideBand : AlarmEventKind::InsideBand);
    }
    return events;
}

std::vector<AlarmEventKind> CAlarmTracker::NoReadingArrives()
{
    if (m_stale)
        return {};
    m_stale = true;
    return {AlarmEventKind::NoReading};
}

std::vector<AlarmEventKind> CAlarmTracker::Lose()
{
    if (m_lost)
        return {};
    m_lost = true;
    m_stale = false;
    return {AlarmEventKind::Lost};
}

std::vector<AlarmEventKind> CAlarmTracker::Find()
{
    if (!m_lost)
        return {};
    m_lost = false;
    m_stale = false;
    return {AlarmEventKind::Found};
}

}  // namespace hidvarnok
