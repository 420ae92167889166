// Dialog units to pixels: see DialogUnits.h.
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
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
