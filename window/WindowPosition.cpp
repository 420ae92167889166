// SPDX-License-Identifier: GPL-3.0-or-later
// Position text and placement; see WindowPosition.h.
#include "WindowPosition.h"

#include <QString>
#include <QStringList>

#include <algorithm>

std::string FormatWindowPos(QPoint pos, std::optional<QSize> size)
{
    std::string text = std::to_string(pos.x()) + "," + std::to_string(pos.y());
    if (size)
        text += "," + std::to_string(size->width()) + "," + std::to_string(size->height());
    return text;
}

namespace {

// The integers of a text of two or four, separated by commas; empty otherwise.
QList<int> WindowPosFields(const std::string& text)
{
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    if (parts.size() != 2 && parts.size() != 4)
        return {};
    QList<int> fields;
    for (const QString& part : parts) {
        bool ok = false;
        fields << part.trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    return fields;
}

}  // namespace

std::optional<QPoint> ParseWindowPos(const std::string& text)
{
    const QList<int> fields = WindowPosFields(text);
    if (fields.isEmpty())
        return std::nullopt;
    return QPoint(fields[0], fields[1]);
}

std::optional<QSize> ParseWindowSize(const std::string& text)
{
    const QList<int> fields = WindowPosFields(text);
    if (fields.size() != 4 || fields[2] <= 0 || fields[3] <= 0)
        return std::nullopt;
    return QSize(fields[2], fields[3]);
}

QPoint PlaceWindow(QPoint saved, QSize frame, int titleHeight, const QList<QRect>& screens, const QRect& primary)
{
    const QRect titleBar(saved, QSize(frame.width(), titleHeight));
    const int grab = std::min(kGrabWidth, frame.width());
    for (const QRect& screen : screens) {
        const QRect visible = titleBar & screen;
        if (visible.height() == titleHeight && visible.width() >= grab)
            return saved;
    }
    return {primary.x() + std::max(0, (primary.width() - frame.width()) / 2),
            primary.y() + std::max(0, (primary.height() - frame.height()) / 2)};
}
