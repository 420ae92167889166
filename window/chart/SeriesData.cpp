// Point store of one chart series: see SeriesData.h.
#include "SeriesData.h"

#include <algorithm>

namespace hidvarnok::chart {

std::string_view CSeriesData::Label(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : m_labelEnd[i - 1];
  return std::string_view(m_labels).substr(begin, m_labelEnd[i] - begin);
}

std::size_t CSeriesData::Add(double x, double y, std::string_view label, double time) {
  const std::size_t n = m_x.size();
  if (n == 0 || !(x < m_x.back())) {
    m_x.push_back(x);
    m_y.push_back(y);
    m_time.push_back(time);
    m_labels.append(label);
    m_labelEnd.push_back(static_cast<std::uint32_t>(m_labels.size()));
    UpdateBlockWith(n);
    return n;
  }
  // Out of order: insert after the last point with an x not greater than x.
  const std::size_t at = UpperBound(x);
  const std::size_t labelAt = at == 0 ? 0 : m_labelEnd[at - 1];
  m_x.insert(m_x.begin() + static_cast<std::ptrdiff_t>(at), x);
  m_y.insert(m_y.begin() + static_cast<std::ptrdiff_t>(at), y);
  m_time.insert(m_time.begin() + static_cast<std::ptrdiff_t>(at), time);
  m_labels.insert(labelAt, label);
  m_labelEnd.insert(m_labelEnd.begin() + static_cast<std::ptrdiff_t>(at),
                    static_cast<std::uint32_t>(labelAt));
  for (std::size_t i = at; i < m_labelEnd.size(); ++i) {
    m_labelEnd[i] += static_cast<std::uint32_t>(label.size());
  }
  RebuildBlocksFrom(at / kBlock);
  return at;
}

void CSeriesData::Clear() {
  // Give the memory back too: a full series is several megabytes.
  std::vector<double>().swap(m_x);
  std::vector<double>().swap(m_y);
  std::vector<double>().swap(m_time);
  std::string().swap(m_labels);
  std::vector<std::uint32_t>().swap(m_labelEnd);
  std::vector<Block>().swap(m_blocks);
}

std::size_t CSeriesData::LowerBound(double x) const {
  return static_cast<std::size_t>(std::lower_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
}

std::size_t CSeriesData::UpperBound(double x) const {
  return static_cast<std::size_t>(std::upper_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
}

void CSeriesData::UpdateBlockWith(std::size_t index) {
  const std::size_t block = index / kBlock;
  const auto i = static_cast<std::uint32_t>(index);
  const double y = m_y[index];
  if (block == m_blocks.size()) {
    m_blocks.push_back({y, y, i, i});
    return;
  }
  Block& b = m_blocks[block];
  if (y < b.min) b.min = y, b.minIndex = i;
  if (y > b.max) b.max = y, b.maxIndex = i;
}

void CSeriesData::RebuildBlocksFrom(std::size_t block) {
  m_blocks.resize(block);
  for (std::size_t i = block * kBlock; i < m_y.size(); ++i) UpdateBlockWith(i);
}

std::size_t CSeriesData::FirstAtOrAfterTime(double time) const {
  // !(t >= time) also holds for a point without a time (NaN).
  return static_cast<std::size_t>(
      std::partition_point(m_time.begin(), m_time.end(), [time](double t) { return !(t >= time); }) -
      m_time.begin());
}

bool CSeriesData::ExtremesIn(std::size_t first, std::size_t last, Extremes& out) const {
  last = std::min(last, m_y.size());
  if (first >= last) return false;
  std::size_t lo = first;
  std::size_t hi = first;
  double min = m_y[first];
  double max = min;
  auto take = [&](double candidateMin, std::size_t candidateLo, double candidateMax, std::size_t candidateHi) {
    if (candidateMin < min) min = candidateMin, lo = candidateLo;
    if (candidateMax > max) max = candidateMax, hi = candidateHi;
  };
  std::size_t i = first;
  // Head: up to the first block boundary.
  for (; i < last && i % kBlock != 0; ++i) take(m_y[i], i, m_y[i], i);
  // Whole blocks from their summaries.
  for (; i + kBlock <= last; i += kBlock) {
    const Block& b = m_blocks[i / kBlock];
    take(b.min, b.minIndex, b.max, b.maxIndex);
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
  if (m_x.empty() || columns < 1 || x1 < x0) return;
  const std::size_t first = LowerBound(x0);
  const std::size_t last = UpperBound(x1);  // one past the last visible point
  auto put = [&](std::size_t i) { out.push_back({m_x[i], m_y[i]}); };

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
          c + 1 == columns
              ? last
              : std::max(begin, static_cast<std::size_t>(
                                    std::lower_bound(m_x.begin() + static_cast<std::ptrdiff_t>(begin),
                                                     m_x.begin() + static_cast<std::ptrdiff_t>(last),
                                                     x0 + (c + 1) * width) -
                                    m_x.begin()));
      if (end == begin) continue;
      Extremes e;
      ExtremesIn(begin, end, e);
      // Lowest and highest in the order they came, once if they are one point.
      put(std::min(e.minIndex, e.maxIndex));
      if (e.minIndex != e.maxIndex) put(std::max(e.minIndex, e.maxIndex));
      begin = end;
    }
  }
  if (last < m_x.size()) put(last);
}

}  // namespace hidvarnok::chart
