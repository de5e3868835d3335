#!/usr/bin/env python3
"""Serves one file on 127.0.0.1 with an ETag and byte ranges (If-Range checked), and breaks
the connection of the first whole-file answer once half of the body has gone out; with a
rate (bytes per second) it breaks nothing and sends at that rate instead, so that a client
can be ended half way.
Prints its port on the first line of stdout; appends one line per answer to the log:
"<status> <range header or -> <body bytes sent>".
   resume_server.py <file> <log> [rate]"""
import http.server
import os
import socket
import sys
import time

path, log_path = sys.argv[1], sys.argv[2]
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 0
size = os.path.getsize(path)
etag = '"bench-%d"' % size
broken_once = False


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        global broken_once
        start, status = 0, 200
        asked = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if asked and asked.startswith("bytes=") and asked.endswith("-") and if_range in (None, etag):
            start, status = int(asked[6:-1]), 206
        limit = size - start
        if status == 200 and not broken_once and not rate:
            broken_once = True
            limit = size // 2
        self.send_response(status)
        self.send_header("ETag", etag)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(size - start))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        sent = 0
        piece = 64 * 1024 if rate else 1 << 20
        with open(path, "rb") as f:
            while sent < limit:
                try:
                    n = os.sendfile(self.connection.fileno(), f.fileno(), start + sent, min(piece, limit - sent))
                except (BrokenPipeError, ConnectionResetError):
                    break
                if n == 0:
                    break
                sent += n
                if rate:
                    time.sleep(n / rate)
        with open(log_path, "a") as log:
            log.write("%d %s %d\n" % (status, asked or "-", sent))
        if sent < size - start:
            # Breaks the connection: the client sees it end before the announced length.
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass  # the client has gone already (ended half way)
        self.close_connection = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
