// SPDX-License-Identifier: GPL-3.0-or-later
// The rounds of the reading series: see ReadingRounds.h.
#include "ReadingRounds.h"

namespace hidvarnok::chart {

int CReadingRounds::Next(int series) {
  if (series < 0) series = 0;
  if (static_cast<std::size_t>(series) >= m_last.size()) m_last.resize(static_cast<std::size_t>(series) + 1, 0);
  int& last = m_last[static_cast<std::size_t>(series)];
  if (last >= m_latest) ++m_latest;
  last = m_latest;
  return m_latest;
}

void CReadingRounds::Clear() {
  m_latest = 0;
  m_last.clear();
}

}  // namespace hidvarnok::chart
