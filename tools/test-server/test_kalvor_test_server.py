#!/usr/bin/python3
# Checks the test server's deliberate faults, its recording, the gateway that wants a key, and the
# stand-in's pull stream and OpenAI-compatible answers against a real server process on a free
# loopback port. Quick: the whole file runs in about a second; waits are on the server's replies,
# never fixed sleeps.
import base64
import http.client
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        pidfile = os.path.join(cls.tmp.name, "server.pid")
        cls.port = free_port()
        cls.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "kalvor_test_server.py"), "--port",
             str(cls.port), "--pidfile", pidfile, "--models", "llama3.2:latest,phi3:latest"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while not os.path.exists(pidfile):
            if cls.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the server did not start")
            time.sleep(0.01)  # start-up only: the pid file appears once the port listens

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        out, _ = cls.proc.communicate(timeout=5)
        cls.tmp.cleanup()
        assert out == b"", "the server printed without --verbose: %r" % out

    def setUp(self):
        self.call("POST", "/__control/reset")

    def call(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request(method, path, body, headers or {})
            resp = conn.getresponse()
            return resp.status, resp.read()
        finally:
            conn.close()

    def script(self, *steps):
        status, _ = self.call("POST", "/__control/script", json.dumps(list(steps)))
        self.assertEqual(status, 200)

    def raw(self, request):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        sock.sendall(request)
        return sock

    @staticmethod
    def read_until(sock, marker, data=b""):
        while marker not in data:
            more = sock.recv(65536)
            if not more:
                break
            data += more
        return data

    @staticmethod
    def read_all(sock):
        data = b""
        while True:
            more = sock.recv(65536)
            if not more:
                return data
            data += more

    def test_chunks_arrive_as_separate_reads_after_their_delay(self):
        self.script({"path": "/api/pull", "chunks": [
            {"data": '{"status":"pul'}, {"data": 'ling"}\n', "delay_ms": 300}]})
        sock = self.raw(b"POST /api/pull HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
        first = self.read_until(sock, b'{"status":"pul\r\n')
        started = time.monotonic()
        self.assertIn(b"Transfer-Encoding: chunked", first)
        self.assertEqual(select.select([sock], [], [], 0)[0], [], "second chunk came too early")
        rest = self.read_until(sock, b"0\r\n\r\n")
        self.assertGreaterEqual(time.monotonic() - started, 0.25)
        self.assertTrue(rest.endswith(b'7\r\nling"}\n\r\n0\r\n\r\n'), rest)
        sock.close()

    def test_gated_chunk_waits_for_release(self):
        self.script({"chunks": [{"data": "a"}, {"data": "b", "gate": "second"}]})
        sock = self.raw(b"GET /api/tags HTTP/1.1\r\nHost: x\r\n\r\n")
        self.read_until(sock, b"1\r\na\r\n")
        self.assertEqual(select.select([sock], [], [], 0.2)[0], [])
        self.call("POST", "/__control/release", '{"gate":"second"}')
        self.assertTrue(self.read_until(sock, b"0\r\n\r\n").endswith(b"1\r\nb\r\n0\r\n\r\n"))
        sock.close()

    def test_faults(self):
        cases = [
            ("cut_after", {"body": "0123456789", "cut_after": 4}, b"Content-Length: 10", b"0123"),
            ("cut_after beyond body", {"body": "ab", "cut_after": 5}, b"Content-Length: 6", b"ab"),
            ("no_last_chunk", {"chunks": [{"data": "xy"}], "no_last_chunk": True},
             b"Transfer-Encoding: chunked", b"2\r\nxy\r\n"),
            ("close", {"close": True}, None, None),
        ]
        for name, step, header, body in cases:
            with self.subTest(name):
                self.script(step)
                sock = self.raw(b"GET /api/tags HTTP/1.1\r\nHost: x\r\n\r\n")
                data = self.read_all(sock)  # ends only because the server closes
                sock.close()
                if header is None:
                    self.assertEqual(data, b"")
                else:
                    head, _, got = data.partition(b"\r\n\r\n")
                    self.assertIn(header, head)
                    self.assertEqual(got, body)

    def test_fill_chunk_sends_that_many_bytes_in_pieces(self):
        self.script({"chunks": [{"data": "<"}, {"fill": 70000}, {"data": ">"}]})
        sock = self.raw(b"GET /api/tags HTTP/1.1\r\nHost: x\r\n\r\n")
        data = self.read_until(sock, b"\r\n0\r\n\r\n")
        sock.close()
        body = data.partition(b"\r\n\r\n")[2]
        self.assertIn(b"\r\n10000\r\n" + b"x" * 65536 + b"\r\n", body)
        self.assertTrue(body.endswith(b"1170\r\n" + b"x" * 4464 + b"\r\n1\r\n>\r\n0\r\n\r\n"))

    def test_hold_ends_when_client_closes(self):
        self.script({"hold": True})
        sock = self.raw(b"GET /api/tags HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertEqual(self.call("GET", "/__control/wait?count=1")[0], 200)
        self.assertEqual(json.loads(self.call("GET", "/__control/state")[1])["holding"], 1)
        sock.close()
        deadline = time.monotonic() + 2
        while json.loads(self.call("GET", "/__control/state")[1])["holding"] != 0:
            self.assertLess(time.monotonic(), deadline, "the hold did not end")
        self.assertEqual(self.call("GET", "/__control/health"), (200, b"ok"))

    def test_recording_keeps_every_byte_of_a_chunked_body(self):
        raw_body = bytes(range(256))
        sock = self.raw(b"POST /api/generate?x=1 HTTP/1.1\r\nHost: x\r\nX-Mixed-Case: v\r\n"
                        b"Transfer-Encoding: chunked\r\n\r\n100\r\n" + raw_body + b"\r\n0\r\n\r\n")
        self.read_until(sock, b"\r\n\r\n")
        sock.close()
        status, data = self.call("GET", "/__control/wait?count=1&timeout_ms=5000")
        self.assertEqual(status, 200)
        (req,) = json.loads(data)
        self.assertEqual((req["method"], req["path"], req["query"]), ("POST", "/api/generate", "x=1"))
        self.assertEqual(req["headers"]["x-mixed-case"], "v")
        self.assertEqual(req["body"].encode("latin-1"), raw_body)
        self.assertEqual(base64.b64decode(req["body_b64"]), raw_body)

    def test_broken_clients_leave_the_server_running(self):
        for request in [b"\x00\xff garbage\r\n\r\n",
                        b"POST /api/chat HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                        b"POST /api/chat HTTP/1.1\r\nContent-Length: 50\r\n\r\n{"]:
            with self.subTest(request):
                sock = self.raw(request)
                sock.shutdown(socket.SHUT_WR)
                self.read_all(sock)
                sock.close()
                self.assertEqual(self.call("GET", "/__control/health"), (200, b"ok"))

    def test_wait_times_out_with_408(self):
        status, data = self.call("GET", "/__control/wait?count=1&timeout_ms=50")
        self.assertEqual(status, 408)
        self.assertEqual(json.loads(data)["requests"], [])

    def test_step_matches_its_path_only(self):
        self.script({"path": "/api/chat", "status": 500, "body": '{"error":"boom"}'})
        self.assertEqual(self.call("GET", "/api/tags")[0], 200)
        self.assertEqual(self.call("POST", "/api/chat", "{}"), (500, b'{"error":"boom"}'))
        self.assertEqual(self.call("GET", "/__control/script"), (200, b"[]"))

    def test_bad_script_is_refused(self):
        for steps in ['{"status":200}', '[{"stauts":200}]', '[{"chunks":[], "body":"x"}]',
                      '[{"chunks":[{"fill":3,"data":"x"}]}]']:
            with self.subTest(steps):
                self.assertEqual(self.call("POST", "/__control/script", steps)[0], 400)

    def test_standin_pull_stream_then_delete(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("POST", "/api/pull", '{"name":"mistral"}')
        resp = conn.getresponse()
        self.assertEqual(resp.getheader("Transfer-Encoding"), "chunked")
        lines = [json.loads(line) for line in resp.read().splitlines()]
        conn.close()
        statuses = [line["status"] for line in lines]
        self.assertEqual(statuses[0], "pulling manifest")
        self.assertEqual(statuses[-1], "success")
        progress = [line for line in lines if line["status"].startswith("downloading")]
        self.assertGreaterEqual(len(progress), 2)
        self.assertEqual(progress[-1]["completed"], progress[-1]["total"])
        tags = json.loads(self.call("GET", "/api/tags")[1])
        self.assertIn("mistral:latest", [m["name"] for m in tags["models"]])
        self.assertEqual(self.call("DELETE", "/api/delete", '{"name":"mistral"}'), (200, b""))
        self.assertEqual(self.call("DELETE", "/api/delete", '{"name":"mistral"}')[0], 404)

    def test_standin_answers(self):
        cases = [
            ("POST", "/api/generate", {"model": "llama3.2", "prompt": "hi"}, 200,
             {"response": "Echo: hi"}),
            ("POST", "/api/chat", {"model": "phi3:latest", "messages": [
                {"role": "user", "content": "a"}, {"role": "user", "content": "b"}]}, 200,
             {"message": {"role": "assistant", "content": "Echo: b"}}),
            ("POST", "/api/chat", {"model": "gemma", "messages": []}, 404,
             {"error": 'model "gemma" not found, try pulling it first'}),
        ]
        for method, path, body, status, expected in cases:
            with self.subTest(path=path, body=body):
                got_status, data = self.call(method, path, json.dumps(body))
                self.assertEqual(got_status, status)
                got = json.loads(data)
                self.assertEqual({k: got[k] for k in expected}, expected)

    def test_gateway_wants_the_key_on_every_request(self):
        self.assertEqual(self.call("POST", "/__control/key", '{"key":"sk-K1"}')[0], 200)
        self.script({"path": "/api/tags", "body": '{"models":[]}'})
        cases = [
            ("no header", {}, 401, {"error": "unauthorized"}),
            ("another scheme", {"Authorization": "Basic c2stSzE="}, 401, {"error": "unauthorized"}),
            ("empty token", {"Authorization": "Bearer "}, 401, {"error": "unauthorized"}),
            ("wrong key", {"Authorization": "Bearer sk-K2"}, 403, {"error": "forbidden"}),
            ("right key", {"Authorization": "Bearer sk-K1"}, 200, {"models": []}),
            ("scheme in lower case", {"Authorization": "bearer sk-K1"}, 200, None),
        ]
        for name, headers, status, expected in cases:
            with self.subTest(name):
                got_status, data = self.call("GET", "/api/tags", headers=headers)
                self.assertEqual(got_status, status)
                if expected is not None:
                    self.assertEqual(json.loads(data), expected)
        # Refused requests are recorded and leave the scripted step to the first one let through.
        recorded = json.loads(self.call("GET", "/__control/requests")[1])
        self.assertEqual(len(recorded), len(cases))
        self.assertEqual(recorded[3]["headers"]["authorization"], "Bearer sk-K2")
        self.assertEqual(self.call("GET", "/__control/health"), (200, b"ok"))
        self.assertTrue(json.loads(self.call("GET", "/__control/state")[1])["gateway"])
        for path, method in [("/api/chat", "POST"), ("/api/pull", "POST"),
                             ("/api/delete", "DELETE"), ("/v1/models", "GET"),
                             ("/v1/chat/completions", "POST"), ("/no/such/path", "GET")]:
            with self.subTest(path):
                self.assertEqual(self.call(method, path, "{}")[0], 401)

    def test_gateway_can_echo_the_key_it_refuses(self):
        self.call("POST", "/__control/key", '{"key":"sk-K1","echo_key":true}')
        status, data = self.call("POST", "/api/chat", "{}", {"Authorization": "Bearer sk-wrong"})
        self.assertEqual((status, json.loads(data)), (403, {"error": "invalid api key: sk-wrong"}))
        status, data = self.call("POST", "/api/chat", "{}")
        self.assertEqual((status, json.loads(data)), (401, {"error": "unauthorized"}))

    def test_gateway_ends_with_null_key_or_reset_and_starts_with_reset(self):
        cases = [
            ("null key", "/__control/key", '{"key":null}', 200),
            ("reset", "/__control/reset", "", 200),
            ("reset with a key", "/__control/reset", '{"models":["a:1"],"key":"sk-R"}', 401),
            ("reset without", "/__control/reset", '{"models":["a:1"]}', 200),
        ]
        for name, path, body, status in cases:
            with self.subTest(name):
                self.call("POST", "/__control/key", '{"key":"sk-K1"}')
                self.assertEqual(self.call("POST", path, body)[0], 200)
                self.assertEqual(self.call("GET", "/api/tags")[0], status)
        self.assertEqual(self.call("GET", "/api/tags", headers={"Authorization": "Bearer sk-R"})[0],
                         200)

    def test_bad_key_control_is_refused(self):
        for body in ['{"key":""}', '{"key":5}', '{"key":"k","echo_key":"yes"}', '["k"]', ""]:
            with self.subTest(body):
                self.assertEqual(self.call("POST", "/__control/key", body)[0], 400)

    def test_openai_model_list(self):
        self.call("POST", "/__control/reset", '{"models":["a:1",{"name":"b:latest"}]}')
        status, data = self.call("GET", "/v1/models")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(data), {"object": "list", "data": [
            {"id": "a:1", "object": "model", "created": 1717243200, "owned_by": "library"},
            {"id": "b:latest", "object": "model", "created": 1717243200, "owned_by": "library"}]})
        self.assertEqual(self.call("POST", "/v1/models", "{}")[0], 405)

    def test_openai_chat_completions(self):
        not_found = {"error": {"message": "model 'phi3' not found",
                               "type": "invalid_request_error"}}
        cases = [
            ("last message", {"model": "phi3:latest", "messages": [
                {"role": "system", "content": "be brief"}, {"role": "user", "content": "a b"}]},
             200, {"model": "phi3:latest", "choices": [{"index": 0, "message": {
                 "role": "assistant", "content": "Echo: a b"}, "finish_reason": "stop"}],
                   "usage": {"prompt_tokens": 4, "completion_tokens": 3, "total_tokens": 7},
                   "id": "chatcmpl-1", "object": "chat.completion", "created": 1717243200}),
            ("parts", {"model": "phi3:latest", "messages": [{"role": "user", "content": [
                {"type": "text", "text": "x"}, {"type": "text", "text": "y"}]}]}, 200,
             {"choices": [{"index": 0, "message": {"role": "assistant", "content": "Echo: xy"},
                           "finish_reason": "stop"}]}),
            ("no messages", {"model": "phi3:latest"}, 200,
             {"choices": [{"index": 0, "message": {"role": "assistant", "content": "Echo: "},
                           "finish_reason": "stop"}]}),
            ("ids match exactly", {"model": "phi3", "messages": []}, 404, not_found),
            ("no model", {"messages": []}, 400,
             {"error": {"message": "model is required", "type": "invalid_request_error"}}),
        ]
        for name, body, status, expected in cases:
            with self.subTest(name):
                got_status, data = self.call("POST", "/v1/chat/completions", json.dumps(body))
                self.assertEqual(got_status, status)
                got = json.loads(data)
                self.assertEqual({k: got.get(k) for k in expected}, expected)
        status, data = self.call("POST", "/v1/chat/completions", "{not json")
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(data)["error"]["type"], "invalid_request_error")

    def test_scripted_step_answers_for_the_openai_api(self):
        self.script({"path": "/v1/chat/completions", "status": 503,
                     "body": '{"error":{"message":"loading model"}}'})
        self.assertEqual(self.call("POST", "/v1/chat/completions", "{}"),
                         (503, b'{"error":{"message":"loading model"}}'))

    def test_reset_sets_models_and_forgets_requests(self):
        self.call("GET", "/api/tags")
        self.call("POST", "/__control/reset", '{"models":["a:1","b:latest"]}')
        self.assertEqual(json.loads(self.call("GET", "/__control/requests")[1]), [])
        tags = json.loads(self.call("GET", "/api/tags")[1])
        self.assertEqual([m["name"] for m in tags["models"]], ["a:1", "b:latest"])


if __name__ == "__main__":
    unittest.main()
