#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the screenshot script need,
# when any of them is missing, the packages named as arguments (for
# scripts/package.sh), and the German locale the number formatting test runs
# under. Safe to run again.
set -e
PACKAGES="$*
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n qtkeychain-qt6-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev libudev-dev libssl-dev
  libmosquitto-dev mosquitto libcurl4-openssl-dev
  libmicrohttpd-dev libcrypt-dev zlib1g-dev apache2-utils libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd openssl ca-certificates curl prometheus testssl.sh
  libjs-chart.js chromium prometheus-node-exporter wrk
  xvfb xauth dbus gnome-keyring binutils imagemagick poppler-utils tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
  appstream desktop-file-utils systemd groff-base
  locales"
# npm, for the page tests' tools, unless a Node.js is there already.
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs npm"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # prometheus (promtool, and a server the tests start on loopback) and
  # node_exporter (a benchmark's comparison) are run by the tests themselves:
  # their own services need not start.
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
# A locale with a decimal comma: numbers in files and mails must not follow it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
# The page tests' tools (playwright-core, axe-core) from the npm registry, as
# the lock file pins them, into tests/web/page/node_modules; Playwright drives
# Debian's Chromium and downloads no browser. Again only when the lock changed.
page_tests="$(dirname "$0")/../tests/web/page"
if ! cmp -s "$page_tests/package-lock.json" "$page_tests/node_modules/.installed-lock" 2>/dev/null; then
  echo "Installing the page tests' npm packages"
  (cd "$page_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cp "$page_tests/package-lock.json" "$page_tests/node_modules/.installed-lock"
fi
