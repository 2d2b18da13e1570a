# The stand-in's answers on the OpenAI-compatible API (/v1/...): the model list from the same
# installed models as /api/tags, and a chat completion that echoes the last message. Errors come
# nested as {"error": {"message", "type"}}, as on such servers. No inference, no waiting.
import json

import wire

# 2024-06-01T12:00:00Z, the moment of the tags entries' modified_at.
CREATED = 1717243200


def _error(out, status, message):
    wire.send_json(out, status, {"error": {"message": message, "type": "invalid_request_error"}})


def _text(content):
    """A message's content as text: a string, or the text parts of a list of parts."""
    if isinstance(content, str):
        return content
    if isinstance(content, list):
        return "".join(p.get("text", "") for p in content
                       if isinstance(p, dict) and isinstance(p.get("text"), str))
    return ""


def _models(handler, state, request):
    wire.send_json(handler.wfile, 200, {"object": "list", "data": [
        {"id": m["name"], "object": "model", "created": CREATED, "owned_by": "library"}
        for m in state.models()]})


def _chat_completions(handler, state, request):
    model = request.get("model")
    if not isinstance(model, str) or not model:
        _error(handler.wfile, 400, "model is required")
        return
    # Such servers match the id exactly; the client resolves names against the list.
    if not any(m["name"] == model for m in state.models()):
        _error(handler.wfile, 404, "model '%s' not found" % model)
        return
    messages = request.get("messages")
    messages = messages if isinstance(messages, list) else []
    texts = [_text(m.get("content")) for m in messages if isinstance(m, dict)]
    answer = "Echo: %s" % (texts[-1] if texts else "")
    prompt_tokens = sum(len(t.split()) for t in texts)
    completion_tokens = len(answer.split())
    wire.send_json(handler.wfile, 200, {
        "id": "chatcmpl-1", "object": "chat.completion", "created": CREATED, "model": model,
        "choices": [{"index": 0, "message": {"role": "assistant", "content": answer},
                     "finish_reason": "stop"}],
        "usage": {"prompt_tokens": prompt_tokens, "completion_tokens": completion_tokens,
                  "total_tokens": prompt_tokens + completion_tokens},
    })


ROUTES = {
    "/v1/models": ("GET", _models),
    "/v1/chat/completions": ("POST", _chat_completions),
}


def answer(handler, state, method, path, body):
    """Answers a request for one of ROUTES (the caller has checked the path)."""
    expected, run = ROUTES[path]
    if method != expected:
        wire.send(handler.wfile, 405, b"405 method not allowed", "text/plain")
        return
    request = {}
    if method != "GET":
        try:
            request = json.loads(body.decode("utf-8")) if body.strip() else {}
        except (UnicodeDecodeError, ValueError) as err:
            _error(handler.wfile, 400, "invalid JSON body: %s" % err)
            return
        if not isinstance(request, dict):
            _error(handler.wfile, 400, "the body must be a JSON object")
            return
    run(handler, state, request)
