#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the web view's logins over HTTPS against a users file of
# cost-12 bcrypt entries (htpasswd -B -C 12), 3 simulated thermometers:
#  1. the service's CPU time for 20 polls by a logged-in client, each on a
#     connection of its own (a TLS handshake and a login each time);
#  2. requests per second of logged-in polling with keep-alive (wrk, 8
#     connections) on /api/v1/thermometers;
#  3. a logged-in client's poll, once a second on one kept connection, while
#     8 clients from other addresses send wrong passwords: its worst and
#     median answer time.
#   tests/bench/login_figures.sh [BINARY] [SECONDS]
#   (defaults: build/bin/hid-varnok-service, 15)
set -e
binary=$(realpath "${1:-build/bin/hid-varnok-service}")
seconds=${2:-15}
work=$(mktemp -d)
pids=""
cleanup() { for p in $pids; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"; }
trap cleanup EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="https://localhost:$port/api/v1/thermometers"
login="ann:open sesame"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
htpasswd -cbB -C 12 "$work/users" ann "open sesame" 2> /dev/null
chmod 600 "$work/key.pem" "$work/users"
printf '[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy=%s/logs\nWebListen=127.0.0.1:%s\nWebTlsCert=%s\nWebTlsKey=%s\nWebUsersFile=%s\n' \
  "$work" "$port" "$work/cert.pem" "$work/key.pem" "$work/users" > "$work/Config.ini"
(cd "$work" && HIDVARNOK_SIMULATE=3 exec "$binary" --headless --all > /dev/null 2> "$work/err") &
service=$!
pids="$service"
for _ in $(seq 150); do
  curl -sf --cacert "$work/cert.pem" -u "$login" -o /dev/null "$url" && break
  sleep 0.2
done
sleep 3

cpu_ms() { awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / tick }' "/proc/$service/stat"; }
before=$(cpu_ms)
for _ in $(seq 20); do curl -sf --cacert "$work/cert.pem" -u "$login" -o /dev/null "$url"; done
after=$(cpu_ms)
echo "CPU of 20 logged-in polls, each on a new HTTPS connection: $(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }') ms"

authorization="Authorization: Basic $(printf '%s' "$login" | base64)"
rate=$(wrk -t 2 -c 8 -d "${seconds}s" -H "$authorization" "$url" | awk '/^Requests\/sec/ { print $2 }')
echo "logged-in HTTPS polling with keep-alive (wrk, 8 connections, ${seconds} s): $rate requests/s"

sleep 61  # the guesses of the next step start with a clean slate of failures
for a in $(seq 2 9); do
  ( end=$(($(date +%s) + seconds))
    while [ "$(date +%s)" -lt "$end" ]; do
      curl -s --cacert "$work/cert.pem" --interface "127.0.0.$a" -u "ann:wrong $a" -o /dev/null "$url" || true
    done ) &
  pids="$pids $!"
done
sleep 1
urls=""
for _ in $(seq $((seconds - 2))); do urls="$urls -o /dev/null $url"; done
# shellcheck disable=SC2086
curl -s --cacert "$work/cert.pem" -u "$login" --rate 1/s -w '%{time_total}\n' $urls > "$work/times"
sort -n "$work/times" | awk '{ t[NR] = $1 } END {
  printf "a logged-in poll a second on one connection while 8 addresses guess passwords: worst %.3f s, median %.3f s (%d polls)\n",
    t[NR], t[int((NR + 1) / 2)], NR }'
