#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots of the window reading a simulated thermometer under
# Xvfb: docs/screenshot.png in English (the README's) and
# docs/screenshot-zh_CN.png on a Chinese desktop (the Chinese translation);
# and docs/screenshot-all.png, the window at 1280x800 following 32 named
# simulated thermometers (ReadAll=1), as tests/window/screenshot_ocr.sh takes
# and reads it back. Needs ImageMagick's import and tesseract (setup.sh).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDVARNOK_TESTS=OFF >/dev/null
cmake --build build-app --target hid-varnok
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program="$PWD/build-app/bin/hid-varnok"

# shot LANG FILE [THERMOMETERS [SETTINGS]]: the window on a desktop of that
# language, on that many simulated thermometers (1), with those lines added
# to Config.ini.
shot() {
  out="$PWD/docs/$2"
  printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=5\nSaveFileDirectroy=%s/logs/\n%b' "$work" "${4:-}" > "$work/Config.ini"
  (cd "$work" && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" HIDVARNOK_SIMULATE="${3:-1}" \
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
tests/window/screenshot_ocr.sh "$program" en_US.UTF-8 eng "$PWD/docs/screenshot-all.png"
echo "wrote $PWD/docs/screenshot-all.png"
