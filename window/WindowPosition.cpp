// Position text and placement; see WindowPosition.h.
#include "WindowPosition.h"

#include <QString>
#include <QStringList>

#include <algorithm>

std::string FormatWindowPos(QPoint pos)
{
    return std::to_string(pos.x()) + "," + std::to_string(pos.y());
}

std::optional<QPoint> ParseWindowPos(const std::string& text)
{
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool xOk = false;
    bool yOk = false;
    const int x = parts[0].trimmed().toInt(&xOk);
    const int y = parts[1].trimmed().toInt(&yOk);
    if (!xOk || !yOk)
        return std::nullopt;
    return QPoint(x, y);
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
