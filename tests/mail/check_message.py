#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks one delivered message (as the SMTP server received it) with Python's
email package. Prints every problem found and exits 1 if there was any.

  check_message.py FILE --from ADDR --to ADDR[,ADDR...] --subject TEXT
                   (--body TEXT | --body-regex RE) [--text-type text/html] [--plain-regex RE]
                   [--attach PATH]...
"""
import argparse
import email
import email.policy
import email.utils
import re
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file")
    p.add_argument("--from", dest="sender", required=True)
    p.add_argument("--from-name")
    p.add_argument("--to", required=True)
    p.add_argument("--subject", required=True)
    p.add_argument("--body")
    p.add_argument("--body-regex")
    p.add_argument("--text-type", default="text/html")
    # The text part is a multipart/alternative: this plain text, then the body.
    p.add_argument("--plain-regex")
    p.add_argument("--attach", action="append", default=[])
    a = p.parse_args()
    problems = []

    def check(ok, text):
        if not ok:
            problems.append(text)

    raw = open(a.file, "rb").read()
    lines = raw.split(b"\r\n")
    check(all(b"\n" not in l and b"\r" not in l for l in lines), "a line break other than CR LF")
    check(all(len(l) <= 998 for l in lines), "a line longer than 998 bytes")

    msg = email.message_from_bytes(raw, policy=email.policy.default)
    for part in msg.walk():
        check(not part.defects, "defects in %s: %r" % (part.get_content_type(), part.defects))

    for name in ("From", "To", "Subject", "Date", "Message-ID", "MIME-Version"):
        check(len(msg.get_all(name, [])) == 1, "%s: %d times" % (name, len(msg.get_all(name, []))))
    check(str(msg.get("MIME-Version", "")).strip() == "1.0", "MIME-Version %r" % msg.get("MIME-Version"))

    senders = msg["From"].addresses if msg["From"] else ()
    check(len(senders) == 1 and senders[0].addr_spec == a.sender, "From %r" % msg["From"])
    if a.from_name is not None and senders:
        check(senders[0].display_name == a.from_name, "From name %r" % senders[0].display_name)
    to = [x.addr_spec for x in msg["To"].addresses] if msg["To"] else []
    check(to == a.to.split(","), "To %r" % to)
    check(str(msg["Subject"]) == a.subject, "Subject %r, expected %r" % (str(msg["Subject"]), a.subject))
    try:
        date = email.utils.parsedate_to_datetime(str(msg["Date"]))
        check(date.tzinfo is not None, "Date without zone %r" % msg["Date"])
    except (TypeError, ValueError):
        problems.append("Date %r" % msg["Date"])
    check(re.fullmatch(r"<[^<>@\s]+@[^<>@\s]+>", str(msg["Message-ID"]).strip()) is not None,
          "Message-ID %r" % msg["Message-ID"])

    check(msg.get_content_type() == "multipart/mixed", "type %s" % msg.get_content_type())
    check(msg.get_boundary() == "vrelto", "boundary %r" % msg.get_boundary())
    parts = list(msg.iter_parts()) if msg.is_multipart() else []
    check(len(parts) == 1 + len(a.attach), "%d parts, expected %d" % (len(parts), 1 + len(a.attach)))
    if parts and parts[0].get_content_type() == "multipart/alternative":
        check(parts[0].get_boundary() == "alternative-vrelto", "inner boundary %r" % parts[0].get_boundary())
        alternatives = list(parts[0].iter_parts())
        check([x.get_content_type() for x in alternatives] == ["text/plain", a.text_type],
              "alternatives %r" % [x.get_content_type() for x in alternatives])
        if len(alternatives) == 2:
            plain = alternatives[0].get_payload(decode=True).decode("utf-8")
            plain = plain[:-2] if plain.endswith("\r\n") else plain
            if a.plain_regex is not None:
                check(re.fullmatch(a.plain_regex, plain) is not None, "plain %r !~ %r" % (plain, a.plain_regex))
            parts[0] = alternatives[1]
    elif a.plain_regex is not None:
        problems.append("no plain-text alternative")
    if parts:
        text = parts[0]
        check(text.get_content_type() == a.text_type, "text part %s" % text.get_content_type())
        check(text.get_content_charset() == "utf-8", "charset %r" % text.get_content_charset())
        body = text.get_payload(decode=True).decode("utf-8")
        # The body is followed by an empty line; the line break before the
        # boundary belongs to the boundary.
        if body.endswith("\r\n"):
            body = body[:-2]
        else:
            problems.append("text part does not end with an empty line: %r" % body[-8:])
        if a.body is not None:
            check(body == a.body, "body %r, expected %r" % (body, a.body))
        if a.body_regex is not None:
            check(re.fullmatch(a.body_regex, body) is not None, "body %r !~ %r" % (body, a.body_regex))
    for part, path in zip(parts[1:], a.attach):
        expected = open(path, "rb").read()
        name = path.replace("\\", "/").rsplit("/", 1)[-1]
        check(part.get_content_type() == "application/octet-stream", "attachment type %s" % part.get_content_type())
        check(part.get_filename() == name, "attachment name %r, expected %r" % (part.get_filename(), name))
        check(part.get_content_disposition() == "attachment", "disposition %r" % part.get_content_disposition())
        payload = part.get_payload(decode=True) or b""
        check(payload == expected, "attachment %s: %d bytes decoded, %d expected" % (name, len(payload), len(expected)))
        encoded = part.get_payload(decode=False)
        enc_lines = [l for l in encoded.split("\r\n") if l]
        check(all(len(l) <= 76 for l in enc_lines), "attachment %s: Base64 line over 76" % name)

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
