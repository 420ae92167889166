// SPDX-License-Identifier: GPL-3.0-or-later
// The points of one chart series, kept apart from any widget: x in ascending
// order, y, the time each was taken and its label, with block summaries so
// that the extremes of any index range and a decimated copy of any x range are
// cheap. A point takes about 8.5 bytes: x (a point number) as 2 bytes from its
// block's first x, y as a float (a reading, whose 1/16 degree steps a float
// holds with room to spare), its time as 2 bytes from its block's first time
// with a flag for a label made of the time. What does not fit (an x or a time
// with a fraction or far from its block's, a label of its own) is kept beside,
// sorted by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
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
  static constexpr std::size_t kBlock = 64;
  static constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

  std::size_t Size() const { return m_y.size(); }
  bool Empty() const { return m_y.empty(); }
  double X(std::size_t i) const;
  double Y(std::size_t i) const { return m_y[i]; }
  // When point i was taken (seconds since the epoch); NaN when it has no time.
  double Time(std::size_t i) const;
  // The label point i was given; empty for one whose label is its time's
  // text (see LabelIsTime) or that has none.
  std::string Label(std::size_t i) const;
  // Whether point i's label is the text of its time, made when it is shown.
  bool LabelIsTime(std::size_t i) const { return (m_time[i] & kTimeLabel) != 0; }

  // Adds a point and keeps x ascending: a point goes after every point whose x
  // is not greater than its own. Returns its index. Appending at the end (the
  // usual case) costs O(1); an insertion before the end moves the later points.
  // `time` is when the point was taken (seconds since the epoch), NaN when the
  // point has no time.
  std::size_t Add(double x, double y, std::string_view label, double time = kNoTime);
  // The same for a point whose label is the text of its time.
  std::size_t AddTimed(double x, double y, double time);
  // Makes room for `points` points at once: the store then grows in place,
  // touching only the memory its points take.
  void Reserve(std::size_t points);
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
  // A point's time field: the low 15 bits are the seconds after its block's
  // first time, or one of the two marks below; the top bit flags a label made
  // of the time.
  static constexpr std::uint16_t kTimeLabel = 0x8000;
  static constexpr std::uint16_t kTimeNone = 0x7FFF;
  static constexpr std::uint16_t kTimeBeside = 0x7FFE;  // in m_timesBeside
  static constexpr std::uint16_t kXBeside = 0xFFFF;     // an x in m_xsBeside

  // Everything a point holds, for moving points behind an insertion.
  struct Point {
    double x, y, time;
    bool timeLabel;
    std::string label;
  };
  Point PointAt(std::size_t i) const;
  std::size_t Insert(Point point);
  void Append(const Point& point);
  // Drops the points from index `from` on.
  void Truncate(std::size_t from);
  void UpdateBlockWith(std::size_t index);
  // First index in [0, Size()) whose x is not before x (`after`: is after x).
  std::size_t Bound(double x, bool after, std::size_t first = 0) const;

  std::vector<std::uint16_t> m_x;  // after the block's first x
  std::vector<float> m_y;
  std::vector<std::uint16_t> m_time;
  std::vector<std::pair<std::uint32_t, double>> m_xsBeside;
  std::vector<std::pair<std::uint32_t, double>> m_timesBeside;
  std::vector<std::pair<std::uint32_t, std::string>> m_labels;  // the labels points were given
  // Per block of kBlock points: its lowest and highest y and where they stand
  // in the block, the x its points' x count from and the time their times
  // count from (NaN until one has a time). A query over many blocks reads
  // these alone.
  struct Block {
    double xBase;
    double timeBase;
    float min;
    float max;
    std::uint8_t minAt;
    std::uint8_t maxAt;
  };
  std::vector<Block> m_blocks;
};

}  // namespace hidvarnok::chart
