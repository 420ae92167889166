// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests' program: the main window offscreen on simulated
// thermometers, with a private session bus and its fake notification service
// in place before the application starts, so that no test reaches the
// desktop session of whoever runs them.
#include "test_desktop_fixture.h"

#include <cstdio>

namespace hidvarnok::test {
namespace {

FakeNotificationService* g_service = nullptr;

}  // namespace

FakeNotificationService& NotificationService()
{
    return *g_service;
}

}  // namespace hidvarnok::test

int main(int argc, char** argv)
{
    using namespace hidvarnok::test;
    setenv("HIDVARNOK_SIMULATE", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt takes the session bus's address from the environment once.
    PrivateSessionBus bus;
    if (bus.Address().empty()) {
        std::fprintf(stderr, "test_desktop: dbus-daemon did not start\n");
        return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    hidvarnok::SetSleepFunction([](int) {});
    QApplication app(argc, argv);
    FakeNotificationService service(bus.Address());
    g_service = &service;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
