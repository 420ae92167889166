// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the reading series: see SeriesPalette.h. Chosen from a grid
// of sRGB colours by farthest-point sampling in CIELAB, starting at red.
#include "SeriesPalette.h"

namespace hidvarnok::chart {
namespace {

constexpr QRgb kColours[kPaletteSize] = {
    0xff0000, 0x0000ff, 0x00cc00, 0x1199cc, 0xff44bb, 0x665500, 0x3344bb, 0x44bb88,
    0x771133, 0xee9900, 0xee9988, 0xcc99dd, 0xdd22ff, 0x334444, 0xff3366, 0x99aa00,
    0x993300, 0x006600, 0x770077, 0xcc77ff, 0xaaaa77, 0x443366, 0x6699ff, 0x5500bb,
    0xaaaabb, 0x116644, 0xdd6699, 0x885544, 0xff6644, 0x44aaaa, 0x66bb44, 0xbb9933,
};

}  // namespace

QColor SeriesColour(int index) {
  const int i = index < 0 ? 0 : index % kPaletteSize;
  return QColor::fromRgb(kColours[i]);
}

}  // namespace hidvarnok::chart
