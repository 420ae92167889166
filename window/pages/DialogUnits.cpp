// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units to pixels: see DialogUnits.h.
#include "DialogUnits.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

bool IsTextControl(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return !label->wordWrap();
  return qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QCheckBox*>(widget);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width is taken over the 52 Latin letters, rounded, as the
  // dialog units of the desktop systems do.
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  m_baseX = std::max(1, (letters / 26 + 1) / 2);
  m_baseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits(const QWidget* widget) : CDialogUnits(widget->font()) {}

int CDialogUnits::X(int units) const { return MulDiv(units, m_baseX, 4); }

int CDialogUnits::Y(int units) const { return MulDiv(units, m_baseY, 8); }

void CDialogUnits::Place(QWidget* widget, int left, int top, int width, int height) const {
  widget->setGeometry(Rect(left, top, width, height));
}

void CDialogUnits::FitTexts(QWidget* parent, int right) const {
  const int limit = X(right);
  const int margin = X(4);
  const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QList<QWidget*> texts;
  for (QWidget* child : children)
    if (IsTextControl(child)) texts << child;
  // Left to right, so that a control moved aside is fitted in its new place.
  std::stable_sort(texts.begin(), texts.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
  for (QWidget* text : texts) {
    const QRect before = text->geometry();
    const int need = text->sizeHint().width();
    if (need <= before.width()) continue;
    text->resize(std::min(need, limit - before.x()), before.height());
    const QRect after = text->geometry();
    for (QWidget* other : children) {
      const QRect place = other->geometry();
      if (other == text || !place.intersects(after)) continue;
      if (qobject_cast<QGroupBox*>(other)) {
        if (place.contains(before) && after.right() + margin > place.right())
          other->resize(std::min(limit, after.right() + margin + 1) - place.x(), place.height());
      } else if (place.x() > before.x()) {
        const int shift = after.right() + 1 - place.x();
        if (IsTextControl(other))
          other->move(place.x() + shift, place.y());
        else
          other->setGeometry(place.x() + shift, place.y(), place.width() - shift, place.height());
      }
    }
  }
}
