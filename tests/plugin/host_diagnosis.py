#!/usr/bin/env python3
"""kalvor-host's answers when something is wrong, one situation a row, and what a translator
meets first (text in any language in and out, the model named, usage, Ctrl-C): the words of
each failing command and every line of info that tells the situations apart. Runs its own test
servers (and, under Wine, its own prefix, so that no other test's kalvor.exe is seen by the
process check).

usage: host_diagnosis.py --port P --version V --state-dir D [--wine-exe EXE] [EMULATOR] HOST
"""
import argparse
import base64
import fcntl
import json
import os
import pty
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURE = os.path.join(ROOT, "tools", "test-server", "fixture")


def control(port, path, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/__control/{path}",
                                     data=json.dumps(body).encode(), method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()


class Run:
    def __init__(self, command, environment):
        self.command = command
        self.environment = environment
        self.failures = []
        self.cases = 0

    def check(self, name, args, env=None, code=None, expect=(), absent=(), given=None):
        """One row: kalvor-host ARGS with the settings ENV (and the text GIVEN on its standard
        input); the exit code and texts it must give."""
        self.cases += 1
        environment = dict(self.environment)
        for key in ("KALVOR_HOST", "KALVOR_PROXY", "KALVOR_API_KEY", "KALVOR_API", "KALVOR_KEEP_ALIVE"):
            environment.pop(key, None)
        environment.update(env or {})
        with tempfile.TemporaryFile("w+") if given is None else tempfile.NamedTemporaryFile(
                "w+", newline="", encoding="utf-8") as stdin:
            if given is not None:
                stdin.write(given)
                stdin.flush()
                stdin.seek(0)
            result = subprocess.run(self.command + list(args), capture_output=True, text=True,
                                    encoding="utf-8", errors="replace", stdin=stdin,
                                    timeout=120, env=environment)
        output = result.stdout.replace("\r", "") + result.stderr.replace("\r", "")
        problems = []
        if code is not None and result.returncode != code:
            problems.append(f"exit code {result.returncode}, wanted {code}")
        problems += [f"missing {text!r}" for text in expect if text not in output]
        problems += [f"must not show {text!r}" for text in absent if text in output]
        if problems:
            self.failures.append(f"[{name}] kalvor-host {' '.join(args)} with {env}: "
                                 + "; ".join(problems) + "\n" + output)
        return output


    def check_console(self, name, args, env, expect):
        """kalvor-host ARGS writing to a terminal, as a person sees it (under Wine: Wine's
        console on that terminal). The terminal shows UTF-8, as the locale says."""
        self.cases += 1
        environment = dict(self.environment)
        environment.update(env)
        environment["LANG"] = environment["LC_ALL"] = "C.UTF-8"
        main, side = pty.openpty()
        # Wide enough that no line is wrapped (Wine's console wraps at the terminal's width).
        fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
        program = subprocess.Popen(self.command + args, stdin=subprocess.DEVNULL, stdout=side,
                                   stderr=side, env=environment)
        os.close(side)
        shown = b""
        while True:
            try:
                chunk = os.read(main, 65536)
            except OSError:  # the terminal's other side has closed
                break
            if not chunk:
                break
            shown += chunk
        os.close(main)
        program.wait(timeout=120)
        output = shown.decode("utf-8", errors="replace")
        # What the terminal shows: without the cursor and erase sequences Wine's console adds.
        plain = re.sub("\x1b\\[[0-9;?]*[A-Za-z]", "", output).replace("\r\r\n", "\n")
        problems = [f"missing {text!r}" for text in expect if text not in plain]
        if program.returncode != 0:
            problems.append(f"exit code {program.returncode}, wanted 0")
        if problems:
            self.failures.append(f"[{name}] kalvor-host {' '.join(args)} at a terminal: "
                                 + "; ".join(problems) + "\n" + repr(output))

    def check_interrupted(self, port, env, args, path, expect, hold=True):
        """Ctrl-C while ARGS wait for the server's answer at PATH (HOLD), or once the server has
        answered it and the program waits for standard input, which stays open: the program
        cancels through the library, says so, and ends with 130."""
        self.cases += 1
        # No request of an earlier row may count as this one's.
        control(port, "reset", {"models": ["llama3.2:latest"]})
        if hold:
            control(port, "script", [{"path": path, "chunks": [
                {"data": '{"status":"pulling manifest"}\n' if path == "/api/pull" else ""},
                {"data": "", "gate": "held"}]}])
        environment = dict(self.environment)
        environment.update(env)
        program = subprocess.Popen(self.command + args,
                                   stdin=subprocess.DEVNULL if hold else subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   encoding="utf-8", errors="replace", env=environment)
        try:
            # The server has the request as soon as it has recorded it; wait for that event.
            seen = 0
            while True:
                request = urllib.request.Request(
                    f"http://127.0.0.1:{port}/__control/wait?count={seen + 1}&timeout_ms=60000")
                with urllib.request.urlopen(request, timeout=70) as answer:
                    recorded = json.loads(answer.read())
                seen = len(recorded)
                if any(r.get("path") == path for r in recorded):
                    break
            program.send_signal(signal.SIGINT)
            if not hold:
                # Standard input stays open until the program has ended by itself.
                program.wait(timeout=60)
            stdout, stderr = program.communicate(timeout=60)
        finally:
            if program.poll() is None:
                program.kill()
            control(port, "release", {"gate": "held"})
        output = (stdout + stderr).replace("\r", "")
        problems = []
        if program.returncode != 130:
            problems.append(f"exit code {program.returncode}, wanted 130")
        for text in expect:
            if text not in output:
                problems.append(f"missing {text!r}")
        for text in ("phi3\n", "double free", "AddressSanitizer", "runtime error", "wine-run:"):
            if text in output:
                problems.append(f"must not show {text!r}")
        if problems:
            self.failures.append(f"[cancelled {args[0]}] kalvor-host {' '.join(args)}: "
                                 + "; ".join(problems) + "\n" + output)


def check_keep_alive(run, here):
    """The keep-alive time: shown like the other settings, a value of neither form quoted."""
    run.check("keep-alive not set", ["info"], here, code=0,
              expect=["keep-alive:          not set: the server's own default\n"])
    run.check("keep-alive duration", ["info"], {**here, "KALVOR_KEEP_ALIVE": "1h30m"}, code=0,
              expect=["keep-alive:          1h30m (from KALVOR_KEEP_ALIVE)\n"])
    run.check("keep-alive seconds", ["info"], {**here, "KALVOR_KEEP_ALIVE": "-1"}, code=0,
              expect=["keep-alive:          -1 seconds (from KALVOR_KEEP_ALIVE)\n"])
    run.check("keep-alive of neither form", ["info"], {**here, "KALVOR_KEEP_ALIVE": "forever"},
              expect=["keep-alive:          The keep-alive time \"forever\" set in "
                      "KALVOR_KEEP_ALIVE cannot be read"])


def check_api_key(run, port, under_wine, here, remote, emulator):
    """The key for a gateway: what info says of it, never the key itself, and storing it
    protected for this user (Windows only)."""
    control(port, "reset", {"models": ["llama3.2:latest"]})
    secret = "sk-diag-0123456789"
    value = "the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\ApiKey"
    run.check("key from the environment", ["info"], {**here, "KALVOR_API_KEY": secret}, code=0,
              expect=["api key:             set (from KALVOR_API_KEY)\n"],
              absent=[secret, "warning"])
    run.check("key over plain http elsewhere", ["info"], {**remote, "KALVOR_API_KEY": secret},
              expect=["api key:             set (from KALVOR_API_KEY); warning: it goes over "
                      "plain http to another machine, readable on the way: use an https address"],
              absent=[secret])
    run.check("key that cannot be used", ["info"], {**here, "KALVOR_API_KEY": "sk-diag 0123"},
              code=1,
              expect=["api key:             The API key set in KALVOR_API_KEY cannot be used: it "
                      "holds a space", "model listing:       not asked",
                      "next step:           correct or remove the API key in KALVOR_API_KEY."],
              absent=["sk-diag"])
    run.check("key on the command line", ["set-key", secret], code=2,
              expect=["the key is read from standard input only"])
    if not under_wine:
        for command in (["set-key"], ["clear-key"]):
            run.check("no protected store here", command, given=secret + "\n", code=1,
                      expect=["only Windows has: set KALVOR_API_KEY here instead"],
                      absent=[secret])
        return
    run.check("stored key", ["set-key"], given=secret + "\r\n", code=0,
              expect=[f"api key: stored in {value}, protected for this user"],
              absent=[secret, "note:"])
    run.check("stored key", ["info"], here, code=0,
              expect=[f"api key:             set (from {value}, protected for this user)\n"],
              absent=[secret])
    run.check("stored key and the variable", ["info"], {**here, "KALVOR_API_KEY": "sk-env"},
              expect=["api key:             set (from KALVOR_API_KEY)\n"], absent=["sk-env"])
    run.check("stored key, replaced", ["set-key"], {"KALVOR_API_KEY": "sk-env"},
              given="sk-diag-second", code=0,
              expect=["protected for this user", "note:    KALVOR_API_KEY is set in this "
                      "environment and comes first while it is."], absent=["sk-diag-second"])
    for name, given, reason in [("empty", "\n", "no key on standard input"),
                                ("two lines", "sk-diag-a\nsk-diag-b\n", "it holds a space, a line "
                                 "end or another character"),
                                ("a space", "sk-diag a", "it holds a space")]:
        run.check("key on standard input: " + name, ["set-key"], given=given, code=1,
                  expect=[reason], absent=["sk-diag"])
    run.check("stored key kept", ["info"], here,
              expect=[f"api key:             set (from {value}, protected for this user)"])
    run.check("removed key", ["clear-key"], code=0, expect=[f"api key: removed {value}"])
    run.check("removed key", ["clear-key"], code=0,
              expect=[f"api key: nothing to remove: {value} is not set"])
    run.check("removed key", ["info"], here, code=0, expect=["api key:             none\n"])
    # The forms a user writes with the registry editor.
    for form, data, shown in [("REG_SZ", "sk-diag-plain", f"set (from {value}, stored as plain "
                               "text)"),
                              ("REG_DWORD", "7", f"The registry value HKEY_CURRENT_USER"
                               "\\Software\\Kalvor\\Plugin\\ApiKey is of type REG_DWORD")]:
        subprocess.run(emulator + ["reg", "add", "HKCU\\Software\\Kalvor\\Plugin", "/v",
                                   "ApiKey", "/t", form, "/d", data, "/f"], check=True,
                       stdin=subprocess.DEVNULL, capture_output=True)
        run.check("key written as " + form, ["info"], here, expect=["api key:             " +
                                                                    shown], absent=[data + "\n"])
    run.check("key of another type", ["info"], here, code=1,
              expect=[f"next step:           correct or remove the API key in {value} "
                      "(kalvor-host set-key < FILE, or kalvor-host clear-key)."])
    run.check("removed key", ["clear-key"], code=0, expect=[f"api key: removed {value}"])


def recorded_bodies(port, path):
    """The bodies of the requests the server recorded at PATH, as JSON."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/__control/requests", timeout=10) as a:
        recorded = json.loads(a.read())
    return [json.loads(base64.b64decode(r["body_b64"]).decode("utf-8"))
            for r in recorded if r["path"] == path]


def check_translator_use(run, port, closed_port, state_dir, here):
    """What a translator meets first: text in any language by argument, file and standard input
    and back out, the model named, removing models, usage errors, and info's next step for each
    way the check of the server fails."""
    control(port, "reset", {"models": ["llama3.2:latest", "qwen2.5:7b"]})
    text = "Grüße aus Köln, Ελλάδα, 日本語"
    run.check("text by argument", ["translate", text, "--from", "DE", "--to", "EN", "--model",
                                   "qwen2.5:7b"], here, code=0, expect=[text],
              absent=["\ufffd", "Ã"])
    sent = recorded_bodies(port, "/api/chat")
    if not sent or sent[-1]["model"] != "qwen2.5:7b" or text not in json.dumps(
            sent[-1], ensure_ascii=False):
        run.failures.append(f"[text by argument] the server got {sent!r}")
    run.check_console("text at a terminal", ["translate", text, "--from", "DE", "--to", "EN"],
                      here, [text])
    # A file named in another language, with a byte order mark, as Notepad saves it.
    name = os.path.join(state_dir, "Übersetzung ñ.txt")
    with open(name, "w", encoding="utf-8-sig", newline="") as file:
        file.write(text + "\r\nzweite Zeile")
    run.check("text from a file", ["translate", "--file", name, "--from", "DE", "--to", "EN"],
              here, code=0, expect=[text, "zweite Zeile"], absent=["\ufeff", "\ufffd"])
    run.check("text from standard input", ["translate", "-", "--from", "DE", "--to", "EN"],
              here, given=text, code=0, expect=[text], absent=["\ufffd"])
    run.check("text that starts with a minus", ["generate", "-5 degrees?"], here, code=0,
              expect=["Echo: -5 degrees?"])
    run.check("prompt from standard input", ["generate", "-"], here, given=text, code=0,
              expect=["Echo: " + text])
    with open(name, "wb") as file:
        file.write("Grüße".encode("latin-1"))
    run.check("file not in UTF-8", ["translate", "--file", name, "--from", "DE", "--to", "EN"],
              here, code=1, expect=["is not UTF-8 text: save it as UTF-8"])
    run.check("no such file", ["generate", "--file", name + ".missing"], here, code=1,
              expect=["error: the file", "cannot be read"])
    with open(name, "w", encoding="utf-8") as file:
        file.write("system: Sei kurz.\nuser: Wie heißt du?\n")
    run.check("messages from a file", ["chat", "--file", name], here, code=0,
              expect=["Echo: Wie heißt du?"])

    # The model named is the one sent, from a fresh start; an unknown one is named.
    run.check("model named", ["generate", "Hi", "--model", "qwen2.5:7b"], here, code=0)
    sent = recorded_bodies(port, "/api/generate")
    if not sent or sent[-1]["model"] != "qwen2.5:7b":
        run.failures.append(f"[model named] the server got {sent!r}")
    run.check("model named by its name only", ["chat", "--model", "qwen2.5", "--user", "Hi"],
              here, code=0)
    sent = recorded_bodies(port, "/api/chat")
    if not sent or sent[-1]["model"] != "qwen2.5:7b":
        run.failures.append(f"[model named by its name only] the server got {sent!r}")
    run.check("model not installed", ["generate", "Hi", "--model", "mistral"], here, code=1,
              expect=['error: the model "mistral" is not installed; installed models: '
                      "llama3.2:latest, qwen2.5:7b."])
    control(port, "reset", {"models": ["qwen2.5:7b"]})
    run.check("default model not installed", ["generate", "Say hello"], here, code=0,
              expect=["Echo: Say hello"])

    # remove: done when every model named is gone, also the last one.
    run.check("remove a model not installed", ["remove", "mistral"], here, code=1,
              expect=["error: this model is not installed: mistral; nothing was removed. "
                      "Installed models: qwen2.5:7b."])
    run.check("remove the last model", ["remove", "qwen2.5:7b"], here, code=0,
              expect=["removed: qwen2.5:7b", "installed models: (none)"],
              absent=["No language model has been selected", "error"])

    # Usage: help is no error; what is wrong is named.
    run.check("help", ["--help"], code=0, expect=["usage: kalvor-host", "translate (TEXT | - |",
                                                  "130 cancelled"])
    run.check("help", ["help", "translate"], code=0,
              expect=["usage: kalvor-host translate (TEXT | - | --file PATH)"])
    run.check("unknown command", ["translat", "x"], code=2,
              expect=['kalvor-host: unknown command "translat"', "usage: kalvor-host"])
    run.check("unknown option", ["generate", "Hi", "--modle", "x"], here, code=2,
              expect=['kalvor-host: unknown option "--modle"', "usage: kalvor-host generate"])
    run.check("argument to a command without any", ["info", "now"], code=2,
              expect=['kalvor-host: info takes no arguments, but got "now"'])
    run.check("help after the arguments", ["generate", "Hi", "--help"], code=0,
              expect=["usage: kalvor-host generate"])
    run.check("option without its value", ["translate", "Hi", "--from", "DE", "--to"], here,
              code=2, expect=["kalvor-host: the option --to needs a value after it"])
    run.check("address typo", ["info"], {"KALVOR_HOST": f"http//127.0.0.1:{port}"}, code=1,
              expect=['cannot be used: "http" must be followed by "://", as in '
                      "http://host:port."])

    # Progress at a terminal: one line, drawn in place.
    control(port, "reset", {"models": ["llama3.2:latest"]})
    run.check_console("progress at a terminal", ["pull", "phi3"], here,
                      ["\r[#####", "] 100%  Downloading Phi-3. This can take some time\u2026",
                       "installed models: llama3.2:latest, phi3"])
    # Progress to a file: plain lines, one a step.
    control(port, "reset", {"models": ["llama3.2:latest"]})
    output = run.check("progress to a file", ["pull", "phi3"], here, code=0,
                       expect=["]   0%  Downloading Phi-3", "] 100%  Downloading Phi-3"])
    if "\r" in output.replace("\r\n", "\n") or "%  Downloading Phi-3. This can take some " \
            "time\u2026\n" not in output:
        run.failures.append("[progress to a file] not one plain line a step:\n" + output)

    # Failures of a request name the server; OpenAI-style errors keep their message.
    control(port, "script", [{"path": "/api/generate", "status": 404, "body": "nope"}])
    run.check("error status", ["generate", "Hi"], here, code=1,
              expect=[f"error: 404 Not Found (the server at http://127.0.0.1:{port}/api)"])
    openai = {**here, "KALVOR_API": "openai"}
    control(port, "script", [{"path": "/v1/chat/completions", "status": 500, "body": json.dumps(
        {"error": "SyntaxError", "message": "Unexpected token } in JSON", "status": 500})}])
    run.check("OpenAI-style error", ["generate", "Hi"], openai, code=1,
              expect=["error: SyntaxError: Unexpected token } in JSON (status 500) (the server "
                      f"at http://127.0.0.1:{port}/v1)"])

    # info: a next step for each way the check fails.
    run.check("address ending in /api", ["info"], {"KALVOR_HOST": f"127.0.0.1:{port}/api"},
              code=0, expect=[f"model listing:       answered at http://127.0.0.1:{port}/api/tags",
                              "next step:           none"])
    run.check("address with a wrong path", ["info"], {"KALVOR_HOST": f"127.0.0.1:{port}/v1"},
              code=1, expect=[f"next step:           the server at 127.0.0.1:{port} has no model "
                              f"list at http://127.0.0.1:{port}/v1/api/tags: check the path of "
                              "the address in KALVOR_HOST (the plug-in adds /api itself"])
    run.check("TLS to a plain server", ["info"], {"KALVOR_HOST": f"https://127.0.0.1:{port}"},
              code=1, expect=[f"next step:           the server at 127.0.0.1:{port} does not "
                              "answer over TLS: if it is a plain HTTP server, write the address "
                              "in KALVOR_HOST with http:// instead of https://"])
    run.check("unknown host name", ["info"], {"KALVOR_HOST": "http://models.invalid:11434"},
              code=1, expect=["next step:           the host name in http://models.invalid:11434"
                              "/api is not known here: check its spelling in KALVOR_HOST"])
    run.check("OpenAI-compatible server not answering", ["info"],
              {"KALVOR_HOST": f"127.0.0.1:{closed_port}", "KALVOR_API": "openai"}, code=1,
              expect=["next step:           start the OpenAI-compatible server on this machine "
                      f"at 127.0.0.1:{closed_port}"], absent=["kalvor serve"])
    # A request that found no server (or waited its connect time-out) is the command's last.
    for args, later in ((["generate", "Hi"], "/api/generate"), (["pull", "phi3"], "/api/pull"),
                        (["remove", "llama3.2"], "not installed")):
        run.check("server not answering", args, {"KALVOR_HOST": f"127.0.0.1:{closed_port}"},
                  code=1,
                  expect=[f"No server answers at http://127.0.0.1:{closed_port}/api/tags"],
                  absent=[later])
    control(port, "reset", {"models": ["llama3.2:latest"], "key": "sk-right"})
    run.check("key wanted", ["info"], here, code=1,
              expect=[f"next step:           the server at http://127.0.0.1:{port}/api wants an "
                      "API key: "], absent=["wait until", "kalvor serve"])
    run.check("key refused", ["info"], {**here, "KALVOR_API_KEY": "sk-wrong"}, code=1,
              expect=[f"next step:           the server at http://127.0.0.1:{port}/api refused "
                      "the API key: set the right one in KALVOR_API_KEY."],
              absent=["wait until", "sk-wrong"])
    run.check("key refused", ["info"], {**openai, "KALVOR_API_KEY": "sk-wrong"}, code=1,
              expect=["refused the API key"], absent=["kalvor serve", "sk-wrong"])
    run.check("key accepted", ["info"], {**here, "KALVOR_API_KEY": "sk-right"}, code=0,
              expect=["next step:           none"])
    control(port, "reset", {"models": ["llama3.2:latest"]})


def start_server(port, state_dir, wine_exe=None):
    command = [FIXTURE, "start", "--port", str(port), "--state-dir", state_dir]
    if wine_exe:
        command += ["--wine-exe", wine_exe]
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL)


def stop_server(state_dir):
    subprocess.run([FIXTURE, "stop", "--state-dir", state_dir], stdin=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--wine-exe")
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()
    port, closed_port = options.port, options.port + 1
    under_wine = options.wine_exe is not None
    environment = dict(os.environ)
    if under_wine:
        # A prefix of this test's own: the process list holds only what this test starts.
        environment["WINEPREFIX"] = os.path.join(options.state_dir, "wineprefix")
        subprocess.run([os.path.join(ROOT, "scripts", "wine-server"), "start"], check=True,
                       env=environment, stdin=subprocess.DEVNULL)
    os.environ.update(environment)
    command = list(options.command)
    if under_wine and "--prefix" in command[:-1]:
        # The emulator names the build's prefix; this test keeps to its own.
        command[command.index("--prefix") + 1] = environment["WINEPREFIX"]
    run = Run(command, environment)
    image = "kalvor.exe" if under_wine else "kalvor"
    here = {"KALVOR_HOST": f"127.0.0.1:{port}"}
    silent = {"KALVOR_HOST": f"127.0.0.1:{closed_port}"}
    remote = {"KALVOR_HOST": "http://models.invalid:11434", "KALVOR_PROXY": f"127.0.0.1:{port}"}
    remote_silent = {"KALVOR_HOST": "http://models.invalid:11434",
                     "KALVOR_PROXY": f"127.0.0.1:{closed_port}"}
    servers = [os.path.join(options.state_dir, "server")]
    try:
        # The test server runs as "kalvor": natively the process check finds it, under Wine not.
        start_server(port, servers[0])
        control(port, "reset", {"models": ["llama3.2:latest"]})

        run.check("library version", ["info"], here,
                  expect=[f"library version:     {options.version}",
                          f"kalvor-host version: {options.version}"])
        run.check("bad address", ["info"], {"KALVOR_HOST": "bad:port"}, code=1,
                  expect=['server address:      The model server address "bad:port" set in '
                          'KALVOR_HOST cannot be used: the port must be a number',
                          "server process:      not checked: the address cannot be used",
                          "next step:           correct or remove the server address in "
                          "KALVOR_HOST."])
        for command in (["models"], ["generate", "Hi"], ["pull", "phi3"]):
            run.check("bad address", command, {"KALVOR_HOST": "bad:port"}, code=1,
                      expect=['error: The model server address "bad:port" set in KALVOR_HOST '
                              'cannot be used'])
        run.check("bad proxy", ["models"],
                  {**remote, "KALVOR_PROXY": "http://me:s3cret@proxy.invalid:x"}, code=1,
                  expect=['error: The proxy "http://me:***@proxy.invalid:x" set in KALVOR_PROXY '
                          'cannot be used'], absent=["s3cret"])
        run.check("remote server", ["info"], remote, code=0,
                  expect=["server address:      http://models.invalid:11434/api (from "
                          "KALVOR_HOST), another machine",
                          f"proxy:               http://127.0.0.1:{port} (from KALVOR_PROXY)",
                          "server process:      not checked: the server is on another machine",
                          "model listing:       answered at http://models.invalid:11434/api/tags",
                          "installed models:    llama3.2:latest", "next step:           none"])
        run.check("remote server", ["models"], remote, code=0,
                  expect=["installed models: llama3.2:latest"])
        # The download goes through the proxy too: the test server answers for the name.
        run.check("remote server", ["pull", "phi3"], remote, code=0,
                  expect=["100%", "installed models: llama3.2:latest, phi3"])
        control(port, "reset", {"models": ["llama3.2:latest"]})
        run.check("remote server, password", ["info"],
                  {**remote, "KALVOR_PROXY": f"http://me:s3cret@127.0.0.1:{port}"}, code=0,
                  expect=[f"proxy:               http://me:***@127.0.0.1:{port}"],
                  absent=["s3cret"])
        run.check("remote server not answering", ["info"], remote_silent, code=1,
                  expect=["model listing:       failed: No server answers at "
                          "http://models.invalid:11434/api/tags",
                          "next step:           make sure the server at "
                          "http://models.invalid:11434/api runs"])
        run.check("remote server not answering", ["models"], remote_silent, code=1,
                  expect=["error: No server answers at http://models.invalid:11434/api/tags"])
        run.check("proxy for this machine", ["info"], {**here, "KALVOR_PROXY": "127.0.0.1:1"},
                  expect=["proxy:               http://127.0.0.1:1 (from KALVOR_PROXY); not "
                          "used: this machine is always reached directly",
                          "model listing:       answered"])
        run.check("wrong library", ["--library", "no-such-dir/kalvor.dll", "info"], code=1,
                  expect=["cannot load no-such-dir/kalvor.dll: " +
                          ("the file does not exist, or a DLL it needs is missing (Windows "
                           "error 126" if under_wine else "no-such-dir/kalvor.dll: cannot open")])

        if under_wine:
            run.check("no server process", ["info"], here, code=1,
                      expect=["server process:      no process named kalvor.exe runs on this "
                              "machine (the check is by that name)",
                              f"model listing:       answered at http://127.0.0.1:{port}/api/tags",
                              "next step:           the server answers, but no process named "
                              "kalvor.exe runs"])
            run.check("no server process", ["models"], here, code=1,
                      expect=["error: No model server process runs on this machine: none is "
                              "named kalvor.exe."])
            run.check("no server process, not answering", ["info"], silent, code=1,
                      expect=["server process:      no process named kalvor.exe",
                              "model listing:       failed: No server answers at "
                              f"http://127.0.0.1:{closed_port}/api/tags",
                              "next step:           start the model server on this machine"])
            # From here on a kalvor.exe runs in the prefix, beside a second server.
            servers.append(os.path.join(options.state_dir, "server-with-process"))
            start_server(port + 2, servers[1], options.wine_exe)

        run.check("server not answering", ["info"], silent, code=1,
                  expect=[f"server process:      {image} runs on this machine",
                          "model listing:       failed: No server answers at "
                          f"http://127.0.0.1:{closed_port}/api/tags",
                          f"next step:           the {image} process runs but nothing answers at 127.0.0.1:{closed_port}"])
        run.check("server not answering", ["models"], silent, code=1,
                  expect=[f"error: No server answers at http://127.0.0.1:{closed_port}/api/tags"])
        # A pull that failed in its transfer leaves an error behind in the library, and the
        # program still ends cleanly (no double free at exit, nothing the sanitizers report).
        control(port, "script", [{"path": "/api/pull", "status": 500,
                                  "body": '{"error":"disk full"}'}])
        run.check("failed pull", ["pull", "phi3"], here, code=1,
                  expect=["error: disk full"],
                  absent=["double free", "AddressSanitizer", "runtime error"])
        run.check_interrupted(port, here, ["pull", "phi3"], "/api/pull",
                              ["cancelled by Ctrl-C", "installed models: llama3.2:latest"])
        for args, path in ((["generate", "Hi"], "/api/generate"),
                           (["translate", "Hallo", "--from", "DE", "--to", "EN"], "/api/chat"),
                           (["chat", "--user", "Hi"], "/api/chat")):
            run.check_interrupted(port, here, args, path, ["cancelled by Ctrl-C."])
        for args in (["info"], ["models"]):
            run.check_interrupted(port, here, args, "/api/tags", ["cancelled by Ctrl-C."])
        for args in (["translate", "-", "--from", "DE", "--to", "EN"], ["generate", "-"]):
            run.check_interrupted(port, here, args, "/api/tags", ["cancelled by Ctrl-C."],
                                  hold=False)
        run.check("all fine", ["info"], here, code=0,
                  expect=[f"server address:      http://127.0.0.1:{port}/api (from KALVOR_HOST), "
                          "this machine", "proxy:               none",
                          f"server process:      {image} runs on this machine",
                          "installed models:    llama3.2:latest",
                          "next step:           none: the plug-in can reach the server"])
        control(port, "reset", {"models": []})
        run.check("no model installed", ["info"], here, code=1,
                  expect=["installed models:    (none)",
                          "next step:           install a model: \"kalvor-host pull MODEL\""])
        run.check("no model installed", ["generate", "Hi"], here, code=1, expect=["error: "],
                  absent=["(no error text)"])
        check_api_key(run, port, under_wine, here, remote, run.command[:-1])
        check_keep_alive(run, here)
        check_translator_use(run, port, closed_port, options.state_dir, here)
    finally:
        for state_dir in reversed(servers):
            stop_server(state_dir)
        if under_wine:
            subprocess.run([os.path.join(ROOT, "scripts", "wine-server"), "stop"],
                           env=environment, stdin=subprocess.DEVNULL)
    for failure in run.failures:
        print("FAIL:", failure)
    print(f"{run.cases - len(run.failures)} passed, {len(run.failures)} failed")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
