// SPDX-License-Identifier: GPL-3.0-or-later
// The icon in the desktop's system tray: the current temperature as text in
// the icon and in its tool tip, and a menu to show or hide the window, read,
// stop, acknowledge the alarms or silence every thermometer for an hour,
// see the About box or quit.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

class CTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Whether the desktop offers a system tray. The offscreen platform of
    // the tests offers none; SetAvailable overrides the answer there.
    static bool Available();
    static void SetAvailable(std::optional<bool> available);

    // Follows the display. A reading: its text ("TEMP:23.50 C") in the tool
    // tip, the value in whole degrees in the icon.
    void ShowReading(double value, bool celsius);
    // The thermometer is lost: text ("Waitting...") in the tool tip, "--"
    // in the icon.
    void ShowLost(const QString& text);
    // No value to show (before the first reading, a stale one): text in the
    // tool tip, the program's icon.
    void ShowNoValue(const QString& text);
    QString ToolTip() const;
    QString IconText() const { return m_iconText; }

    // The menu's entries as the window has them, set before the menu opens.
    struct MenuState {
        bool windowShown = true;
        bool readingEnabled = true;  // Reading and Stop can be chosen
        bool reading = false;        // Reading is checked
        bool stopped = false;        // Stop is checked
        bool unacknowledged = false; // an alarm fires that nobody acknowledged
        bool silenced = false;       // a thermometer is silenced
    };
    void SetMenuState(const MenuState& state);

    QMenu* Menu() const { return m_menu.get(); }

signals:
    void menuAboutToShow();
    void showHideRequested();  // the menu entry, or a click on the icon
    void readingRequested();
    void stopRequested();
    void acknowledgeRequested();
    void silenceRequested(int minutes);  // 0: end the silences
    void aboutRequested();
    void quitRequested();

private:
    void Show(const QString& toolTip, const QString& iconText);

    // A menu takes only a widget as parent. The icon refers to the menu, so
    // it is declared after it and destroyed before it.
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QAction* m_showHide = nullptr;
    QAction* m_reading = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_acknowledge = nullptr;
    QAction* m_endSilence = nullptr;
    QString m_iconText;
};
