#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/web.png: the web view of the service on three simulated
# thermometers (--all), as headless Chromium shows it at a laptop's width,
# after the curve has gathered a few minutes. BUILD names the build directory
# (default build-app, configured here); MINUTES how long to gather (default 3).
set -e
# Chromium will not start its sandbox as root; every other user keeps it.
no_sandbox=""; [ "$(id -u)" -ne 0 ] || no_sandbox="--no-sandbox"
cd "$(dirname "$0")/.."
./scripts/setup.sh
build=${BUILD:-build-app}
if [ -z "$BUILD" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDVARNOK_TESTS=OFF >/dev/null
  cmake --build "$build" --target hid-varnok-service
fi
mkdir -p docs
work=$(mktemp -d)
service=""
trap '[ -n "$service" ] && kill "$service" 2>/dev/null; wait; rm -rf "$work"' EXIT
printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=5\nSaveFileDirectroy=%s/logs/\nm_AUpper=23\nm_ALower=0\n[Thermometers]\nsim-1.1=Freezer A\nsim-1.2=Lab bench\n' \
  "$work" > "$work/Config.ini"
(cd "$work" && HIDVARNOK_SIMULATE=3 exec "$OLDPWD/$build/bin/hid-varnok-service" --all --config Config.ini \
  --web-listen 127.0.0.1:0 >/dev/null 2>"$work/err") &
service=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^web view: serving on port \([0-9]*\)$/\1/p' "$work/err")
  [ -n "$port" ] && break
  sleep 0.2
done
[ -n "$port" ] || { cat "$work/err" >&2; exit 1; }
sleep $((${MINUTES:-3} * 60))
chromium --headless $no_sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --lang=en-US --accept-lang=en-US --hide-scrollbars \
  --window-size=1000,860 --virtual-time-budget=5000 --screenshot="$PWD/docs/web.png" "http://127.0.0.1:$port/" 2>/dev/null
echo "wrote $PWD/docs/web.png"
