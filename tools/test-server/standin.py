# The stand-in model server: what the test server answers when no scripted step fits a request.
# Keeps the installed-model list in ServerState and answers tags, generate, chat, pull and
# delete with small deterministic replies. It does no inference and never waits on a test.
import json

import wire
from server_state import model_entry


class _BadRequest(Exception):
    pass


def _json_body(body):
    try:
        value = json.loads(body.decode("utf-8")) if body.strip() else {}
    except (UnicodeDecodeError, ValueError) as err:
        raise _BadRequest("invalid JSON body: %s" % err) from None
    if not isinstance(value, dict):
        raise _BadRequest("the body must be a JSON object")
    return value


def _name(request, key):
    value = request.get(key)
    if not isinstance(value, str) or not value:
        # The server's own clients may send the model under either name.
        value = request.get("model" if key == "name" else "name")
    if not isinstance(value, str) or not value:
        raise _BadRequest("model is required")
    return value


def _installed(state, name, out):
    found = state.find_model(name)
    if found is None:
        wire.send_json(out, 404, {"error": 'model "%s" not found, try pulling it first' % name})
    return found


def _tags(handler, state, request):
    wire.send_json(handler.wfile, 200, {"models": state.models()})


def _generate(handler, state, request):
    model = _name(request, "model")
    if _installed(state, model, handler.wfile) is None:
        return
    prompt = request.get("prompt", "")
    wire.send_json(handler.wfile, 200, {
        "model": model, "created_at": "2024-06-01T12:00:00Z",
        "response": "Echo: %s" % (prompt if isinstance(prompt, str) else json.dumps(prompt)),
        "done": True, "done_reason": "stop",
    })


def _chat(handler, state, request):
    model = _name(request, "model")
    if _installed(state, model, handler.wfile) is None:
        return
    messages = request.get("messages")
    last = messages[-1] if isinstance(messages, list) and messages else {}
    content = last.get("content", "") if isinstance(last, dict) else ""
    wire.send_json(handler.wfile, 200, {
        "model": model, "created_at": "2024-06-01T12:00:00Z",
        "message": {"role": "assistant", "content": "Echo: %s" % content},
        "done": True, "done_reason": "stop",
    })


def _pull(handler, state, request):
    name = _name(request, "name")
    installed = name if ":" in name else name + ":latest"
    out = handler.wfile
    if request.get("stream") is False:
        state.add_model(installed)
        wire.send_json(out, 200, {"status": "success"})
        return
    entry = model_entry(installed)
    total, digest = entry["size"], "sha256:" + entry["digest"]
    lines = [{"status": "pulling manifest"}]
    lines += [{"status": "downloading %s" % digest[7:19], "digest": digest, "total": total,
               "completed": total * k // 4} for k in range(5)]
    lines += [{"status": "verifying sha256 digest"}, {"status": "writing manifest"}]
    wire.write_head(out, 200, None, [("Content-Type", "application/x-ndjson"),
                                     ("Transfer-Encoding", "chunked")])
    epoch = state.epoch()
    for line in lines:
        wire.write_chunk(out, wire.json_bytes(line) + b"\n")
        if wire.wait(handler.connection, handler.server.pull_step_s, epoch) != "done":
            handler.close_connection = True
            return
    # Listed before the client reads success, so a listing right after the pull shows it.
    state.add_model(installed)
    wire.write_chunk(out, wire.json_bytes({"status": "success"}) + b"\n")
    wire.write_last_chunk(out)


def _delete(handler, state, request):
    name = _name(request, "name")
    found = state.find_model(name)
    if found is None:
        wire.send_json(handler.wfile, 404, {"error": "model '%s' not found" % name})
        return
    state.remove_model(found)
    wire.send(handler.wfile, 200)


_ROUTES = {
    "/api/tags": ("GET", _tags),
    "/api/generate": ("POST", _generate),
    "/api/chat": ("POST", _chat),
    "/api/pull": ("POST", _pull),
    "/api/delete": ("DELETE", _delete),
}


def answer(handler, state, method, path, body):
    route = _ROUTES.get(path)
    if route is None:
        wire.send(handler.wfile, 404, b"404 page not found", "text/plain")
        return
    if method != route[0]:
        wire.send(handler.wfile, 405, b"405 method not allowed", "text/plain")
        return
    try:
        route[1](handler, state, _json_body(body) if route[0] != "GET" else {})
    except _BadRequest as err:
        wire.send_json(handler.wfile, 400, {"error": str(err)})
