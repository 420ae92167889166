// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units to pixels, from a font's metrics: one horizontal unit is a
// quarter of the font's average character width, one vertical unit an eighth
// of its character height, so that positions and sizes given in dialog units
// hold whatever the font.
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

class CDialogUnits {
 public:
  explicit CDialogUnits(const QFont& font);
  // The units of a widget's font.
  explicit CDialogUnits(const QWidget* widget);

  // Average character width and character height in pixels.
  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }

  int X(int units) const;
  int Y(int units) const;
  QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }
  // A rectangle given as left, top, width, height in dialog units.
  QRect Rect(int left, int top, int width, int height) const {
    return QRect(X(left), Y(top), X(width), Y(height));
  }
  // Places `widget` at a rectangle given in dialog units.
  void Place(QWidget* widget, int left, int top, int width, int height) const;
  // Widens each label, radio button and check box of `parent` whose text needs
  // more room than its dialog units give (a translation longer than the
  // source text), up to `right` units. What it then covers on its right gives
  // way: a text control moves, any other control keeps its right edge, and a
  // frame round it grows to frame it still.
  void FitTexts(QWidget* parent, int right) const;

 private:
  int m_baseX;
  int m_baseY;
};
