#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages (scripts/package.sh, with lintian), installs them
# on this machine, exercises what they installed, purges them and checks that
# nothing of them is left. Needs root (or sudo). Ends with PASSED or FAILED.
set -u
cd "$(dirname "$0")/../.." || exit 1
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES="hid-varnok libhidvarnok1 libhidvarnok-dev"
work=$(mktemp -d)
failures=0

check() {  # check NAME COMMAND...: runs the command, records its outcome
  name=$1; shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok    $name"
  else
    echo "FAIL  $name"; sed 's/^/      /' "$work/out"
    failures=$((failures + 1))
  fi
}

# unit_names FILE DIRECTIVE UNIT: a DIRECTIVE= line of the unit file names UNIT.
# shellcheck disable=SC2317  # run through check
unit_names() {
  grep -E "^$2=" "$1" | cut -d= -f2- | xargs -n1 | grep -Fqx "$3" || { echo "no $2=$3 in $1"; return 1; }
}

finish() {
  rm -rf "$work"
  if [ "$failures" -eq 0 ]; then echo "PACKAGE CHECKS PASSED"; exit 0; fi
  echo "PACKAGE CHECKS FAILED: $failures"; exit 1
}

# udevadm, to read the rule as udev does: a machine without udev running may
# lack the package.
check "udev is installed, to check the rule with" ./scripts/setup.sh udev

if ! ./scripts/package.sh; then
  echo "FAIL  packages built and lintian-clean"; failures=1; finish
fi
echo "ok    packages built, lintian reports no errors"

debs=""
for p in $PACKAGES; do debs="$debs ./build-deb/${p}_*.deb"; done
# shellcheck disable=SC2086  # the globs are meant to expand
if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $debs >"$work/out" 2>&1; then
  echo "FAIL  apt-get install"; cat "$work/out"; failures=1; finish
fi
echo "ok    apt-get install$debs"
# What they installed, to look for after the purge (directories aside).
for p in $PACKAGES; do dpkg-query -L "$p"; done | while read -r f; do [ -d "$f" ] || echo "$f"; done >"$work/files"

unit=$(grep '/hid-varnok\.service$' "$work/files")
rule=$(grep '/70-hidvarnok\.rules$' "$work/files")
version=$(dpkg-query -W -f='${Version}' hid-varnok)

check "hid-varnok --version says $version" sh -c "hid-varnok --version | grep -Fx 'hid-varnok $version'"
check "hid-varnok-service --once on a simulated thermometer" env HIDVARNOK_SIMULATE=1 hid-varnok-service --once
check "systemd-analyze security: $unit at 2.0 or lower" systemd-analyze security --offline=true --threshold=20 "$unit"
# --man=no: the man page is checked below, without needing man-db.
check "systemd-analyze verify $unit" systemd-analyze verify --man=no "$unit"
# The unit's device list is fixed when it starts: the hid module, which owns
# the hidraw major, is loaded before, by systemd's modprobe@.service and the
# modprobe of kmod (recommended), so a thermometer plugged in later is let in.
check "$unit wants modprobe@hid.service" unit_names "$unit" Wants modprobe@hid.service
check "$unit starts after modprobe@hid.service" unit_names "$unit" After modprobe@hid.service
check "modprobe@hid.service is there to load hid" systemd-analyze verify --man=no modprobe@hid.service
check "modprobe is installed for it" test -x /sbin/modprobe
check "the service user exists" getent passwd hidvarnok
check "man pages" sh -c "grep -E '/man1/hid-varnok.1.gz\$|/man8/hid-varnok-service.8.gz\$|/man1/hidvarnok-probe.1.gz\$' '$work/files' | xargs -r ls | wc -l | grep -qx 3"
# Someone with the package alone can turn the web view on: the README, an
# example of every web key, and the man page's port, drop-in and file modes.
check "the README is installed" sh -c "grep -E '/usr/share/doc/hid-varnok/README.md(.gz)?\$' '$work/files' | xargs -r zgrep -q '^## Web view'"
# It is the users' README: what it is, the outputs, where files go and what
# to do when something fails; nothing of the source tree, no images.
readme=$(grep -E '/usr/share/doc/hid-varnok/README.md(.gz)?$' "$work/files")
for heading in '## Settings' '### E-mail reports' '## Where files go' '## Troubleshooting' '## Licence'; do
  check "the README has $heading" sh -c "zcat -f '$readme' | grep -Fqx '$heading'"
done
check "the README names nothing of the source tree and shows no image" sh -c "
  ! zcat -f '$readme' | grep -nE 'scripts/|build/|build-deb|\\]\\(docs/|!\\['"
# The licences, in the machine-readable copyright file of each package.
for p in $PACKAGES; do
  copyright=/usr/share/doc/$p/copyright
  check "$copyright is machine-readable" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
  for licence in 'GPL-3+' 'LGPL-2.1+'; do
    check "$copyright has a paragraph for $licence" grep -Fqx "License: $licence" "$copyright"
  done
done
example=$(grep '/examples/Config.ini$' "$work/files")
for key in WebListen WebTlsCert WebTlsKey WebUsersFile WebPlainLogin WebHostNames; do
  check "$example shows $key" grep -Eq "^;?$key=" "$example"
done
manual=$(grep '/man8/hid-varnok-service.8.gz$' "$work/files")
for text in 'default port is' '8367' 'systemctl edit hid-varnok' 'chgrp hidvarnok' 'chmod 640'; do
  check "hid-varnok-service(8) says $text" sh -c "zcat '$manual' | sed 's/\\\\-/-/g' | grep -Fq '$text'"
done
if udevadm verify --help >/dev/null 2>&1; then
  check "udevadm verify $rule" udevadm verify "$rule"
else
  # udevadm of systemd 252 has no verify: udevadm test reads every rule file
  # and names the file and line of each fault it finds.
  check "udevadm test reads $rule without complaint" sh -c "
    out=\$(udevadm test /sys/class/mem/null 2>&1)
    echo \"\$out\" | grep -q 'Reading rules file: .*/70-hidvarnok.rules\$' || { echo \"\$out\"; exit 1; }
    ! echo \"\$out\" | grep '70-hidvarnok.rules:'"
fi
check "a C program built with pkg-config --cflags --libs hidvarnok" sh -c "
  cc -Wall -Werror -o '$work/use_library' tests/package/use_library.c \$(pkg-config --cflags --libs hidvarnok) &&
  HIDVARNOK_SIMULATE=1 '$work/use_library'"

# shellcheck disable=SC2086  # one word per package
if DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq $PACKAGES >"$work/out" 2>&1; then
  echo "ok    apt-get purge"
else
  echo "FAIL  apt-get purge"; cat "$work/out"; failures=$((failures + 1))
fi
check "nothing of the packages is left" sh -c "
  left=\$(while read -r f; do [ -e \"\$f\" ] && echo \"\$f\"; done <'$work/files'); [ -z \"\$left\" ] || { echo \"\$left\"; exit 1; }"
check "nothing named hid-varnok or hidvarnok is left in /usr" sh -c "
  left=\$(find /usr -path /usr/local -prune -o \( -name '*hid-varnok*' -o -name '*hidvarnok*' \) -print 2>/dev/null); [ -z \"\$left\" ] || { echo \"\$left\"; exit 1; }"
finish
