#!/usr/bin/python3
# Scriptable stand-in for the Kalvor model server on the loopback host, for tests and demos.
# Reads each request (Content-Length or chunked body), records it, and answers with the next
# fitting scripted step or with the stand-in, unless the gateway in front refuses it first. One
# broken connection must never stop the server, and nothing is printed unless --verbose is given.
import argparse
import base64
import os
import signal
import socketserver
import sys
import threading
from http.server import BaseHTTPRequestHandler
from urllib.parse import urlsplit

import control
import gateway
import script_steps
import standin
import wire
from server_state import ServerState

MAX_LINE = 65536


class _BadBody(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Each chunk must leave as its own segment at once, not when the previous one is acknowledged.
    disable_nagle_algorithm = True

    def _read_exact(self, size):
        data = self.rfile.read(size)
        if len(data) != size:
            raise _BadBody("the body ended early")
        return data

    def _read_chunked(self):
        body = bytearray()
        while True:
            line = self.rfile.readline(MAX_LINE)
            try:
                size = int(line.split(b";", 1)[0].strip(), 16)
            except ValueError:
                raise _BadBody("bad chunk size line %r" % line) from None
            if size == 0:
                break
            body += self._read_exact(size)
            if self.rfile.readline(MAX_LINE) not in (b"\r\n", b"\n"):
                raise _BadBody("a chunk is not followed by a line end")
        while self.rfile.readline(MAX_LINE) not in (b"\r\n", b"\n", b""):
            pass  # trailer fields are of no interest
        return bytes(body)

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return self._read_chunked()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            size = int(length)
        except ValueError:
            raise _BadBody("bad Content-Length %r" % length) from None
        return self._read_exact(size)

    def _record(self, path, query, body):
        headers = {}
        for name, value in self.headers.items():
            name = name.lower()
            headers[name] = headers[name] + ", " + value if name in headers else value
        self.server.state.record({
            "method": self.command, "path": path, "query": query, "headers": headers,
            "body": body.decode("latin-1"), "body_b64": base64.b64encode(body).decode("ascii"),
        })

    def _dispatch(self):
        state = self.server.state
        try:
            body = self._read_body()
        except _BadBody as err:
            self.close_connection = True
            wire.send_json(self.wfile, 400, {"error": str(err)})
            return
        url = urlsplit(self.path)
        if url.path.startswith(control.PREFIX):
            control.answer(self, state, self.command, url.path, url.query, body)
            return
        self._record(url.path, url.query, body)
        if gateway.refuse(self, state):
            return
        step = state.take_step(self.command, url.path)
        if step is not None:
            script_steps.play(self, step, state)
        else:
            standin.answer(self, state, self.command, url.path, body)

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except OSError:
            # The client went away or broke the connection; only this connection ends.
            self.close_connection = True
        except Exception as err:  # a fault in the server itself must not end the server
            self.close_connection = True
            self.log_message("internal error: %r", err)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = _dispatch

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stdout.write("%s %s\n" % (self.address_string(), fmt % args))
            sys.stdout.flush()


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, models, verbose=False, pull_step_ms=10):
        self.state = ServerState(models)
        self.verbose = verbose
        self.pull_step_s = pull_step_ms / 1000.0
        super().__init__(address, Handler)

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)

    def stop(self):
        """Ends serve_forever from any thread but its own; held connections are let go."""
        self.state.shut_down()
        self.shutdown()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Scriptable stand-in Kalvor model server.")
    parser.add_argument("--port", type=int, required=True, help="0 picks a free port")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--pidfile", help="written once the server listens, removed at exit")
    parser.add_argument("--models", default="llama3.2:latest",
                        help="comma-separated names installed at start and after a reset")
    parser.add_argument("--pull-step-ms", type=int, default=10,
                        help="pause between the stand-in's pull status lines")
    parser.add_argument("--verbose", action="store_true", help="log every request to stdout")
    args = parser.parse_args(argv)

    models = [m for m in args.models.split(",") if m]
    server = Server((args.host, args.port), models, args.verbose, args.pull_step_ms)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.stop).start())
    signal.signal(signal.SIGINT, lambda *_: threading.Thread(target=server.stop).start())
    if args.pidfile:
        with open(args.pidfile + ".tmp", "w") as f:
            f.write("%d\n" % os.getpid())
        os.replace(args.pidfile + ".tmp", args.pidfile)
    if args.verbose:
        print("listening on %s:%d" % server.server_address[:2], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
        if args.pidfile:
            try:
                os.remove(args.pidfile)
            except OSError:
                pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
