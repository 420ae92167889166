// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class CDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };

    explicit CDesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    // Hands one notification to the service and returns at once: the reply
    // is not awaited, so a missing or hung service never holds up the caller.
    void Notify(const QString& summary, const QString& body, Urgency urgency);

private:
    QDBusConnection m_bus;
};
