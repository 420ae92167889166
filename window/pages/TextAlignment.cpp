// SPDX-License-Identifier: GPL-3.0-or-later
// Aligning labels with their fields; see TextAlignment.h.
#include "TextAlignment.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace {

// Where a label's text starts as it stands, in its parent's coordinates.
int TextLeft(const QLabel* label)
{
    return label->x() + label->contentsRect().left();
}

// The top of the line of text a control centres in its rectangle.
int CentredLineTop(const QWidget* control)
{
    return control->y() + (control->height() - control->fontMetrics().height()) / 2;
}

// Moves a control's left edge, its right edge staying.
void SetLeft(QWidget* control, int left)
{
    const int right = control->geometry().right();
    control->setGeometry(left, control->y(), right - left + 1, control->height());
}

}  // namespace

void AlignLabelTexts(const QList<QLabel*>& labels)
{
    int left = 0;
    for (const QLabel* label : labels)
        left = std::max(left, TextLeft(label));
    // A left margin rather than an indent: a label aligned to the top would
    // indent its text from the top as well.
    for (QLabel* label : labels) {
        QMargins margins = label->contentsMargins();
        margins.setLeft(margins.left() + left - TextLeft(label));
        label->setContentsMargins(margins);
    }
}

void AlignFieldEdges(const QList<QWidget*>& fields)
{
    int left = 0;
    for (const QWidget* field : fields)
        left = std::max(left, field->x());
    for (QWidget* field : fields)
        SetLeft(field, left);
}

void AlignFrameEdges(const QList<QWidget*>& frames)
{
    int left = frames.value(0) ? frames[0]->x() : 0;
    for (const QWidget* frame : frames)
        left = std::min(left, frame->x());
    for (QWidget* frame : frames)
        SetLeft(frame, left);
}

void AlignTextLine(QWidget* partner, const QWidget* field)
{
    const int wanted = CentredLineTop(field);
    auto* label = qobject_cast<QLabel*>(partner);
    if (!label) {
        partner->move(partner->x(), partner->y() + wanted - CentredLineTop(partner));
        return;
    }
    // From the label's top: a margin over its text, the label moved for the rest.
    const int offset = wanted - label->y();
    const int room = std::max(0, label->height() - label->fontMetrics().height());
    const int margin = std::clamp(offset, 0, room);
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    const QMargins margins = label->contentsMargins();
    label->setContentsMargins(margins.left(), margin, margins.right(), margins.bottom());
    label->move(label->x(), label->y() + offset - margin);
}
