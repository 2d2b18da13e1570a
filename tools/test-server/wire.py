# Raw HTTP/1.1 output of the test server: status line, headers, bodies and chunks written as
# bytes, so a scripted reply can break the framing on purpose. Also the one waiting primitive,
# which notices a client that hangs up. It must not decide what to answer.
import http
import json
import select
import socket
import time

JSON_TYPE = "application/json; charset=utf-8"


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def reason_for(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Unknown"


def write_head(out, status, reason, headers):
    """headers: list of (name, value); nothing is added to them here."""
    lines = ["HTTP/1.1 %d %s" % (status, reason_for(status) if reason is None else reason)]
    lines += ["%s: %s" % (name, value) for name, value in headers]
    out.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))


def write_chunk(out, data):
    # An empty chunk would read as the end of the body, so it is not written at all.
    if data:
        out.write(b"%x\r\n%s\r\n" % (len(data), data))


def write_last_chunk(out):
    out.write(b"0\r\n\r\n")


def send(out, status, body=b"", content_type=JSON_TYPE):
    headers = [("Content-Type", content_type)] if body else []
    headers.append(("Content-Length", str(len(body))))
    write_head(out, status, None, headers)
    if body:
        out.write(body)


def send_json(out, status, value):
    send(out, status, json_bytes(value))


def client_closed(conn):
    """True when the peer has closed its side; data it sent early is left unread."""
    try:
        return conn.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def wait(conn, seconds, epoch, until=None):
    """Waits up to seconds, polling until() if given.

    Returns "done" when the time ran out, "ready" when until() became true, "closed" when the
    client hung up, "reset" when the server was reset or is shutting down. Blocks the caller.
    """
    deadline = time.monotonic() + seconds
    watch = conn is not None
    while True:
        if epoch.is_set():
            return "reset"
        if until is not None and until():
            return "ready"
        left = deadline - time.monotonic()
        if left <= 0:
            return "done"
        slice_s = min(left, 0.02)
        if watch:
            readable, _, _ = select.select([conn], [], [], slice_s)
            if readable:
                if client_closed(conn):
                    return "closed"
                # The client sent more (a pipelined request); stop watching so this is no busy
                # loop, and let the data wait for the next request.
                watch = False
        else:
            epoch.wait(slice_s)
