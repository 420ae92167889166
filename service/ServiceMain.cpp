// SPDX-License-Identifier: GPL-3.0-or-later
// hid-varnok-service: the monitor without a window (--headless), or one
// reading (--once). Links no widgets, so it stays light on a server.
#include "HeadlessService.h"

int main(int argc, char** argv)
{
    return RunService(argc, argv);
}
