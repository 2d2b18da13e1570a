# The stand-in model server: what the test server answers when no scripted step fits a request.
# Keeps the installed-model list in ServerState and answers tags, generate, chat, pull and
# delete with small deterministic replies, and the OpenAI-compatible API through openai_standin.
# It does no inference and never waits on a test.
import json

import openai_standin
import wire
from server_state import model_entry


# The context length a model reports of itself, unless its tags entry says "context_length".
MODEL_CONTEXT = 131072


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


def _context(request):
    options = request.get("options")
    value = options.get("num_ctx") if isinstance(options, dict) else None
    return value if isinstance(value, int) and not isinstance(value, bool) and value > 0 else None


def _tags(handler, state, request):
    wire.send_json(handler.wfile, 200, {"models": state.models()})


def _generate(handler, state, request):
    model = _name(request, "model")
    found = _installed(state, model, handler.wfile)
    if found is None:
        return
    state.run_model(found, _context(request))
    prompt = request.get("prompt", "")
    wire.send_json(handler.wfile, 200, {
        "model": model, "created_at": "2024-06-01T12:00:00Z",
        "response": "Echo: %s" % (prompt if isinstance(prompt, str) else json.dumps(prompt)),
        "done": True, "done_reason": "stop",
    })


def _chat(handler, state, request):
    model = _name(request, "model")
    found = _installed(state, model, handler.wfile)
    if found is None:
        return
    state.run_model(found, _context(request))
    messages = request.get("messages")
    last = messages[-1] if isinstance(messages, list) and messages else {}
    content = last.get("content", "") if isinstance(last, dict) else ""
    wire.send_json(handler.wfile, 200, {
        "model": model, "created_at": "2024-06-01T12:00:00Z",
        "message": {"role": "assistant", "content": "Echo: %s" % content},
        "done": True, "done_reason": "stop",
    })


def _ps(handler, state, request):
    models = []
    for name, context in state.running().items():
        entry = model_entry(name)
        models.append({"name": name, "model": name, "size": entry["size"],
                       "digest": entry["digest"], "context_length": context,
                       "expires_at": "2024-06-01T12:05:00Z"})
    wire.send_json(handler.wfile, 200, {"models": models})


def _show(handler, state, request):
    model = _name(request, "model")
    found = _installed(state, model, handler.wfile)
    if found is None:
        return
    length = next((m.get("context_length", MODEL_CONTEXT) for m in state.models()
                   if m["name"] == found), MODEL_CONTEXT)
    wire.send_json(handler.wfile, 200, {
        "modelfile": "", "parameters": "", "template": "{{ .Prompt }}",
        "details": {"format": "gguf", "family": "llama"},
        "model_info": {"general.architecture": "llama", "llama.context_length": length},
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
    "/api/ps": ("GET", _ps),
    "/api/show": ("POST", _show),
    "/api/pull": ("POST", _pull),
    "/api/delete": ("DELETE", _delete),
}


def answer(handler, state, method, path, body):
    if path in openai_standin.ROUTES:
        openai_standin.answer(handler, state, method, path, body)
        return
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
