#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The service's figures with MQTT off and on: service_figures.sh twice, the
# second time publishing every reading (and the discovery message) to a
# private mosquitto on loopback; then the CPU time MQTT adds per reading.
#   tests/bench/mqtt_figures.sh [BINARY] [SECONDS]   (defaults as service_figures.sh)
set -e
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser %s\n' "$port" "$(id -un)" \
  > "$work/mosquitto.conf"
/usr/sbin/mosquitto -c "$work/mosquitto.conf" 2> "$work/broker.log" &
broker=$!
trap 'kill "$broker"; rm -rf "$work"' EXIT
sleep 1
echo "MQTT off:"
"$here/service_figures.sh" "$@" | tee "$work/off"
echo "MQTT on (broker 127.0.0.1:$port):"
HIDVARNOK_BENCH_CONFIG="MqttBroker=127.0.0.1:$port" "$here/service_figures.sh" "$@" | tee "$work/on"
figures() { # file -> "readings cpu"
  awk '/readings$/ { r = $(NF - 1) } /CPU time/ { c = $3 } END { print r, c }' "$1"
}
set -- $(figures "$work/off") $(figures "$work/on")
awk -v r0="$1" -v c0="$2" -v r1="$3" -v c1="$4" 'BEGIN {
  printf "CPU time per reading: %.0f us with MQTT off, %.0f us on; MQTT adds %.0f us per published reading\n",
    1e6 * c0 / r0, 1e6 * c1 / r1, 1e6 * (c1 / r1 - c0 / r0) }'
