# The /__control/ endpoints through which a test scripts the server and reads what it received.
# They are never recorded and never consume a scripted step.
import json
from urllib.parse import parse_qs

import script_steps
import wire

PREFIX = "/__control/"
DEFAULT_WAIT_MS = 10_000
MAX_WAIT_MS = 120_000


def _json(body):
    return json.loads(body.decode("utf-8")) if body.strip() else None


def _gateway(value):
    """(key, echo) from {"key": "K", "echo_key": bool}; None for no key (absent or null)."""
    key, echo = value.get("key"), value.get("echo_key", False)
    if key is not None and not (isinstance(key, str) and key):
        raise ValueError('key must be a non-empty text or null')
    if not isinstance(echo, bool):
        raise ValueError('echo_key must be true or false')
    return None if key is None else (key, echo)


def _reset(handler, state, query, body):
    value = _json(body)
    models = value.get("models") if isinstance(value, dict) else value
    if models is not None and not (isinstance(models, list) and all(
            isinstance(m, str) or isinstance(m, dict) and isinstance(m.get("name"), str)
            for m in models)):
        raise ValueError('models must be an array of names or of objects with "name"')
    state.reset(models, _gateway(value) if isinstance(value, dict) else None)
    return 200, {"ok": True}


def _key(handler, state, query, body):
    value = _json(body)
    if not isinstance(value, dict):
        raise ValueError('the body must be {"key": "<key>" or null, "echo_key": false}')
    key, echo = _gateway(value) or (None, False)
    state.set_gateway(key, echo)
    return 200, {"ok": True}


def _script(handler, state, query, body):
    if handler.command == "GET":
        return 200, state.queued_steps()
    return 200, {"queued": state.queue_steps(script_steps.parse_steps(_json(body)))}


def _release(handler, state, query, body):
    value = _json(body)
    if not isinstance(value, dict) or not isinstance(value.get("gate"), str):
        raise ValueError('the body must be {"gate": "<name>"}')
    state.release_gate(value["gate"])
    return 200, {"ok": True}


def _requests(handler, state, query, body):
    return 200, state.requests()


def _wait(handler, state, query, body):
    args = parse_qs(query)
    count = int(args.get("count", ["1"])[0])
    timeout_ms = min(int(args.get("timeout_ms", [str(DEFAULT_WAIT_MS)])[0]), MAX_WAIT_MS)
    reached, requests = state.wait_for_requests(count, timeout_ms / 1000.0)
    if reached:
        return 200, requests
    return 408, {"error": "%d of %d requests recorded within %d ms"
                 % (len(requests), count, timeout_ms), "requests": requests}


def _state(handler, state, query, body):
    return 200, state.summary()


_ENDPOINTS = {
    ("POST", "reset"): _reset,
    ("POST", "script"): _script,
    ("GET", "script"): _script,
    ("POST", "release"): _release,
    ("POST", "key"): _key,
    ("GET", "requests"): _requests,
    ("GET", "wait"): _wait,
    ("GET", "state"): _state,
}


def answer(handler, state, method, path, query, body):
    name = path[len(PREFIX):]
    if method == "GET" and name == "health":
        wire.send(handler.wfile, 200, b"ok", "text/plain")
        return
    endpoint = _ENDPOINTS.get((method, name))
    if endpoint is None:
        wire.send_json(handler.wfile, 404, {"error": "no control endpoint %s %s" % (method, path)})
        return
    try:
        status, value = endpoint(handler, state, query, body)
    except (ValueError, UnicodeDecodeError) as err:
        status, value = 400, {"error": str(err)}
    wire.send_json(handler.wfile, status, value)
