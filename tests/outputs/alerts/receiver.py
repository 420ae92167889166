#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A webhook receiver for the push alert tests, on loopback, standard library only.

Each request (POST or GET) is written to --log as one JSON line (method,
path, headers as [name, value] pairs, body, time of arrival) when it arrives, and {"replied": n} once its
answer is sent. "PORT n" goes to standard output as soon as the port
listens (with --down: as soon as it is bound). Modes:
  --down S        bound but not listening for S seconds (connections are
                  refused), then listening; -1: never listening
  --status C      answer C (the body echoes the Authorization header, as a
                  careless receiver might) ...
  --status-count N  ... to the first N requests only, then 200
  --sleep S       wait S seconds before each answer
  --pad N         N dots before a refusal's echo, to put it across a cut
  --cert/--key    TLS
"""
import argparse
import http.server
import json
import ssl
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--log", required=True)
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--down", type=float, default=0)
parser.add_argument("--status", type=int, default=200)
parser.add_argument("--status-count", type=int, default=-1)
parser.add_argument("--sleep", type=float, default=0)
parser.add_argument("--pad", type=int, default=0)
parser.add_argument("--cert")
parser.add_argument("--key")
args = parser.parse_args()

lock = threading.Lock()
count = 0


def record(entry):
    with lock, open(args.log, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        global count
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with lock:
            count += 1
            n = count
        record({"method": self.command, "path": self.path, "headers": list(self.headers.items()),
                "body": body.decode("utf-8", "replace"), "time": time.time()})
        time.sleep(args.sleep)
        status = args.status if args.status_count < 0 or n <= args.status_count else 200
        reply = b"ok\n" if status < 300 else ("." * args.pad + "refused: " + self.headers.get("Authorization", "-")).encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        record({"replied": n})

    do_GET = do_POST

    def log_message(self, *unused):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, address):
        pass  # a client that hung up or refused the certificate


server = Server(("127.0.0.1", args.port), Handler, bind_and_activate=False)
server.server_bind()
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake happens in the request's thread, not in the accepting one.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
# Listening before the port is told, unless down: a client that connects at
# once would otherwise be refused in between.
if args.down == 0:
    server.server_activate()
print("PORT", server.server_address[1], flush=True)
if args.down < 0:
    threading.Event().wait()
if args.down > 0:
    time.sleep(args.down)
    server.server_activate()
server.serve_forever()
