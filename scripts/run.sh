#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs the program. Arguments go to the program.
# HIDVARNOK_SIMULATE=n runs it on n simulated thermometers.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target hid-varnok hidvarnok-probe
# The window keeps Config.ini in its current directory: one under build/,
# so that a run leaves nothing in the checkout.
mkdir -p build/run
cd build/run
exec ../bin/hid-varnok "$@"
