// SPDX-License-Identifier: GPL-3.0-or-later
// A bounded history of one thermometer's valid readings, in degrees Celsius
// with the calibration added (the unit of the metrics; a change of the
// display unit converts nothing here): the last hour at full rate and, for
// the 24 hours before, one point per minute with its minimum, average and
// maximum. Points live in blocks of 60; a block a view shares is never
// changed again (the open block is copied before it is written), so a view
// taken on the engine's thread can be read on any other thread while the
// history goes on. Plain C++, no Qt.
//
// Memory per thermometer, at most: readings 61 blocks x 60 points x 16 bytes
// = 58,560 bytes, minutes 25 blocks x 60 points x 24 bytes = 36,000 bytes,
// and about 5 KB of block headers: about 100 KB, whatever the run's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace hidvarnok {

// One reading: seconds since the epoch and the temperature.
struct HistoryPoint {
    std::int64_t when = 0;
    float celsius = 0.0f;
};

// One minute: its start in seconds since the epoch, and its readings'
// minimum, average and maximum.
struct MinutePoint {
    std::int64_t minute = 0;
    float min = 0.0f;
    float avg = 0.0f;
    float max = 0.0f;
};

// Points shared by a history and its views; a shared block never changes.
template <typename Point>
using HistoryBlocks = std::vector<std::shared_ptr<const std::vector<Point>>>;

// A series of at least `capacity` points (once that many came), at most
// capacity + 60; the oldest block of 60 goes when a newer one starts.
template <typename Point>
class CBlockSeries
{
public:
    static constexpr std::size_t kBlockPoints = 60;

    explicit CBlockSeries(std::size_t capacity) : m_fullBlocks(capacity / kBlockPoints) {}

    void Add(const Point& point)
    {
        if (m_open && m_open->size() == kBlockPoints) {
            m_full.push_back(std::move(m_open));
            if (m_full.size() > m_fullBlocks)
                m_full.pop_front();
        }
        // A view holds the open block: it gets a copy to write to.
        if (!m_open || m_open.use_count() > 1) {
            auto open = std::make_shared<std::vector<Point>>();
            open->reserve(kBlockPoints);
            if (m_open)
                open->assign(m_open->begin(), m_open->end());
            m_open = std::move(open);
        }
        m_open->push_back(point);
    }

    HistoryBlocks<Point> Share() const
    {
        HistoryBlocks<Point> blocks(m_full.begin(), m_full.end());
        if (m_open)
            blocks.push_back(m_open);
        return blocks;
    }

    std::size_t Size() const { return m_full.size() * kBlockPoints + (m_open ? m_open->size() : 0); }

private:
    std::size_t m_fullBlocks;
    std::deque<std::shared_ptr<const std::vector<Point>>> m_full;
    std::shared_ptr<std::vector<Point>> m_open;
};

class CReadingHistory
{
public:
    static constexpr int kFullRateSeconds = 3600;
    static constexpr std::size_t kFullRatePoints = 3600;  // an hour at the shortest interval, 1 s
    static constexpr std::size_t kMinutePoints = 1440;    // 24 hours
    static constexpr int kMaxMinutes = 1440;

    CReadingHistory() : m_readings(kFullRatePoints), m_minutes(kMinutePoints) {}

    // A valid reading at `when`, seconds since the epoch.
    void Add(std::int64_t when, double celsius);

    // Becomes `earlier` (readings from before this history's first, such as
    // those rebuilt from the log) followed by this history's readings. The
    // minutes of this history that its readings no longer cover are lost.
    void FollowOn(CReadingHistory earlier);

    // What a view holds: every point so far, and the minute still open.
    struct View {
        HistoryBlocks<HistoryPoint> readings;
        HistoryBlocks<MinutePoint> minutes;
        std::optional<MinutePoint> openMinute;
    };
    View Share() const;

    // The last `minutes` minutes (1 to 1440) before now: a point per minute
    // up to an hour before now, every reading of the last hour.
    struct Selection {
        std::vector<MinutePoint> minutes;
        std::vector<HistoryPoint> readings;
    };
    static Selection Select(const View& view, std::int64_t now, int minutes);

    std::size_t ReadingPoints() const { return m_readings.Size(); }
    std::size_t MinutePoints() const { return m_minutes.Size(); }

private:
    struct Accumulator {
        std::int64_t minute = 0;
        double min = 0.0;
        double max = 0.0;
        double sum = 0.0;
        int count = 0;
    };
    static MinutePoint PointOf(const Accumulator& accumulator);

    CBlockSeries<HistoryPoint> m_readings;
    CBlockSeries<MinutePoint> m_minutes;
    std::optional<Accumulator> m_open;  // the minute of the latest reading
};

}  // namespace hidvarnok
