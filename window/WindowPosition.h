// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's position between runs: the text kept under "WindowPos"
// and where the window opens, so that it never opens out of reach.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>

// "x,y": the frame's top-left corner in desktop coordinates; "x,y,w,h" with
// the window's size when it has one other than its first (the text before
// sizes were kept stays valid, and an older program reads its "x,y" as ever).
std::string FormatWindowPos(QPoint pos, std::optional<QSize> size = std::nullopt);
// Two integers separated by a comma, or four, blanks allowed around them;
// anything else gives nothing.
std::optional<QPoint> ParseWindowPos(const std::string& text);
// The size of a four-integer text whose width and height are positive.
std::optional<QSize> ParseWindowSize(const std::string& text);

// Where a window of the given frame size opens. The saved position holds
// while the title bar (titleHeight high, as wide as the frame) lies whole in
// height and at least kGrabWidth wide on one screen's available area: enough
// to see it and drag it. Otherwise the window goes to the middle of the
// primary screen's available area, or its top-left corner when the window is
// larger than that.
constexpr int kGrabWidth = 64;
QPoint PlaceWindow(QPoint saved, QSize frame, int titleHeight, const QList<QRect>& screens, const QRect& primary);
