#!/usr/bin/env python3
"""kalvor-host as a person uses it, against the stand-in server on port 11434: info, models,
generate, chat, translate, options, pull (with its progress bar) and remove."""
import json
import subprocess
import sys
import urllib.request

PORT = 11434


def control(path, body=None):
    request = urllib.request.Request(f"http://127.0.0.1:{PORT}/__control/{path}",
                                     data=None if body is None else json.dumps(body).encode(),
                                     method="POST" if body is not None else "GET")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def main():
    command = sys.argv[1:]  # [emulator] kalvor-host
    failures = []

    def host(*args, expect=(), code=0):
        result = subprocess.run(command + list(args), capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=60)
        output = result.stdout.replace("\r", "") + result.stderr.replace("\r", "")
        if result.returncode != code:
            failures.append(f"{args}: exit code {result.returncode}, wanted {code}\n{output}")
        for text in expect:
            if text not in output:
                failures.append(f"{args}: missing {text!r} in\n{output}")
        return output

    control("reset", {"models": ["llama3.2:latest"]})
    host("info", expect=["provider:            Kalvor, engine type 8",
                         "runs on this machine", "installed models:    llama3.2:latest",
                         "next step:           none"])
    host("models", expect=["installed models: llama3.2:latest", "display names:    Llama 3.2"])
    host("generate", "Why?", "--instruction", "Answer", expect=["Echo: Answer: Why?"])
    host("chat", "--system", "Be brief.", "--user", "Hello", expect=["Echo: Hello"])
    host("translate", "Guten Morgen", "--from", "DE", "--to", "EN", expect=["Echo:"])
    host("options", expect=["11. [x] Llama 3.2", "23. [ ] Phi-3"])
    host("pull", "phi3", expect=["100%", "Downloading Phi-3",
                                 "installed models: llama3.2:latest, phi3"])
    host("remove", "phi3", expect=["Deleting", "installed models: llama3.2:latest"])
    control("script", [{"path": "/api/generate", "status": 500, "body": '{"error":"boom"}'}])
    host("generate", "Hi", expect=["error: boom"], code=1)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{'0' if failures else '1'} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
