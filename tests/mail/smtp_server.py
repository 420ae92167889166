#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An aiosmtpd server for the mail tests: AUTH LOGIN against one account, in plain
text, with STARTTLS, or with TLS from the first byte, on a loopback port; or a
relay that offers no AUTH and takes mail without a login.

Prints "PORT <n>" once it listens. Each delivered message is written to
OUTDIR/msg-N.eml with its envelope in OUTDIR/msg-N.json; OUTDIR/events.log gets
one line per connection and per command the handler sees. Ends when its
standard input closes (the test is over, or the test died) or on SIGTERM.
"""
import argparse
import asyncio
import json
import logging
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["plain", "starttls", "tls", "relay"], required=True)
    p.add_argument("--outdir", required=True)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", default="reporter")
    p.add_argument("--password", default="s3cret!")
    return p.parse_args()


class Recorder:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    def event(self, text):
        with open(os.path.join(self.outdir, "events.log"), "a", encoding="utf-8") as f:
            f.write(text + "\n")

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.event("EHLO " + hostname)
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        self.event("HELO " + hostname)
        session.host_name = hostname
        return "250 {}".format(server.hostname)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.event("MAIL " + address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.event("RCPT " + address)
        if address.startswith("refused"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, "msg-%d" % self.count)
        tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump({
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "login": session.auth_data.login.decode("utf-8", "replace")
                if isinstance(session.auth_data, LoginPassword) else None,
                "tls": tls,
                "helo": session.host_name,
            }, f)
        os.rename(base + ".eml.part", base + ".eml")   # whole files only
        self.event("DATA %d" % self.count)
        return "250 Message accepted for delivery"


class RecordingSMTP(SMTP):
    def __init__(self, recorder, *args, **kwargs):
        super().__init__(recorder, *args, **kwargs)
        self.recorder = recorder

    def connection_made(self, transport):
        if self._original_transport is None and self.transport is None:
            self.recorder.event("CONNECT")
        super().connection_made(transport)


def main():
    args = parse_args()
    # The tests provoke failed handshakes and plain-text AUTH on purpose: quiet.
    logging.disable(logging.CRITICAL)
    warnings.simplefilter("ignore")
    recorder = Recorder(args.outdir)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode("utf-8")
              and auth_data.password == args.password.encode("utf-8"))
        recorder.event("AUTH %s %s" % (mechanism, "ok" if ok else "refused"))
        # handled=False: aiosmtpd itself answers a refusal with 535.
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    tls_context = None
    if args.mode not in ("plain", "relay"):
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.cert, args.key)

    def factory():
        return RecordingSMTP(
            recorder,
            hostname="hidvarnok-test",
            tls_context=tls_context if args.mode == "starttls" else None,
            require_starttls=args.mode == "starttls",
            auth_required=args.mode != "relay",
            # Plain text and TLS from the first byte: aiosmtpd sees no STARTTLS.
            auth_require_tls=args.mode == "starttls",
            # A relay offers no AUTH at all.
            authenticator=None if args.mode == "relay" else authenticator,
        )

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host=args.host, port=args.port,
        ssl=tls_context if args.mode == "tls" else None))
    port = server.sockets[0].getsockname()[1]

    def stdin_readable():
        if not os.read(sys.stdin.fileno(), 4096):
            loop.stop()

    loop.add_reader(sys.stdin.fileno(), stdin_readable)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
