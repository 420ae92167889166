#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the headless service: resident memory and CPU time while it
# reads simulated thermometers every second (with the thermometer's real
# 500 ms wait), writes the log and the metrics file. More than one
# thermometer: all of them, with --all.
#   tests/bench/service_figures.sh [BINARY] [SECONDS] [THERMOMETERS]
#   (defaults: build/bin/hid-varnok-service, 600, 1)
set -e
binary=$(realpath "${1:-build/bin/hid-varnok-service}")
seconds=${2:-600}
count=${3:-1}
all=""
[ "$count" -gt 1 ] && all=--all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=%s/logs\n' "$work" > "$work/Config.ini"
# More keys for Config.ini (lines), as mqtt_figures.sh gives them.
[ -z "${HIDVARNOK_BENCH_CONFIG:-}" ] || printf '%s\n' "$HIDVARNOK_BENCH_CONFIG" >> "$work/Config.ini"
cd "$work"
HIDVARNOK_SIMULATE=$count "$binary" --headless $all --metrics-file "$work/metrics.prom" > "$work/out" 2> "$work/err" &
pid=$!
sleep "$seconds"
ticks=$(getconf CLK_TCK)
cpu=$(awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$pid/stat")
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
kill -TERM "$pid"
wait "$pid" || true
readings=$(wc -l < "$work/out")
echo "service over ${seconds} s with ${count} thermometer(s): ${readings} readings"
echo "  resident memory: $((rss / 1024)) MiB now, $((hwm / 1024)) MiB at most (VmRSS ${rss} kB, VmHWM ${hwm} kB)"
echo "  CPU time: ${cpu} s = $(awk -v c="$cpu" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * c / s }') % of one core"
