# Scripted replies: checks the steps a test queues and plays one step as the answer to a request,
# including the deliberate faults (delays, split chunks, cut bodies, closed and held
# connections). It must not touch the stand-in's models or record anything.
import base64

import wire

HOLD_SECONDS = 60.0
GATE_SECONDS = 60.0

_STEP_KEYS = {
    "path": str, "method": str, "status": int, "reason": str, "headers": dict, "body": str,
    "body_b64": str, "delay_ms": int, "gate": str, "chunks": list, "no_last_chunk": bool,
    "cut_after": int, "close": bool, "hold": bool,
}
_CHUNK_KEYS = {"data": str, "data_b64": str, "fill": int, "delay_ms": int, "gate": str}
# A "fill" chunk goes out in pieces of this size, so a large one needs no large buffer.
FILL_PIECE = 64 * 1024


def _check_keys(obj, allowed, what):
    if not isinstance(obj, dict):
        raise ValueError("%s must be a JSON object" % what)
    for key, value in obj.items():
        kind = allowed.get(key)
        if kind is None:
            raise ValueError("%s: unknown member %r" % (what, key))
        # JSON true would pass as an int otherwise.
        if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
            raise ValueError("%s: member %r must be %s" % (what, key, kind.__name__))
        if kind is int and value < 0:
            raise ValueError("%s: member %r must not be negative" % (what, key))
    if "data" in obj and "data_b64" in obj or "body" in obj and "body_b64" in obj:
        raise ValueError("%s: give the text or the base64 form, not both" % what)
    if "fill" in obj and ("data" in obj or "data_b64" in obj):
        raise ValueError("%s: fill excludes data and data_b64" % what)


def _decode(obj, text_key, b64_key):
    if b64_key in obj:
        return base64.b64decode(obj[b64_key], validate=True)
    return obj.get(text_key, "").encode("utf-8")


def parse_steps(value):
    """Checks a queued script and returns its steps; raises ValueError naming the fault."""
    if not isinstance(value, list):
        raise ValueError("the script must be a JSON array of steps")
    for n, step in enumerate(value):
        what = "step %d" % n
        _check_keys(step, _STEP_KEYS, what)
        for name, header_value in step.get("headers", {}).items():
            if not isinstance(header_value, (str, int)) or isinstance(header_value, bool):
                raise ValueError("%s: header %r must be a string or a number" % (what, name))
        if "chunks" in step and ("body" in step or "body_b64" in step or "cut_after" in step):
            raise ValueError("%s: chunks exclude body, body_b64 and cut_after" % what)
        if "no_last_chunk" in step and "chunks" not in step:
            raise ValueError("%s: no_last_chunk needs chunks" % what)
        for m, chunk in enumerate(step.get("chunks", [])):
            _check_keys(chunk, _CHUNK_KEYS, "%s chunk %d" % (what, m))
        try:
            _decode(step, "body", "body_b64")
            for chunk in step.get("chunks", []):
                _decode(chunk, "data", "data_b64")
        except ValueError as err:
            raise ValueError("%s: bad base64: %s" % (what, err)) from None
    return value


def _pause(conn, epoch, state, delay_ms, gate):
    """False when the client hung up or the server was reset meanwhile."""
    if delay_ms and wire.wait(conn, delay_ms / 1000.0, epoch) in ("closed", "reset"):
        return False
    if gate is not None:
        result = wire.wait(conn, GATE_SECONDS, epoch, lambda: state.gate_open(gate))
        if result != "ready":
            return False
    return True


def _headers(step, default_length):
    given = [(name, str(value)) for name, value in step.get("headers", {}).items()]
    names = {name.lower() for name, _ in given}
    if "content-type" not in names and ("body" in step or "body_b64" in step or "chunks" in step):
        given.append(("Content-Type", wire.JSON_TYPE))
    if "chunks" in step:
        if "transfer-encoding" not in names:
            given.append(("Transfer-Encoding", "chunked"))
    elif "content-length" not in names:
        given.append(("Content-Length", str(default_length)))
    announces_close = any(
        name.lower() == "connection" and value.lower() == "close" for name, value in given)
    return given, announces_close


def play(handler, step, state):
    """Answers the request that handler has read with step. Sets handler.close_connection."""
    conn, out, epoch = handler.connection, handler.wfile, state.epoch()
    if step.get("close"):
        handler.close_connection = True
        return
    if step.get("hold"):
        state.hold_started()
        try:
            wire.wait(conn, HOLD_SECONDS, epoch)
        finally:
            state.hold_ended()
        handler.close_connection = True
        return
    if not _pause(conn, epoch, state, step.get("delay_ms", 0), step.get("gate")):
        handler.close_connection = True
        return

    body = _decode(step, "body", "body_b64")
    cut = step.get("cut_after")
    if cut is not None:
        # The promised length always exceeds what is sent, so the client sees a cut body.
        length = max(len(body), cut + 1)
        body = body[:cut]
    else:
        length = len(body)
    headers, announces_close = _headers(step, length)
    wire.write_head(out, step.get("status", 200), step.get("reason"), headers)

    if "chunks" in step:
        for chunk in step["chunks"]:
            if not _pause(conn, epoch, state, chunk.get("delay_ms", 0), chunk.get("gate")):
                handler.close_connection = True
                return
            if "fill" in chunk:
                left = chunk["fill"]
                while left > 0:
                    piece = min(left, FILL_PIECE)
                    wire.write_chunk(out, b"x" * piece)
                    left -= piece
            else:
                wire.write_chunk(out, _decode(chunk, "data", "data_b64"))
        if step.get("no_last_chunk"):
            handler.close_connection = True
            return
        wire.write_last_chunk(out)
    else:
        out.write(body)

    if cut is not None or announces_close:
        handler.close_connection = True
