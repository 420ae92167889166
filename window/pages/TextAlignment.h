// SPDX-License-Identifier: GPL-3.0-or-later
// Lines a page's labels up with the fields they name. The dialog units put
// a label and its field a unit or two apart, and a font's metrics turn that
// into pixels a reader sees: these keep each control's rectangle and align
// the text inside it where it has the room, and move a control by no more
// than the rest where it has not.
#pragma once

#include <QList>

class QLabel;
class QWidget;

// Moves the texts of a column of labels to start where the rightmost one
// starts.
void AlignLabelTexts(const QList<QLabel*>& labels);

// Moves the left edges of a column of fields to the rightmost one, each
// keeping its right edge.
void AlignFieldEdges(const QList<QWidget*>& fields);

// Moves the left edges of a column of frames to the leftmost one, each
// keeping its right edge: a frame only grows round what it frames.
void AlignFrameEdges(const QList<QWidget*>& frames);

// Puts the line of `partner`'s text on the line of `field`'s text (a field,
// a button and a label centre it). A label's text moves inside the label as
// far as it has the room; the control itself moves by what is left.
void AlignTextLine(QWidget* partner, const QWidget* field);
