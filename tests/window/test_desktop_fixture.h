// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop tests share: a private session bus (a dbus-daemon of
// their own) with a fake notification service on it that records what
// arrives, and the main window's fixture with thermometers to unplug.
#pragma once

#include "window_fixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <csignal>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hidvarnok::test {

inline const char* const kNotificationService = "org.freedesktop.Notifications";
inline const char* const kNotificationPath = "/org/freedesktop/Notifications";

// A dbus-daemon of the test's own. Its configuration names no service
// directories, so no real notification service can be started on it.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        const std::string config = (m_dir / "bus.conf").string();
        WriteBytes(config,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
                       + m_dir.Path().string()
                       + "</listen>\n  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        int address[2];
        if (::pipe(address) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, even when it crashes
            ::close(address[0]);
            const std::string print = "--print-address=" + std::to_string(address[1]);
            const std::string file = "--config-file=" + config;
            ::execlp("dbus-daemon", "dbus-daemon", "--nofork", file.c_str(), print.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(address[1]);
        char c = 0;
        while (::read(address[0], &c, 1) == 1 && c != '\n')
            m_address += c;
        ::close(address[0]);
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& Address() const { return m_address; }

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    std::string m_address;
};

struct Note {
    QString app;
    QString summary;
    QString body;
    int urgency = -1;
};

// org.freedesktop.Notifications on a connection of its own, as another
// program would be: records every Notify call and answers it with an id.
class FakeNotificationService : public QDBusVirtualObject
{
public:
    explicit FakeNotificationService(const std::string& address)
        : m_bus(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-notifications")))
    {
        m_bus.registerVirtualObject(QString::fromLatin1(kNotificationPath), this);
        Register(true);
    }

    bool Register(bool present)
    {
        const QString name = QString::fromLatin1(kNotificationService);
        return present ? m_bus.registerService(name) : m_bus.unregisterService(name);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> args = message.arguments();
        if (message.member() != QStringLiteral("Notify") || args.size() != 8)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.push_back({args[0].toString(), args[3].toString(), args[4].toString(),
                           qdbus_cast<QVariantMap>(args[6]).value(QStringLiteral("urgency"), -1).toInt()});
        connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(m_notes.size()))));
        return true;
    }

    QString introspect(const QString&) const override { return QString(); }

    std::vector<Note> Notes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.clear();
    }

private:
    QDBusConnection m_bus;
    std::mutex m_mutex;  // calls may come on the bus's own thread
    std::vector<Note> m_notes;
};

// The service of the running test program.
FakeNotificationService& NotificationService();

class DesktopWindowTest : public WindowTest
{
protected:
    void Unplug(bool present)
    {
        for (int i = 0; i < 2; ++i)
            Simulator().Change(i, [present](SimulatedThermometer& t) { t.present = present; });
    }

    // Loses the thermometers while reading and finds them again.
    void LoseAndFind()
    {
        Unplug(false);
        Tick(kReadingTimer);
        Tick(kDetectionTimer);  // still gone
        Unplug(true);
        Tick(kDetectionTimer);
        Settle();
        ASSERT_TRUE(Acq().IsReading());
    }
};

}  // namespace hidvarnok::test
