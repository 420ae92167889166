#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the test certificates in DIR with the openssl command line tool:
#   ca.pem                    the tests' own CA (the file given to the client)
#   server.pem / server.key   signed by it, for localhost, 127.0.0.1 and the extra IPs
#   wrongname.pem / .key      signed by it, for another name only
#   rogue.pem / rogue.key     for the right names, signed by a CA nobody trusts
# Usage: make_certs.sh DIR [EXTRA_IP...]
set -eu
dir=$1
shift
cd "$dir"
san="DNS:localhost,IP:127.0.0.1"
for ip in "$@"; do san="$san,IP:$ip"; done

new_ca() { # name
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=HIDVarnok test $1" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    2>/dev/null
}
new_cert() { # name ca san
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -out "$1.pem" -days 2 -extfile "$1.ext" 2>/dev/null
}

new_ca ca
new_ca rogueca
new_cert server ca "$san"
new_cert wrongname ca "DNS:other.example"
new_cert rogue rogueca "$san"
