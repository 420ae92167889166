#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The headless service's device writes (write_bytes of /proc/PID/io) and CPU
# while it follows simulated thermometers every second with the CSV log
# (SaveInterval=1) and the history store, three runs side by side, each in a
# folder of its own on the disk that holds the temporary folder: the metrics
# file on that disk, the metrics file in memory (/dev/shm, as the unit keeps
# it in /run; a tmpfs counts no writes), no metrics file. The bytes are counted per
# thread: the CSV log's ("log", one a thermometer), the store's ("history")
# and the rest (the engine's thread: the metrics file), from WARMUP s after
# the start (the store's creation aside) to the end, scaled to a day.
#   tests/bench/wear_figures.sh [BINARY] [SECONDS] [THERMOMETERS] [WARMUP]
#   (defaults: build/bin/hid-varnok-service, 300, 32, 30)
set -e
binary=$(realpath "${1:-build/bin/hid-varnok-service}")
seconds=${2:-300}
count=${3:-32}
warmup=${4:-30}
all=""
[ "$count" -gt 1 ] && all=--all
work=$(mktemp -d)
memory=$(mktemp -d /dev/shm/wear_figures.XXXXXX)
trap 'rm -rf "$work" "$memory"' EXIT

# "log history rest" bytes of a process's threads.
thread_bytes() {
    for task in /proc/"$1"/task/*; do
        printf '%s %s\n' "$(cat "$task/comm")" "$(awk '$1 == "write_bytes:" { print $2 }' "$task/io")"
    done | awk '{ if ($1 == "log") l += $2; else if ($1 == "history") h += $2; else r += $2 }
                END { printf "%d %d %d\n", l, h, r }'
}
cpu_seconds() { awk -v t="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }

runs="on-disk in-memory none"
for run in $runs; do
    mkdir -p "$work/$run"
    printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=%s/logs\n' "$work/$run" > "$work/$run/Config.ini"
    case $run in
    on-disk) metrics="--metrics-file $work/$run/metrics.prom" ;;
    in-memory) metrics="--metrics-file $memory/metrics.prom" ;;
    *) metrics="" ;;
    esac
    # Its lines into a pipe, as into the journal under the unit: not its disk writes.
    (cd "$work/$run" || exit; HIDVARNOK_SIMULATE="$count" "$binary" --headless $all $metrics 2> err & echo $! > pid; wait) \
        | wc -l > "$work/$run/readings" &
done
# Each run's thread bytes and CPU seconds into bytesN and cpuN.
snapshot() {
    for run in $runs; do
        pid=$(cat "$work/$run/pid")
        thread_bytes "$pid" > "$work/$run/bytes$1"
        cpu_seconds "$pid" > "$work/$run/cpu$1"
    done
}
sleep "$warmup"
snapshot 0
sleep "$seconds"
snapshot 1
for run in $runs; do kill -TERM "$(cat "$work/$run/pid")"; done
wait || true

echo "service with ${count} thermometer(s) every second, ${seconds} s measured after ${warmup} s ($(cat "$work/on-disk/readings") readings in the first run):"
for run in $runs; do
    paste "$work/$run/bytes0" "$work/$run/bytes1" "$work/$run/cpu0" "$work/$run/cpu1" | awk -v run="$run" -v s="$seconds" '
        function day(b) { return sprintf("%.1f MB", (b) * 86400 / s / 1e6) }
        { log_ = $4 - $1; store = $5 - $2; rest = $6 - $3
          printf "  metrics file %s: device writes a day: %s without the CSV log (the store %s, the rest %s), the CSV log %s; CPU %.3f %% of one core\n",
                 run, day(store + rest), day(store), day(rest), day(log_), 100 * ($8 - $7) / s }'
done
