#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The window at 1280x800 under Xvfb on 32 named simulated thermometers
# (ReadAll=1), on a desktop of the language given (LANG): tesseract must read
# at least 20 of the 32 names in the picture, the value axis' unit and its
# labels as round numbers. Usage: screenshot_ocr.sh PROGRAM LANG OCR-LANGUAGES [PICTURE]
# (PICTURE: where to keep the picture, docs/screenshot-all.png say).
set -e
program=$(realpath "$1")
lang=$2
ocr=$3
keep=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names="Freezer Cellar Kitchen Garage Attic Office Bedroom Bathroom Hallway Pantry Studio Library Workshop Greenhouse
Basement Balcony Nursery Laundry Lounge Porch Veranda Cabin Shed Barn Stable Aquarium Terrarium Cooler Fridge Oven Boiler Server"
{
  printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=5\nSaveFileDirectroy=%s/logs/\nReadAll=1\nCurveInner=1\n' "$work"
  printf 'WindowPos=0,0,1280,800\nm_ALower=10\nm_AUpper=45\n[Thermometers]\n'
  i=1
  for name in $names; do printf 'sim-1.%d=%s\n' "$i" "$name"; i=$((i + 1)); done
} > "$work/Config.ini"
(cd "$work" && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u QT_QPA_PLATFORM LANG="$lang" HIDVARNOK_SIMULATE=32 \
  xvfb-run -a -s "-screen 0 1280x800x24" sh -c "
    '$program' & pid=\$!
    sleep 15
    import -window root '$work/shot.png'
    kill \$pid; wait \$pid || true") >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
[ -s "$work/shot.png" ] || { cat "$work/run.log"; echo "no picture taken"; exit 1; }
[ -z "$keep" ] || cp "$work/shot.png" "$keep"
# Twice the size reads small print better.
convert "$work/shot.png" -resize 200% "$work/big.png"
tesseract "$work/big.png" "$work/text" -l "$ocr" --psm 11 tsv >/dev/null 2>&1
python3 - "$work/text.tsv" $names <<'PY'
import csv, math, re, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8"), delimiter="\t", quoting=csv.QUOTE_NONE))
words = [r for r in rows if r.get("text", "").strip()]
texts = [w["text"].strip() for w in words]
names = sys.argv[2:]
read = [n for n in names if any(n in t for t in texts)]
print(f"names read: {len(read)} of {len(names)}; not read: {' '.join(n for n in names if n not in read)}")
ok = len(read) >= 20
unit = any(re.fullmatch(r"[°o]?C", t) or t == "°C" for t in texts)
print("unit on the axis:", "yes" if unit else "no")
ok = ok and unit
# The value axis: numbers in one column at the left of the plot, right-aligned.
numbers = [w for w in words if re.fullmatch(r"-?\d+(\.\d+)?", w["text"].strip())]
columns = {}
for w in numbers:
    right = int(w["left"]) + int(w["width"])
    if int(w["left"]) < 1280:  # the left half of the doubled picture: the plot's left
        columns.setdefault(right // 12, []).append(w)
axis = max(columns.values(), key=len, default=[])
values = sorted(float(w["text"]) for w in axis)
print("value axis labels:", " ".join(w["text"] for w in axis))
steps = {round(b - a, 6) for a, b in zip(values, values[1:])}
def round_number(step):
    if step <= 0:
        return False
    mantissa = step / 10 ** math.floor(math.log10(step))
    return any(abs(mantissa - m) < 1e-6 for m in (1, 2, 2.5, 5))
labels_round = len(values) >= 3 and len(steps) == 1 and round_number(steps.pop())
print("round value labels:", "yes" if labels_round else "no")
ok = ok and labels_round
sys.exit(0 if ok else 1)
PY
