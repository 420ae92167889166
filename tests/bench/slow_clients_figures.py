#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures of the web view among slow clients: a normal GET's answer time
while ADDRESSES addresses (127.0.0.2 ...) hold 32 connections each that are
slow in the way KIND says, each opened again as soon as the server closes it:

  head    send their request head a byte a second and never finish it (slowloris)
  body    send a head with "Content-Length: 100000000", then a byte a second
  reader  ask for Chart.js (or the page) 16 times over, with a 1 KB receive
          buffer, and never read
  all     a third of the connections each

The normal client asks for /api/v1/thermometers on a new connection every
0.5 s (the next request at the next half second after an answer, so a slow
answer leaves out the slots it spans), first for 5 s without the slow
clients, then for SECONDS among them; it prints the count, the median, the
95th percentile and the worst answer time, how many got no whole answer
within 10 s, and the service's resident memory idle and at its highest
among the slow clients. The service runs 32 simulated thermometers.

  tests/bench/slow_clients_figures.py [BINARY] [SECONDS] [ADDRESSES] [KIND]
  (defaults: build/bin/hid-varnok-service, 60, 10, head)
"""
import math
import multiprocessing
import os
import re
import resource
import select
import selectors
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PER_ADDRESS = 32
HEAD = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
BODY_HEAD = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n"
READ = b"GET /javascript/chart.js/chart.min.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" * 16
KINDS = ("head", "body", "reader")
DRIBBLE = b"X-Pad: 0\r\n"  # sent a byte at a time, over and over
DRIBBLE_EVERY = 1.0
POLL = b"GET /api/v1/thermometers HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
POLL_EVERY = 0.5
TIMEOUT = 10.0
BASELINE_SECONDS = 5.0
RAMP_SECONDS = 3.0  # the slow clients' connections all open before measuring


def raise_open_files(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        limit = needed if hard == resource.RLIM_INFINITY else min(needed, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard))


def start_service(binary, work):
    with open(os.path.join(work, "Config.ini"), "w") as config:
        config.write(f"[ConfigInfo]\nReadInterval=1\nSaveFileDirectroy={work}/logs/\n")
    err = open(os.path.join(work, "err"), "w+")
    service = subprocess.Popen(
        [binary, "--headless", "--all", "--config", "Config.ini", "--web-listen", "127.0.0.1:0"],
        cwd=work, env=dict(os.environ, HIDVARNOK_SIMULATE="32"),
        stdout=subprocess.DEVNULL, stderr=err)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and service.poll() is None:
        err.seek(0)
        found = re.search(r"web view: serving on port (\d+)", err.read())
        if found:
            return service, int(found.group(1))
        time.sleep(0.1)
    service.kill()
    err.seek(0)
    sys.exit(f"the service did not say its port:\n{err.read()}")


class SlowConnection:
    """One connection of a slow client: its head begun, a byte more now and
    then; or its requests sent, and its answers never read."""

    def __init__(self, address, kind, port, selector):
        self.address = address
        self.kind = kind
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if kind == "reader":
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        self.sock.setblocking(False)
        self.sock.bind((address, 0))
        self.sock.connect_ex(("127.0.0.1", port))
        self.sent = 0
        self.due = math.inf  # the head goes once connected
        selector.register(self.sock, selectors.EVENT_READ | selectors.EVENT_WRITE, self)

    def send_due(self, now):
        """Sends what is due; False when the connection is gone."""
        if self.kind == "reader" and self.sent:
            self.due = math.inf  # nothing more: it only never reads
            return True
        first = {"head": HEAD, "body": BODY_HEAD, "reader": READ}[self.kind]
        more = b"x" if self.kind == "body" else DRIBBLE[(self.sent - 1) % len(DRIBBLE):][:1]
        try:
            self.sock.send(first if self.sent == 0 else more)
        except (BlockingIOError, InterruptedError):
            return True
        except OSError:
            return False
        self.sent += 1
        self.due = now + DRIBBLE_EVERY
        return True


def slow_clients(port, addresses, kind, stop, opened):
    """Runs in a process of its own, so its work never delays the timed client."""
    selector = selectors.DefaultSelector()
    # A reader never reads: it hears of its closing by a hang-up alone.
    hangups = select.poll()
    readers = {}
    connections = []

    def open_one(address, kind):
        connections.append(SlowConnection(address, kind, port, selector))
        with opened.get_lock():
            opened.value += 1

    def close(connection):
        if connection.sock.fileno() in readers:
            hangups.unregister(connection.sock)
            del readers[connection.sock.fileno()]
        else:
            selector.unregister(connection.sock)
        connection.sock.close()
        connections.remove(connection)
        open_one(connection.address, connection.kind)

    for address in addresses:
        for n in range(PER_ADDRESS):
            open_one(address, KINDS[n % len(KINDS)] if kind == "all" else kind)
    while not stop.is_set():
        now = time.monotonic()
        wait = min(0.2, max(0.0, min(c.due for c in connections) - now))
        for key, events in selector.select(wait):
            connection = key.data
            if events & selectors.EVENT_READ:
                try:
                    gone = connection.sock.recv(4096) == b""
                except (BlockingIOError, InterruptedError):
                    gone = False
                except OSError:
                    gone = True
                if gone:
                    close(connection)
                    continue
            if events & selectors.EVENT_WRITE:
                if connection.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                    close(connection)
                    continue
                connection.due = time.monotonic()
                if connection.kind == "reader":
                    selector.unregister(connection.sock)
                    readers[connection.sock.fileno()] = connection
                    hangups.register(connection.sock, select.POLLRDHUP | select.POLLHUP | select.POLLERR)
                else:
                    selector.modify(connection.sock, selectors.EVENT_READ, connection)
        for fd, _ in hangups.poll(0):
            close(readers[fd])
        now = time.monotonic()
        for connection in [c for c in connections if c.due <= now]:
            if not connection.send_due(now):
                close(connection)
    for connection in connections:
        connection.sock.close()


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))


def poll_once(port):
    """The seconds to a whole answer of status 200; None when none came within
    the time-out, an error text when the answer failed."""
    start = time.monotonic()
    deadline = start + TIMEOUT
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as sock:
            sock.sendall(POLL)
            answer = b""
            while True:
                sock.settimeout(max(0.001, deadline - time.monotonic()))
                chunk = sock.recv(65536)
                if not chunk:
                    break
                answer += chunk
    except socket.timeout:
        return None
    except OSError as error:
        return str(error)
    took = time.monotonic() - start
    if took > TIMEOUT:
        return None
    status = answer.split(b"\r\n", 1)[0]
    if not status.startswith(b"HTTP/1.1 200"):
        return f"answer {status.decode(errors='replace') or '(none)'}"
    return took


def poll_for(port, seconds):
    times, timed_out, failed = [], 0, []
    start = time.monotonic()
    slot = 0
    while slot * POLL_EVERY < seconds:
        time.sleep(max(0.0, start + slot * POLL_EVERY - time.monotonic()))
        result = poll_once(port)
        if result is None:
            timed_out += 1
        elif isinstance(result, str):
            failed.append(result)
        else:
            times.append(result)
        slot = max(slot + 1, math.ceil((time.monotonic() - start) / POLL_EVERY))
    return times, timed_out, failed


def report(title, seconds, times, timed_out, failed):
    count = len(times) + timed_out + len(failed)
    print(f"{title}: {count} requests in {seconds:g} s, {len(times)} answered, "
          f"{timed_out} timed out ({TIMEOUT:g} s), {len(failed)} failed")
    if times:
        ordered = sorted(times)
        p95 = ordered[math.ceil(0.95 * len(ordered)) - 1]
        print(f"  answer time: median {statistics.median(ordered) * 1000:.1f} ms, "
              f"95th percentile {p95 * 1000:.1f} ms, worst {ordered[-1] * 1000:.1f} ms")
    for text in sorted(set(failed)):
        print(f"  {failed.count(text)} x {text}")


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/hid-varnok-service")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    kind = sys.argv[4] if len(sys.argv) > 4 else "head"
    if kind not in KINDS + ("all",):
        sys.exit(f"KIND is one of {', '.join(KINDS + ('all',))}")
    addresses = [f"127.0.{(n + 2) // 256}.{(n + 2) % 256}" for n in range(count)]
    raise_open_files(count * PER_ADDRESS * 2 + 256)
    with tempfile.TemporaryDirectory() as work:
        service, port = start_service(binary, work)
        try:
            time.sleep(3)  # every thermometer has read
            report("without slow clients", BASELINE_SECONDS, *poll_for(port, BASELINE_SECONDS))
            idle = rss_kb(service.pid)
            stop = multiprocessing.Event()
            opened = multiprocessing.Value("l", 0)
            slow = multiprocessing.Process(target=slow_clients, args=(port, addresses, kind, stop, opened))
            slow.start()
            time.sleep(RAMP_SECONDS)
            first = opened.value
            peak = [idle]
            watching = threading.Event()

            def watch_memory():
                while not watching.wait(0.5):
                    peak[0] = max(peak[0], rss_kb(service.pid))

            watcher = threading.Thread(target=watch_memory)
            watcher.start()
            results = poll_for(port, seconds)
            watching.set()
            watcher.join()
            reopened = opened.value - first
            stop.set()
            slow.join()
            report(f"among {count} addresses x {PER_ADDRESS} slow connections ({kind})", seconds, *results)
            print(f"  the slow clients' connections opened again meanwhile: {reopened} "
                  f"({reopened / seconds:.1f}/s)")
            print(f"  resident memory: {idle / 1024:.1f} MB idle, {peak[0] / 1024:.1f} MB at most among them")
        finally:
            service.terminate()
            try:
                service.wait(10)
            except subprocess.TimeoutExpired:
                service.kill()
                service.wait()


if __name__ == "__main__":
    main()
