// SPDX-License-Identifier: GPL-3.0-or-later
// Point store of one chart series: see SeriesData.h.
#include "SeriesData.h"

#include <algorithm>
#include <cmath>

namespace hidvarnok::chart {
namespace {

// The entry for index i in a list kept beside the points, sorted by index.
template <typename List>
auto Beside(List& list, std::size_t i) {
  return std::lower_bound(list.begin(), list.end(), i,
                          [](const auto& entry, std::size_t index) { return entry.first < index; });
}

}  // namespace

double CSeriesData::X(std::size_t i) const {
  if (m_x[i] == kXBeside) return Beside(m_xsBeside, i)->second;
  return m_blocks[i / kBlock].xBase + m_x[i];
}

double CSeriesData::Time(std::size_t i) const {
  const std::uint16_t field = m_time[i] & ~kTimeLabel;
  if (field == kTimeNone) return kNoTime;
  if (field == kTimeBeside) return Beside(m_timesBeside, i)->second;
  return m_blocks[i / kBlock].timeBase + field;
}

std::string CSeriesData::Label(std::size_t i) const {
  const auto entry = Beside(m_labels, i);
  return entry != m_labels.end() && entry->first == i ? entry->second : std::string();
}

std::size_t CSeriesData::Add(double x, double y, std::string_view label, double time) {
  return Insert({x, y, time, false, std::string(label)});
}

std::size_t CSeriesData::AddTimed(double x, double y, double time) { return Insert({x, y, time, true, {}}); }

std::size_t CSeriesData::Insert(Point point) {
  const std::size_t n = Size();
  if (n == 0 || !(point.x < X(n - 1))) {
    Append(point);
    return n;
  }
  // Out of order: insert after the last point with an x not greater than x,
  // by taking the later points off and putting them back behind it.
  const std::size_t at = UpperBound(point.x);
  std::vector<Point> later;
  later.reserve(n - at);
  for (std::size_t i = at; i < n; ++i) later.push_back(PointAt(i));
  Truncate(at);
  Append(point);
  for (const Point& p : later) Append(p);
  return at;
}

CSeriesData::Point CSeriesData::PointAt(std::size_t i) const {
  return {X(i), Y(i), Time(i), LabelIsTime(i), Label(i)};
}

void CSeriesData::Append(const Point& point) {
  const std::size_t i = Size();
  m_y.push_back(static_cast<float>(point.y));
  if (i % kBlock == 0) m_blocks.push_back({point.x, kNoTime, m_y.back(), m_y.back(), 0, 0});
  UpdateBlockWith(i);
  const double xOffset = point.x - m_blocks.back().xBase;
  if (xOffset >= 0 && xOffset < kXBeside && xOffset == std::floor(xOffset)) {
    m_x.push_back(static_cast<std::uint16_t>(xOffset));
  } else {
    m_x.push_back(kXBeside);
    m_xsBeside.emplace_back(static_cast<std::uint32_t>(i), point.x);
  }

  std::uint16_t field = kTimeNone;
  if (!std::isnan(point.time)) {
    double& base = m_blocks.back().timeBase;
    if (std::isnan(base) && point.time == std::floor(point.time)) base = point.time;
    const double offset = point.time - base;
    if (offset >= 0 && offset < kTimeBeside && offset == std::floor(offset)) {
      field = static_cast<std::uint16_t>(offset);
    } else {
      field = kTimeBeside;
      m_timesBeside.emplace_back(static_cast<std::uint32_t>(i), point.time);
    }
  }
  m_time.push_back(point.timeLabel ? field | kTimeLabel : field);
  if (!point.label.empty()) m_labels.emplace_back(static_cast<std::uint32_t>(i), point.label);
}

void CSeriesData::Truncate(std::size_t from) {
  m_x.resize(from);
  m_y.resize(from);
  m_time.resize(from);
  m_xsBeside.erase(Beside(m_xsBeside, from), m_xsBeside.end());
  m_timesBeside.erase(Beside(m_timesBeside, from), m_timesBeside.end());
  m_labels.erase(Beside(m_labels, from), m_labels.end());
  // The block `from` falls in keeps its bases, as its first points count
  // from it; its extremes are taken again from the points it keeps.
  m_blocks.resize((from + kBlock - 1) / kBlock);
  const std::size_t first = from / kBlock * kBlock;
  if (first < from) {
    Block& b = m_blocks.back();
    b.min = b.max = m_y[first];
    b.minAt = b.maxAt = 0;
    for (std::size_t i = first + 1; i < from; ++i) UpdateBlockWith(i);
  }
}

void CSeriesData::Reserve(std::size_t points) {
  m_x.reserve(points);
  m_y.reserve(points);
  m_time.reserve(points);
  m_blocks.reserve((points + kBlock - 1) / kBlock);
}

void CSeriesData::Clear() {
  // Give the memory back too: a full series is several megabytes.
  std::vector<std::uint16_t>().swap(m_x);
  std::vector<float>().swap(m_y);
  decltype(m_xsBeside)().swap(m_xsBeside);
  std::vector<std::uint16_t>().swap(m_time);
  decltype(m_timesBeside)().swap(m_timesBeside);
  decltype(m_labels)().swap(m_labels);
  std::vector<Block>().swap(m_blocks);
}

std::size_t CSeriesData::Bound(double x, bool after, std::size_t first) const {
  std::size_t lo = first;
  std::size_t hi = Size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (after ? !(x < X(mid)) : X(mid) < x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::size_t CSeriesData::LowerBound(double x) const { return Bound(x, false); }

std::size_t CSeriesData::UpperBound(double x) const { return Bound(x, true); }

void CSeriesData::UpdateBlockWith(std::size_t index) {
  Block& b = m_blocks[index / kBlock];
  const float y = m_y[index];
  const auto at = static_cast<std::uint8_t>(index % kBlock);
  if (y < b.min) b.min = y, b.minAt = at;
  if (y > b.max) b.max = y, b.maxAt = at;
}

std::size_t CSeriesData::FirstAtOrAfterTime(double time) const {
  std::size_t lo = 0;
  std::size_t hi = Size();
  // !(t >= time) also holds for a point without a time (NaN).
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (!(Time(mid) >= time)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool CSeriesData::ExtremesIn(std::size_t first, std::size_t last, Extremes& out) const {
  last = std::min(last, m_y.size());
  if (first >= last) return false;
  std::size_t lo = first;
  std::size_t hi = first;
  float min = m_y[first];
  float max = min;
  auto take = [&](float candidateMin, std::size_t candidateLo, float candidateMax, std::size_t candidateHi) {
    if (candidateMin < min) min = candidateMin, lo = candidateLo;
    if (candidateMax > max) max = candidateMax, hi = candidateHi;
  };
  std::size_t i = first;
  // Head: up to the first block boundary.
  for (; i < last && i % kBlock != 0; ++i) take(m_y[i], i, m_y[i], i);
  // Whole blocks from their summaries.
  for (; i + kBlock <= last; i += kBlock) {
    const Block& b = m_blocks[i / kBlock];
    take(b.min, i + b.minAt, b.max, i + b.maxAt);
  }
  // Tail.
  for (; i < last; ++i) take(m_y[i], i, m_y[i], i);
  out.minIndex = lo;
  out.maxIndex = hi;
  out.min = min;
  out.max = max;
  return true;
}

bool CSeriesData::ExtremesInX(double x0, double x1, Extremes& out) const {
  return ExtremesIn(LowerBound(x0), UpperBound(x1), out);
}

void CSeriesData::Decimate(double x0, double x1, int columns, std::vector<XY>& out) const {
  out.clear();
  if (Empty() || columns < 1 || x1 < x0) return;
  const std::size_t first = LowerBound(x0);
  const std::size_t last = UpperBound(x1);  // one past the last visible point
  auto put = [&](std::size_t i) { out.push_back({X(i), m_y[i]}); };

  if (first > 0) put(first - 1);
  const auto perColumn = static_cast<std::size_t>(columns) * 2;
  if (last - first <= perColumn || !(x1 > x0)) {
    for (std::size_t i = first; i < last; ++i) put(i);
  } else {
    const double width = (x1 - x0) / columns;
    std::size_t begin = first;
    for (int c = 0; c < columns && begin < last; ++c) {
      // Column c holds the points with x in [x0 + c*width, x0 + (c+1)*width).
      const std::size_t end =
          c + 1 == columns ? last : std::min(Bound(x0 + (c + 1) * width, false, begin), last);
      if (end == begin) continue;
      Extremes e;
      ExtremesIn(begin, end, e);
      // Lowest and highest in the order they came, once if they are one point.
      put(std::min(e.minIndex, e.maxIndex));
      if (e.minIndex != e.maxIndex) put(std::max(e.minIndex, e.maxIndex));
      begin = end;
    }
  }
  if (last < Size()) put(last);
}

}  // namespace hidvarnok::chart
