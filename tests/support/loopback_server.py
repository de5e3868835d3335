"""The start of the test servers: a threading HTTP server on 127.0.0.1 that prints
"PORT <n>" once it listens and serves until interrupted."""
from http.server import ThreadingHTTPServer


class Server(ThreadingHTTPServer):
    # Room for every connection a client opens at once: beyond the default backlog of
    # 5, a connection waits a second for its SYN to be sent again.
    request_queue_size = 64
    daemon_threads = True


def serve(handler, port=0, quiet_errors=False):
    server = Server(("127.0.0.1", port), handler)
    if quiet_errors:
        server.handle_error = lambda *a: None  # a client that went mid-answer (a stop, a failure)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
