#!/usr/bin/env python3
"""A static HTTP server on 127.0.0.1 for stream tests and benchmarks.

Serves the files of --root with byte ranges and stream content types, keeps connections
open (HTTP/1.1), and can wait before each answer (--delay-ms), refuse a folder to requests
without a cookie and a referrer (--guard PREFIX COOKIE REFERER, answered 403), fail a path
a number of times first (--flaky SUFFIX N, answered 503), and log every request
("<path> <range or -> <status>", with --log-cookies also " cookie:<Cookie or ->") to
--log. Prints "PORT <n>" once it listens.
"""
import argparse
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import unquote, urlsplit

from loopback_server import serve

TYPES = {
    ".m3u8": "application/vnd.apple.mpegurl",
    ".mpd": "application/dash+xml",
    ".ts": "video/mp2t",
    ".m4s": "video/iso.segment",
    ".mp4": "video/mp4",
    ".m4a": "audio/mp4",
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--delay-ms", type=int, default=0)
    ap.add_argument("--guard", nargs=3, metavar=("PREFIX", "COOKIE", "REFERER"))
    ap.add_argument("--flaky", nargs=2, metavar=("SUFFIX", "TIMES"))
    ap.add_argument("--log")
    ap.add_argument("--log-cookies", action="store_true")
    args = ap.parse_args()
    root = os.path.realpath(args.root)
    lock = threading.Lock()
    log = open(args.log, "a", buffering=1) if args.log else None
    flaky_left = {"n": int(args.flaky[1]) if args.flaky else 0}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def answer(self, status, body=b"", headers=()):
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            try:
                self.end_headers()
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
                return
            if self.command != "HEAD":
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True  # the client gave up (a stop)

        def note(self, path, status):
            if log:
                with lock:
                    line = "%s %s %d" % (path, self.headers.get("Range", "-"), status)
                    if args.log_cookies:
                        line += " cookie:" + self.headers.get("Cookie", "-")
                    log.write(line + "\n")

        def do_HEAD(self):
            self.do_GET()

        def do_GET(self):
            if args.delay_ms:
                time.sleep(args.delay_ms / 1000.0)
            path = unquote(urlsplit(self.path).path)
            if args.guard and path.startswith(args.guard[0]):
                cookie = self.headers.get("Cookie", "")
                referer = self.headers.get("Referer", "")
                if args.guard[1] not in cookie or not referer.startswith(args.guard[2]):
                    self.note(path, 403)
                    return self.answer(403, b"forbidden")
            if args.flaky and path.endswith(args.flaky[0]):
                with lock:
                    fail = flaky_left["n"] > 0
                    flaky_left["n"] -= 1 if fail else 0
                if fail:
                    self.note(path, 503)
                    return self.answer(503, b"busy")
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                self.note(path, 404)
                return self.answer(404, b"not found")
            with open(full, "rb") as f:
                data = f.read()
            kind = TYPES.get(os.path.splitext(full)[1], "application/octet-stream")
            headers = [("Content-Type", kind), ("Accept-Ranges", "bytes")]
            rng = self.headers.get("Range")
            if rng and rng.startswith("bytes="):
                first, _, last = rng[6:].partition("-")
                first = int(first)
                last = int(last) if last else len(data) - 1
                part = data[first:last + 1]
                headers.append(("Content-Range", "bytes %d-%d/%d" % (first, first + len(part) - 1, len(data))))
                self.note(path, 206)
                return self.answer(206, part, headers)
            self.note(path, 200)
            return self.answer(200, data, headers)

    serve(Handler, args.port)

if __name__ == "__main__":
    sys.exit(main())
