# Shared state of the test server: installed models, queued script steps, recorded requests,
# released gates and held connections. Every access goes through one lock; this module does no
# network I/O and knows nothing about HTTP framing.
import threading
import zlib

FIXED_MODIFIED_AT = "2024-06-01T12:00:00Z"
# The context a model is loaded with when a request names none, as on a small machine.
DEFAULT_CONTEXT = 4096


def model_entry(name, extra=None):
    """A tags entry whose size and digest follow from the name, so listings are repeatable."""
    crc = zlib.crc32(name.encode("utf-8"))
    entry = {
        "name": name,
        "model": name,
        "size": 100_000_000 + crc % 900_000_000,
        "modified_at": FIXED_MODIFIED_AT,
        "digest": ("%08x" % crc) * 8,
    }
    if extra:
        entry.update(extra)
    return entry


class ServerState:
    def __init__(self, start_models):
        self._cond = threading.Condition()
        self._start_models = list(start_models)
        self._models = []
        self._steps = []
        self._requests = []
        self._gates = set()
        self._holding = 0
        self._running = {}  # model name -> the context it was loaded with
        self._loads = 0
        self._reloads = 0
        # Replaced on every reset, so waits that belong to an earlier test end at once.
        self._epoch = threading.Event()
        self._shutdown = False
        self._gateway = None  # (wanted key, echo the presented key) while a gateway stands in front
        self.reset(None)

    # --- reset and shutdown -------------------------------------------------------------------

    def reset(self, models, gateway=None):
        """models: None for the start list, else a list of names or tags entries. gateway: None
        (no gateway), else (key, echo) as for set_gateway."""
        entries = [model_entry(m) for m in self._start_models] if models is None else [
            model_entry(m) if isinstance(m, str) else model_entry(m["name"], m) for m in models
        ]
        with self._cond:
            self._models = entries
            self._steps = []
            self._requests = []
            self._gates = set()
            self._running = {}
            self._loads = 0
            self._reloads = 0
            self._gateway = gateway
            self._epoch.set()
            self._epoch = threading.Event()
            self._cond.notify_all()

    def shut_down(self):
        with self._cond:
            self._shutdown = True
            self._epoch.set()
            self._cond.notify_all()

    def epoch(self):
        """An event that is set when the next reset or the shutdown happens."""
        with self._cond:
            return self._epoch

    # --- models -------------------------------------------------------------------------------

    def models(self):
        with self._cond:
            return [dict(m) for m in self._models]

    def find_model(self, name):
        """The installed name for name, which may omit the ":latest" tag; None if absent."""
        with self._cond:
            for m in self._models:
                if m["name"] == name or m["name"] == name + ":latest":
                    return m["name"]
        return None

    def add_model(self, name):
        with self._cond:
            if not any(m["name"] == name for m in self._models):
                self._models.append(model_entry(name))

    def remove_model(self, name):
        with self._cond:
            before = len(self._models)
            self._models = [m for m in self._models if m["name"] != name]
            return len(self._models) != before

    # --- the gateway in front ------------------------------------------------------------------

    def set_gateway(self, key, echo=False):
        """From now on every request must carry "Authorization: Bearer <key>"; key None: none.
        echo: a refusal of a wrong key quotes the key presented."""
        with self._cond:
            self._gateway = None if key is None else (key, bool(echo))

    def gateway(self):
        """(key, echo), or None when no gateway stands in front."""
        with self._cond:
            return self._gateway

    # --- running models ----------------------------------------------------------------------

    def run_model(self, name, context):
        """A generate or chat request for name: the model runs with the request's context, else
        the default; loading it counts as a load, running it with another context as a reload."""
        context = context or DEFAULT_CONTEXT
        with self._cond:
            if name not in self._running:
                self._loads += 1
            elif self._running[name] != context:
                self._reloads += 1
            self._running[name] = context

    def running(self):
        with self._cond:
            return dict(self._running)

    # --- script steps -------------------------------------------------------------------------

    def queue_steps(self, steps):
        with self._cond:
            self._steps.extend(steps)
            return len(self._steps)

    def queued_steps(self):
        with self._cond:
            return list(self._steps)

    def take_step(self, method, path):
        """Removes and returns the first queued step that fits the request, or None."""
        with self._cond:
            for i, step in enumerate(self._steps):
                if step.get("path", path) == path and step.get("method", method) == method:
                    return self._steps.pop(i)
        return None

    # --- recorded requests --------------------------------------------------------------------

    def record(self, entry):
        with self._cond:
            self._requests.append(entry)
            self._cond.notify_all()

    def requests(self):
        with self._cond:
            return list(self._requests)

    def wait_for_requests(self, count, timeout_s):
        """(True, list) once count requests are recorded, (False, list) after the time-out."""
        with self._cond:
            reached = self._cond.wait_for(
                lambda: len(self._requests) >= count or self._shutdown, timeout_s)
            return reached and len(self._requests) >= count, list(self._requests)

    # --- gates and holds ----------------------------------------------------------------------

    def release_gate(self, name):
        with self._cond:
            self._gates.add(name)

    def gate_open(self, name):
        with self._cond:
            return name in self._gates

    def hold_started(self):
        with self._cond:
            self._holding += 1

    def hold_ended(self):
        with self._cond:
            self._holding -= 1

    def summary(self):
        with self._cond:
            return {
                "models": [m["name"] for m in self._models],
                "queued": len(self._steps),
                "recorded": len(self._requests),
                "holding": self._holding,
                "running": dict(self._running),
                "loads": self._loads,
                "reloads": self._reloads,
                "gateway": self._gateway is not None,
            }
