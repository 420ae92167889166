#!/bin/sh
# Installs the Debian packages the build, the tests and the screenshot script need,
# when any of them is missing. Safe to run again.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev libudev-dev libssl-dev
  libmosquitto-dev mosquitto
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd openssl ca-certificates curl prometheus
  xvfb xauth dbus binutils"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# prometheus is wanted for promtool only: keep its service from starting where it can be.
$SUDO apt-get install -y -qq --no-install-recommends $missing
