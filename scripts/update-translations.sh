#!/bin/sh
# Brings translations/hid-varnok_<language>.ts up to date with the texts in
# window/ and monitor/: new texts come in unfinished, texts gone from the code
# go. Arguments name languages to start a file for (de, fr, pt_BR).
# HIDVARNOK_TS_DIR writes into another folder holding copies of the files
# (the test suite's completeness check does); LUPDATE names the lupdate program.
set -e
cd "$(dirname "$0")/.."
dir=${HIDVARNOK_TS_DIR:-translations}
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
set -- $(for language in "$@"; do echo "$dir/hid-varnok_$language.ts"; done) $(ls "$dir"/hid-varnok_*.ts 2>/dev/null)
[ $# -gt 0 ] || { echo "no translations in $dir; name a language to start one" >&2; exit 1; }
# No line numbers in the files: edits elsewhere in a source file leave them alone.
exec "$lupdate" -silent -locations none -no-obsolete -extensions cpp,h window monitor -ts "$@"
