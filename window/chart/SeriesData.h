// The points of one chart series, kept apart from any widget: x in ascending
// order, y, and a text label per point, with block summaries so that the
// extremes of any index range and a decimated copy of any x range are cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace hidvarnok::chart {

struct XY {
  double x;
  double y;
};

// Lowest and highest y of a range of points, with the indexes where they stand.
struct Extremes {
  std::size_t minIndex = 0;
  std::size_t maxIndex = 0;
  double min = 0.0;
  double max = 0.0;
};

class CSeriesData {
 public:
  // Points per block summary: an extremes query scans at most two partial
  // blocks and one summary entry per whole block.
  static constexpr std::size_t kBlock = 16;

  std::size_t Size() const { return m_x.size(); }
  bool Empty() const { return m_x.empty(); }
  double X(std::size_t i) const { return m_x[i]; }
  double Y(std::size_t i) const { return m_y[i]; }
  double Time(std::size_t i) const { return m_time[i]; }
  std::string_view Label(std::size_t i) const;

  // Adds a point and keeps x ascending: a point goes after every point whose x
  // is not greater than its own. Returns its index. Appending at the end (the
  // usual case) costs O(1); an insertion before the end moves the later points.
  // `time` is when the point was taken (seconds since the epoch), NaN when the
  // point has no time.
  std::size_t Add(double x, double y, std::string_view label,
                  double time = std::numeric_limits<double>::quiet_NaN());
  void Clear();

  // First index whose x is >= x (LowerBound) or > x (UpperBound); Size() if none.
  std::size_t LowerBound(double x) const;
  std::size_t UpperBound(double x) const;

  // First index whose time is >= time; Size() if none. Times are taken to
  // grow with x, as they do when points are appended as they are taken; points
  // without a time count as earlier than any time.
  std::size_t FirstAtOrAfterTime(double time) const;

  // Extremes of y over the indexes [first, last); false when the range is empty.
  bool ExtremesIn(std::size_t first, std::size_t last, Extremes& out) const;
  // Extremes of y over the points whose x lies in [x0, x1]; false when none does.
  bool ExtremesInX(double x0, double x1, Extremes& out) const;

  // A copy of the points for drawing the x range [x0, x1] on `columns` pixel
  // columns. When the range holds no more than 2 points per column it is copied
  // whole; otherwise each column contributes its lowest and its highest point,
  // in the order they came (once when they are one point), so every column
  // keeps its extremes: the vertical stroke a column shows is the true one.
  // The nearest point outside the range on either side is added, so the line
  // runs on to the edges. `out` is cleared first.
  void Decimate(double x0, double x1, int columns, std::vector<XY>& out) const;

 private:
  void RebuildBlocksFrom(std::size_t block);
  void UpdateBlockWith(std::size_t index);

  std::vector<double> m_x;
  std::vector<double> m_y;
  std::vector<double> m_time;
  // Labels end to end in one buffer; point i's label is
  // m_labels[m_labelEnd[i-1] .. m_labelEnd[i]) (from 0 for i = 0).
  std::string m_labels;
  std::vector<std::uint32_t> m_labelEnd;
  // The lowest and the highest y of each block of kBlock points, with their
  // indexes: a query over many blocks reads this alone, not the points.
  struct Block {
    double min;
    double max;
    std::uint32_t minIndex;
    std::uint32_t maxIndex;
  };
  std::vector<Block> m_blocks;
};

}  // namespace hidvarnok::chart
