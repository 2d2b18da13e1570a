# The gateway that can stand in front of the test server: while a key is wanted, a request
# without "Authorization: Bearer <key>" is refused before any step or stand-in answer, as a
# gateway refuses it before the server sees it. It keeps no state of its own and records nothing.
import wire

UNAUTHORIZED = {"error": "unauthorized"}
FORBIDDEN = {"error": "forbidden"}


def presented_key(headers):
    """The token of "Authorization: Bearer <token>" (the scheme in any case), else None."""
    value = headers.get("Authorization")
    if value is None:
        return None
    scheme, _, token = value.strip().partition(" ")
    token = token.strip()
    return token if scheme.lower() == "bearer" and token else None


def refuse(handler, state):
    """Answers and returns True when the gateway refuses the request; False lets it through."""
    gateway = state.gateway()
    if gateway is None:
        return False
    wanted, echo = gateway
    presented = presented_key(handler.headers)
    if presented == wanted:
        return False
    if presented is None:
        body = wire.json_bytes(UNAUTHORIZED)
        headers = [("WWW-Authenticate", 'Bearer realm="kalvor-test"')]
        status = 401
    else:
        # A gateway that quotes what it was given, as some do: the client must mask it.
        value = {"error": "invalid api key: %s" % presented} if echo else FORBIDDEN
        body, headers, status = wire.json_bytes(value), [], 403
    wire.write_head(handler.wfile, status, None, headers + [
        ("Content-Type", wire.JSON_TYPE), ("Content-Length", str(len(body)))])
    handler.wfile.write(body)
    return True
