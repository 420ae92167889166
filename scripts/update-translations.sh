#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Brings translations/hid-varnok_<language>.ts up to date with the texts that
# window/ and monitor/ mark for translation: new texts come in unfinished,
# texts gone from the code go. Arguments name languages to start a file for
# (de, fr, pt_BR). HIDVARNOK_TS_DIR works on the files of another folder (the
# test suite's completeness check works on copies); LUPDATE names lupdate.
set -e
cd "$(dirname "$0")/.."
dir=${HIDVARNOK_TS_DIR:-translations}
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
for language in "$@"; do
  [ -e "$dir/hid-varnok_$language.ts" ] || "$lupdate" -silent -target-language "$language" -ts "$dir/hid-varnok_$language.ts"
done
set -- "$dir"/hid-varnok_*.ts
[ -e "$1" ] || { echo "no translations in $dir; name a language to start one" >&2; exit 1; }
# No line numbers in the files: edits elsewhere in a source file leave them alone.
exec "$lupdate" -silent -locations none -no-obsolete -extensions cpp,h window monitor -ts "$@"
