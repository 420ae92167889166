#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages hid-varnok, libhidvarnok1 and libhidvarnok-dev
# into build-deb/ and checks them with lintian. Builds a copy of the tree in
# build-deb/src/, so that the build leaves nothing in the tree itself.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh debhelper dpkg-dev lintian
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# Whatever debian/control asks for beyond what setup.sh installed.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get build-dep -y -qq --no-install-recommends ./ >/dev/null

out=build-deb
rm -rf "$out"
mkdir -p "$out/src"
tar -c --exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude=./Testing . | tar -x -C "$out/src"
# A rebuild compiles only what changed, where ccache is at hand.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$PWD/$out/src"
fi
echo "Building the packages (log: $out/build.log)"
if ! (cd "$out/src" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "package build failed; see $out/build.log" >&2
  exit 1
fi
rm -rf "$out/src"

echo "Packages in $out/:"
ls "$out"
# Errors fail the script; warnings are shown (the README lists the ones left).
lintian --fail-on error --info "$out"/*.changes
