// SPDX-License-Identifier: GPL-3.0-or-later
// See ReadingHistory.h.
#include "ReadingHistory.h"

#include <algorithm>

namespace hidvarnok {
namespace {

constexpr std::int64_t kMinute = 60;

// The start of the minute that holds `when` (also before 1970).
std::int64_t MinuteOf(std::int64_t when)
{
    const std::int64_t rest = when % kMinute;
    return when - (rest < 0 ? rest + kMinute : rest);
}

}  // namespace

void CReadingHistory::Add(std::int64_t when, double celsius)
{
    m_readings.Add({when, static_cast<float>(celsius)});
    const std::int64_t minute = MinuteOf(when);
    if (m_open && m_open->minute != minute) {
        m_minutes.Add(PointOf(*m_open));
        m_open.reset();
    }
    if (!m_open) {
        m_open = Accumulator{minute, celsius, celsius, 0.0, 0};
    }
    m_open->min = std::min(m_open->min, celsius);
    m_open->max = std::max(m_open->max, celsius);
    m_open->sum += celsius;
    ++m_open->count;
}

void CReadingHistory::FollowOn(CReadingHistory earlier)
{
    for (const auto& block : m_readings.Share())
        for (const HistoryPoint& point : *block)
            earlier.Add(point.when, point.celsius);
    *this = std::move(earlier);
}

MinutePoint CReadingHistory::PointOf(const Accumulator& a)
{
    return {a.minute, static_cast<float>(a.min), static_cast<float>(a.sum / a.count), static_cast<float>(a.max)};
}

CReadingHistory::View CReadingHistory::Share() const
{
    View view{m_readings.Share(), m_minutes.Share(), std::nullopt};
    if (m_open)
        view.openMinute = PointOf(*m_open);
    return view;
}

CReadingHistory::Selection CReadingHistory::Select(const View& view, std::int64_t now, int minutes)
{
    const std::int64_t from = now - std::clamp(minutes, 1, kMaxMinutes) * kMinute;
    // Before this, a point per minute; from here on, every reading.
    const std::int64_t fullRate = std::max(from, now - kFullRateSeconds);
    Selection selection;
    const auto takeMinute = [&](const MinutePoint& point) {
        if (fullRate > from && point.minute + kMinute > from && point.minute < fullRate)
            selection.minutes.push_back(point);
    };
    for (const auto& block : view.minutes)
        std::for_each(block->begin(), block->end(), takeMinute);
    if (view.openMinute)
        takeMinute(*view.openMinute);
    for (const auto& block : view.readings)
        for (const HistoryPoint& point : *block)
            if (point.when >= fullRate && point.when <= now)
                selection.readings.push_back(point);
    return selection;
}

}  // namespace hidvarnok
