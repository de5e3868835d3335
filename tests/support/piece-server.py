#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 for transfers over several connections.

Serves the files of --root with byte ranges and a strong ETag made from the file's size and
time of change (so a file rewritten on disk is another version), keeps connections open
(HTTP/1.1), and logs every answer to --log: "+ <client port>" when it begins, and
"<client port> <first> <last> <status> <sent>" when it ends (the span answered and the body
bytes written to the socket), so that a reader knows when no answer is under way. Faults on demand: answer every
request whole with 200 (--ignore-ranges), send at most --rate bytes a second per connection,
once close the connection of the answer that covers byte --drop-at just before it, and from
the request after the --change-after'th on serve every file with its bytes reversed and another ETag.
Prints "PORT <n>" once it listens.
"""
import argparse
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import unquote, urlsplit

from loopback_server import serve

CHUNK = 64 * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--ignore-ranges", action="store_true")
    ap.add_argument("--rate", type=int, default=0)
    ap.add_argument("--drop-at", type=int, default=-1)
    ap.add_argument("--change-after", type=int, default=-1)
    args = ap.parse_args()
    root = os.path.realpath(args.root)
    lock = threading.Lock()
    log = open(args.log, "a", buffering=1)
    drop = {"at": args.drop_at}
    count = {"n": 0}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def note(self, first, last, status, sent):
            with lock:
                log.write("%d %d %d %d %d\n" % (self.client_address[1], first, last, status, sent))

        def do_GET(self):
            with lock:
                log.write("+ %d\n" % self.client_address[1])
            path = unquote(urlsplit(self.path).path)
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return self.note(-1, -1, 404, 0)
            with open(full, "rb") as f:
                data = f.read()
            st = os.stat(full)
            etag = '"%x-%x"' % (st.st_size, st.st_mtime_ns)
            with lock:
                count["n"] += 1
                changed = 0 <= args.change_after < count["n"]
            if changed:
                data = data[::-1]
                etag = etag[:-1] + '-changed"'
            first, last, status = 0, len(data) - 1, 200
            rng = self.headers.get("Range", "")
            if_range = self.headers.get("If-Range")
            if rng.startswith("bytes=") and not args.ignore_ranges and (if_range is None or if_range == etag):
                a, _, b = rng[6:].partition("-")
                first = int(a)
                last = min(int(b), len(data) - 1) if b else len(data) - 1
                status = 206
            self.send_response(status)
            self.send_header("ETag", etag)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(last - first + 1))
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))
            self.end_headers()
            with lock:
                cut = drop["at"] if first < drop["at"] <= last else -1
                if cut >= 0:
                    drop["at"] = -1
            sent, pos, started = 0, first, time.monotonic()
            try:
                while pos <= last:
                    end = min(last + 1, pos + CHUNK, cut if cut >= 0 else last + 1)
                    if end <= pos:
                        break
                    self.wfile.write(data[pos:end])
                    sent += end - pos
                    pos = end
                    if args.rate:
                        ahead = started + sent / args.rate - time.monotonic()
                        if ahead > 0:
                            time.sleep(ahead)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True  # the client gave up (a stop, a split)
            if cut >= 0:
                self.close_connection = True
                self.wfile.flush()
                self.connection.shutdown(2)
            self.note(first, last, status, sent)

    serve(Handler, quiet_errors=True)

if __name__ == "__main__":
    sys.exit(main())
