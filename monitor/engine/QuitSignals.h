// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGINT end the program like a close request: the handler runs
// on the Qt event loop, never inside the signal handler.
#pragma once

#include <functional>

class QObject;

// Calls onQuit on the thread of context when SIGTERM or SIGINT arrives.
void InstallQuitSignals(QObject* context, std::function<void(int signal)> onQuit);
