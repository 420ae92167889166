// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon and its menu; see TrayIcon.h.
#include "TrayIcon.h"

#include "AcquisitionRules.h"
#include "AppIcon.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cmath>

namespace {

std::optional<bool> g_available;

// White bold text on a dark rounded square, as large as fits.
QPixmap TextPixmap(const QString& text, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(6, size * 3 / 4));
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > size - 2)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    return pixmap;
}

QIcon TextIcon(const QString& text)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(TextPixmap(text, size));
    return icon;
}

}  // namespace

CTrayIcon::CTrayIcon(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_icon(std::make_unique<QSystemTrayIcon>())
{
    m_showHide = m_menu->addAction(tr("Hide window"), this, &CTrayIcon::showHideRequested);
    m_menu->addSeparator();
    m_reading = m_menu->addAction(tr("Reading"), this, &CTrayIcon::readingRequested);
    m_stop = m_menu->addAction(tr("Stop"), this, &CTrayIcon::stopRequested);
    // Checked like the window's radio buttons, where neither is checked
    // until a thermometer has been found.
    m_reading->setCheckable(true);
    m_stop->setCheckable(true);
    m_menu->addSeparator();
    m_acknowledge = m_menu->addAction(tr("Acknowledge the alarms"), this, &CTrayIcon::acknowledgeRequested);
    m_menu->addAction(tr("Silence every thermometer for %n hour(s)", nullptr, 1), this,
                      [this] { emit silenceRequested(60); });
    m_endSilence = m_menu->addAction(tr("End the silences"), this, [this] { emit silenceRequested(0); });
    m_menu->addSeparator();
    m_menu->addAction(tr("关于 HID_Varnok(&A)..."), this, &CTrayIcon::aboutRequested);
    m_menu->addAction(tr("Quit"), this, &CTrayIcon::quitRequested);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CTrayIcon::menuAboutToShow);

    m_icon->setIcon(AppIcon());
    m_icon->setToolTip(QStringLiteral("HID_Varnok"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit showHideRequested();
    });
    m_icon->show();
}

CTrayIcon::~CTrayIcon() = default;

bool CTrayIcon::Available()
{
    return g_available ? *g_available : QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::SetAvailable(std::optional<bool> available)
{
    g_available = available;
}

void CTrayIcon::ShowReading(double value, bool celsius)
{
    // Rounded as shown first, so that the icon agrees with the tool tip.
    const double shown = std::round(value * 100.0) / 100.0;
    Show(QString::fromStdString(hidvarnok::FormatTemperature(value, celsius)), QString::number(std::lround(shown)));
}

void CTrayIcon::ShowLost(const QString& text)
{
    Show(text, QStringLiteral("--"));
}

void CTrayIcon::ShowNoValue(const QString& text)
{
    Show(text, QString());
}

void CTrayIcon::Show(const QString& toolTip, const QString& iconText)
{
    m_icon->setToolTip(toolTip);
    if (iconText == m_iconText)
        return;
    m_iconText = iconText;
    m_icon->setIcon(iconText.isEmpty() ? AppIcon() : TextIcon(iconText));
}

QString CTrayIcon::ToolTip() const
{
    return m_icon->toolTip();
}

void CTrayIcon::SetMenuState(const MenuState& state)
{
    m_showHide->setText(state.windowShown ? tr("Hide window") : tr("Show window"));
    m_reading->setEnabled(state.readingEnabled);
    m_stop->setEnabled(state.readingEnabled);
    m_reading->setChecked(state.reading);
    m_stop->setChecked(state.stopped);
    m_acknowledge->setEnabled(state.unacknowledged);
    m_endSilence->setEnabled(state.silenced);
}
