// SPDX-License-Identifier: GPL-3.0-or-later
// The x of the points of several reading series that read in rounds (every
// thermometer once per tick of the reading timer): each reading joins the
// latest round unless its series already has a point there, when it starts
// the next one. Readings of one tick so share an x, a series that was away
// comes back at the present, and with one series x is simply its running
// number.
#pragma once

#include <vector>

namespace hidvarnok::chart {

class CReadingRounds {
 public:
  // The x of the next reading of `series` (0 or more).
  int Next(int series);
  // The latest round; 0 before any reading.
  int Latest() const { return m_latest; }
  void Clear();

 private:
  int m_latest = 0;
  std::vector<int> m_last;  // by series: the round of its latest reading, 0 for none
};

}  // namespace hidvarnok::chart
