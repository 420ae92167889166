// SPDX-License-Identifier: GPL-3.0-or-later
// Test main for widget tests: GoogleTest inside a QApplication on the
// offscreen platform (unless the environment chose another).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No pop-ups on the developer's desktop: the tests use no session bus.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
