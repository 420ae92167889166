#!/bin/sh
# Takes docs/screenshot.png: the window reading a simulated thermometer under
# Xvfb. Needs ImageMagick's import (installed here when missing).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
command -v import >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y -qq imagemagick || sudo apt-get install -y -qq imagemagick; }
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDVARNOK_TESTS=OFF >/dev/null
cmake --build build-app --target hid-varnok
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=5\nSaveFileDirectroy=%s/logs/\n' "$work" > "$work/Config.ini"
out="$PWD/docs/screenshot.png"
program="$PWD/build-app/bin/hid-varnok"
cd "$work"
HIDVARNOK_SIMULATE=1 xvfb-run -a -s "-screen 0 1100x800x24" sh -c "
  '$program' & pid=\$!
  sleep 25
  import -window root '$out.full.png'
  kill \$pid; wait \$pid || true"
convert "$out.full.png" -trim +repage "$out"
rm -f "$out.full.png"
echo "wrote $out"
