// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the icon at the sizes a desktop asks for.
#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap Thermometer(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(24, 4, 16, 44), 8, 8);
    p.drawEllipse(QPointF(32, 50), 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawRect(QRectF(28.5, 20, 7, 30));
    p.drawEllipse(QPointF(32, 50), 8, 8);
    return pixmap;
}

}  // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(Thermometer(size));
    return icon;
}
