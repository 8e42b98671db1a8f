"""lumod's REST requests against a recording server written from the request header table, and
against a socket that accepts and never answers."""
import http.server
import json
import os
import signal
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402


class Recording(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    requests = []
    lock = threading.Lock()
    bodies = {}

    def record(self, body=b""):
        with self.lock:
            self.requests.append((self.command, self.path, list(self.headers.items()), body))

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        if self.path in self.bodies:
            self.answer(200, json.dumps(self.bodies[self.path]).encode())
        else:
            self.answer(404)

    def do_PUT(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(body)
        self.answer(404)  # status writes refused, as portad refuses a wrong key

    def log_message(self, *args):
        pass


def names(headers):
    return [k.lower() for k, _ in headers]


class RecordingBase(unittest.TestCase):
    BODIES = {
        "/v2/system/config": {"transformMode": "NBC"},
        "/v2/system/status": {"transformModeChanging": False, "safeboot": False},
    }

    def setUp(self):
        Recording.requests = []
        Recording.bodies = self.BODIES
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recording)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.lumod = lh.Lumod(rest_port=self.server.server_address[1])
        self.addCleanup(self.lumod.close)
        self.lumod.start()


class RecordingServer(RecordingBase):
    def test_headers_in_order_and_error_lines(self):
        # The running personality and workers put their own status too; this is the feature
        # manager's status write.
        def put_seen():
            with Recording.lock:
                return [r for r in Recording.requests
                        if r[0] == "PUT" and r[1] == "/v2/system/status"]
        puts = lh.wait_for(put_seen)
        self.assertTrue(puts, self.lumod.output())
        with Recording.lock:
            gets = [r for r in Recording.requests if r[0] == "GET"]
        method, path, headers, body = puts[0]
        self.assertEqual(path, "/v2/system/status")
        put_names = names(headers)
        self.assertLess(put_names.index("content-type"), put_names.index("x-api-key"))
        self.assertNotIn("expect", put_names)
        self.assertNotEqual(dict((k.lower(), v) for k, v in headers).get("accept"),
                            "application/json")
        self.assertEqual(dict(headers)["Content-Type"], "application/json")
        self.assertEqual(dict((k.lower(), v) for k, v in headers)["x-api-key"], ph.KEY)
        status = json.loads(body)
        self.assertTrue(status["transformModeChanging"])
        # Only what lumod owns: the rest as read would write over what others stored since.
        self.assertEqual(sorted(status), ["transformModeChanging", "transformModeTimestamp"])
        self.assertRegex(status["transformModeTimestamp"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

        method, path, headers, _ = gets[0]
        get_names = names(headers)
        self.assertLess(get_names.index("accept"), get_names.index("x-api-key"))
        self.assertEqual(dict((k.lower(), v) for k, v in headers)["accept"], "application/json")
        self.assertNotIn("content-type", get_names)

        self.assertTrue(self.lumod.wait_output(r"^put error: </v2/system/status> .*$"))
        self.assertTrue(self.lumod.wait_output(r"^put error: response code = 404$"))



class RecordingServerWithoutStatus(RecordingBase):
    BODIES = {"/v2/system/config": {"transformMode": "NBC"}}

    def test_get_answered_404_prints_two_lines_and_puts_no_status(self):
        self.assertTrue(self.lumod.wait_output(r"^get error: </v2/system/status> .*$"),
                        self.lumod.output())
        self.assertTrue(self.lumod.wait_output(r"^get error: response code = 404$"))
        time.sleep(0.5)
        with Recording.lock:
            self.assertFalse([r for r in Recording.requests
                              if r[0] == "PUT" and r[1] == "/v2/system/status"])


class SilentSocket(unittest.TestCase):
    def test_quit_is_not_held_by_a_server_that_never_answers(self):
        silent = lh.SilentServer()
        self.addCleanup(silent.close)
        lumod = lh.Lumod(rest_port=silent.port)
        self.addCleanup(lumod.close)
        lumod.start()
        self.assertTrue(lumod.wait_output(r"feature initialize done"))
        time.sleep(0.5)  # a request is waiting on the silent socket
        started = time.monotonic()
        self.assertEqual(lumod.stop(signal.SIGINT, timeout=60), 0)
        # Bounded by one transfer time-out (2 s) and the shut-down, far below the test's own.
        self.assertLess(time.monotonic() - started, 30)
        # Whichever request was waiting (a configuration read or a worker's status write).
        self.assertRegex(lumod.output(), r"(get|put) error: </v2/[a-zA-Z/]+> Timeout was reached")


if __name__ == "__main__":
    unittest.main()
