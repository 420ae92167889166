// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the chart's reading series: 32 that stay apart from one
// another (at least 28 CIE76 units) and from the white background (L* 25 to
// 72), the first the red of the single reading series. A series past the
// 32nd takes the colours again from the start.
#pragma once

#include <QColor>

namespace hidvarnok::chart {

constexpr int kPaletteSize = 32;

QColor SeriesColour(int index);

}  // namespace hidvarnok::chart
