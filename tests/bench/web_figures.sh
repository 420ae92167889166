#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the web view, in one run:
#  1. requests per second (ab, 8 clients) on the service's /metrics and
#     /api/v1/thermometers with 32 simulated thermometers, beside
#     node_exporter's textfile collector serving the same metrics file;
#  2. the service's resident memory and CPU with 32 thermometers at 1 Hz
#     and ten clients polling the page's JSON every second, against the
#     same without the web view (service_figures.sh does the measuring);
#  3. the page's size in bytes and its load time in headless Chromium.
#   tests/bench/web_figures.sh [BINARY] [SECONDS] [REQUESTS]
#   (defaults: build/bin/hid-varnok-service, 120, 20000)
set -e
# Chromium will not start its sandbox as root; every other user keeps it.
no_sandbox=""; [ "$(id -u)" -ne 0 ] || no_sandbox="--no-sandbox"
binary=$(realpath "${1:-build/bin/hid-varnok-service}")
seconds=${2:-120}
requests=${3:-20000}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for() { for _ in $(seq 150); do curl -sf -o /dev/null "$1" && return 0; sleep 0.2; done; echo "no answer at $1" >&2; exit 1; }
rate() { ab -q -k -c 8 -n "$requests" "$1" 2>/dev/null | awk '/^Requests per second/ { print $4 }'; }

# 1. Throughput.
port=$(free_port)
printf '[ConfigInfo]\nReadInterval=1\nSaveInterval=1\nSaveFileDirectroy=%s/logs\nWebListen=127.0.0.1:%s\n' "$work" "$port" \
  > "$work/Config.ini"
mkdir -p "$work/textfile"
(cd "$work" && HIDVARNOK_SIMULATE=32 exec "$binary" --headless --all --metrics-file "$work/textfile/hidvarnok.prom" \
  > /dev/null 2> "$work/err") &
pids="$pids $!"
exporter=$(free_port)
prometheus-node-exporter --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$work/textfile" --web.listen-address="127.0.0.1:$exporter" 2> /dev/null &
pids="$pids $!"
wait_for "http://127.0.0.1:$port/metrics"
wait_for "http://127.0.0.1:$exporter/metrics"
sleep 10  # every thermometer has read
echo "requests per second, 8 clients, $requests requests each, 32 thermometers:"
echo "  service /metrics:              $(rate "http://127.0.0.1:$port/metrics")"
echo "  service /api/v1/thermometers:  $(rate "http://127.0.0.1:$port/api/v1/thermometers")"
echo "  node_exporter /metrics (textfile collector, same metrics): $(rate "http://127.0.0.1:$exporter/metrics")"
echo "  bytes: service /metrics $(curl -s "http://127.0.0.1:$port/metrics" | wc -c)," \
  "/api/v1/thermometers $(curl -s "http://127.0.0.1:$port/api/v1/thermometers" | wc -c)," \
  "node_exporter /metrics $(curl -s "http://127.0.0.1:$exporter/metrics" | wc -c)"

# 3. The page (while this service runs).
page=0
for path in / page.js page.css; do
  page=$((page + $(curl -s "http://127.0.0.1:$port/$path" | wc -c)))
done
chart=$(curl -s "http://127.0.0.1:$port/javascript/chart.js/chart.min.js" | wc -c)
json=$(curl -s "http://127.0.0.1:$port/api/v1/thermometers" | wc -c)
history=$(curl -s "http://127.0.0.1:$port/api/v1/history?thermometer=sim-1.1&minutes=60" | wc -c)
chromium_ms() {
  start=$(date +%s%N)
  chromium --headless $no_sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" --dump-dom "$1" > /dev/null 2>&1
  echo $((($(date +%s%N) - start) / 1000000))
}
chromium_ms about:blank > /dev/null  # the profile made once
blank=$(chromium_ms about:blank)
loaded=$(chromium_ms "http://127.0.0.1:$port/")
echo "the page: $page bytes of its own (HTML, script, style) + $chart bytes of Chart.js;" \
  "a poll $json bytes of JSON with 32 thermometers; the first hour's curve $history bytes per thermometer"
echo "  headless Chromium: ${loaded} ms to load and dump the page, ${blank} ms for about:blank:" \
  "the page's load about $((loaded - blank)) ms"
for p in $pids; do kill "$p"; done
wait
pids=""

# 2. Memory and CPU, with and without the web view.
echo "without the web view:"
"$here/service_figures.sh" "$binary" "$seconds" 32 | sed 's/^/  /'
port=$(free_port)
(
  sleep 15
  for client in $(seq 10); do
    ( end=$(($(date +%s) + seconds - 20))
      while [ "$(date +%s)" -lt "$end" ]; do
        curl -s -o /dev/null "http://127.0.0.1:$port/api/v1/thermometers"; sleep 1
      done ) &
  done
  wait
) &
pids="$!"
echo "with the web view and ten clients polling every second:"
HIDVARNOK_BENCH_CONFIG="WebListen=127.0.0.1:$port" "$here/service_figures.sh" "$binary" "$seconds" 32 | sed 's/^/  /'
