#!/bin/sh
# Takes the screenshots of the window reading a simulated thermometer under
# Xvfb: docs/screenshot.png in English (the README's) and
# docs/screenshot-zh_CN.png on a Chinese desktop (the texts as they are in the
# code). Needs ImageMagick's import (installed here when missing).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
command -v import >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y -qq imagemagick || sudo apt-get install -y -qq imagemagick; }
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDVARNOK_TESTS=OFF >/dev/null
cmake --build build-app --target hid-varnok
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program="$PWD/build-app/bin/hid-varnok"

# shot LANG FILE: the window on a desktop of that language.
shot() {
  out="$PWD/docs/$2"
  printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=5\nSaveFileDirectroy=%s/logs/\n' "$work" > "$work/Config.ini"
  (cd "$work" && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" HIDVARNOK_SIMULATE=1 \
    xvfb-run -a -s "-screen 0 1100x800x24" sh -c "
      '$program' & pid=\$!
      sleep 25
      import -window root '$out.full.png'
      kill \$pid; wait \$pid || true")
  convert "$out.full.png" -trim +repage "$out"
  rm -f "$out.full.png"
  echo "wrote $out"
}

shot en_US.UTF-8 screenshot.png
shot zh_CN.UTF-8 screenshot-zh_CN.png
