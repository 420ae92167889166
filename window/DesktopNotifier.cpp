// SPDX-License-Identifier: GPL-3.0-or-later
// Sends Notify calls without waiting; see DesktopNotifier.h.
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

}  // namespace

CDesktopNotifier::CDesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

void CDesktopNotifier::Notify(const QString& summary, const QString& body, Urgency urgency)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency))},
        {QStringLiteral("desktop-entry"), QStringLiteral("hid-varnok")},
    };
    call << QStringLiteral("HID_Varnok")  // app_name
         << 0u                             // replaces_id: always a new notification
         << QStringLiteral("hid-varnok")  // app_icon, as installed with the desktop entry
         << summary << body << QStringList()  // no actions
         << hints << -1;                      // expire_timeout: the server's default
    // The reply (the notification's id, or an error such as no service) is
    // of no use here, and a message box for it would be worse than nothing.
    m_bus.send(call);
}
