"""Start-up and shut-down of portad: quit signals save the configuration and end with status 0,
the change survives a restart, the start line, and the HTTP limits (body size, header and path
size, idle connections)."""
import json
import os
import signal
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import Portad, hold_port, release_port  # noqa: E402


class QuitSignals(unittest.TestCase):
    def test_quit_signals_save_and_exit_zero(self):
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=sig.name):
                d = Portad().start()
                try:
                    self.assertIn("webserver started at: '127.0.0.1:%d'" % d.port, d.read_log())
                    self.assertEqual(d.request("PUT", "/v2/routing", {"pipelineBypassUser": True}).status, 200)
                    self.assertEqual(d.stop(sig), 0)
                    log = d.read_log()
                    for line in ["webserver: start shutdown", "start close of server",
                                 "webserver: end close of server", "webserver: end shutdown"]:
                        self.assertEqual(log.count(line + "\n"), 1, line)
                    with open(os.path.join(d.dir("config"), "primaryConfig.json")) as f:
                        saved = json.load(f)
                    self.assertTrue(saved["v2"]["routing"]["pipelineBypassUser"])
                    again = Portad(state=d.state).start()
                    try:
                        self.assertTrue(again.request("GET", "/v2/routing").json()["pipelineBypassUser"])
                    finally:
                        self.assertEqual(again.stop(signal.SIGINT), 0)
                finally:
                    d.stop()
                    d.tmp.cleanup()


    def test_start_line_says_where_it_listens(self):
        # The address given, or every address when none is.
        for address, where in [("127.0.0.1", "'127.0.0.1:%d'"), (None, "'*:%d' (all addresses)")]:
            with self.subTest(address=address):
                with Portad(address=address) as d:
                    self.assertIn("webserver started at: %s\n" % (where % d.port), d.read_log())

    def test_a_held_port_is_taken_on_no_address_and_portad_listens_on_every_one(self):
        # Another program (without SO_REUSEADDR) cannot bind the port the harness holds, on
        # IPv4 or IPv6 loopback, so that portad listening on every address finds it free.
        port = hold_port()
        try:
            for family, address in [(socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")]:
                with self.subTest(address=address):
                    try:
                        other = socket.socket(family)
                    except OSError:
                        continue  # a machine without IPv6
                    with other, self.assertRaises(OSError):
                        other.bind((address, port))
            d = Portad(address=None)
            d.port = port
            with d:
                self.assertIn("webserver started at: '*:%d' (all addresses)\n" % port, d.read_log())
        finally:
            release_port(port)

    def test_fatal_signal_writes_a_crash_log(self):
        with Portad() as d:
            self.assertEqual(d.stop(signal.SIGSEGV), 1)
            logs = [f for f in os.listdir(d.dir("log")) if f.startswith("tavo_crash")]
            self.assertEqual(len(logs), 1, d.read_log())

    def test_port_in_use_keeps_running(self):
        with Portad() as first:
            second = Portad(args=["-p", str(first.port)])
            second.port = first.port
            # Started by hand: the harness would pick its own port.
            import subprocess
            env = dict(os.environ, ORVU_DAEMON_KEY_FILE="/nonexistent", XDG_CONFIG_HOME=second.dir("x"),
                       XDG_CACHE_HOME=second.dir("x"))
            proc = subprocess.Popen([os.environ.get("PORTAD_BIN", "portad"), "-a", "127.0.0.1", "-p",
                                     str(first.port), "-c", second.dir("config"), "-L", second.dir("lib"),
                                     "-P", second.dir("presets"), "-l", second.dir("log")],
                                    env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 20
                err = b""
                os.set_blocking(proc.stderr.fileno(), False)
                while b"Could not load the webserver" not in err and time.monotonic() < deadline:
                    time.sleep(0.05)
                    err += proc.stderr.read() or b""
                self.assertIn(b"Error: Could not load the webserver!\n", err)
                self.assertIn(b"no request is accepted as a daemon's", err)
                self.assertIsNone(proc.poll())
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(proc.wait(20), 0)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            second.tmp.cleanup()


class Limits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Portad(env={"PORTAD_MAX_BODY_BYTES": "1000", "PORTAD_MAX_HEADER_BYTES": "2048",
                            "PORTAD_MAX_PATH_BYTES": "512", "PORTAD_IDLE_TIMEOUT_MS": "400"}).start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()

    def test_body_limit(self):
        r = self.d.request("PUT", "/v2/routing", b"{" + b" " * 900 + b"}")
        self.assertEqual(r.status, 200)
        answer = self.d.raw(b"PUT /v2/routing HTTP/1.1\r\nContent-Length: 1001\r\n\r\n{}")
        self.assertTrue(answer.startswith(b"HTTP/1.0 413 PAYLOAD TOO LARGE\r\n"), answer[:80])

    def test_header_and_path_limits(self):
        answer = self.d.raw(b"GET /v2/status HTTP/1.1\r\nX-Pad: " + b"a" * 3000 + b"\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.0 431 "), answer[:80])
        answer = self.d.raw(b"GET /v2/status HTTP/1.1\r\nX-Pad: " + b"a" * 3000)  # never ends
        self.assertTrue(answer.startswith(b"HTTP/1.0 431 "), answer[:80])
        answer = self.d.raw(b"GET /v2/" + b"a" * 600 + b" HTTP/1.1\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.0 414 URI TOO LONG\r\n"), answer[:80])
        self.assertEqual(self.d.request("GET", "/v2/status").status, 200)

    def test_idle_connections_are_closed(self):
        # A connection that sent nothing is closed; a request that stopped half-way is answered.
        for opening, status in [(b"", None), (b"GET /v2/sta", b"408"),
                                (b"PUT /v2/routing HTTP/1.1\r\nContent-Length: 10\r\n\r\n{", b"408")]:
            with self.subTest(opening=opening):
                start = time.monotonic()
                answer = self.d.raw(opening, timeout=10)
                self.assertNotIn(b"<still open>", answer)
                if status is None:
                    self.assertEqual(answer, b"")
                else:
                    self.assertTrue(answer.startswith(b"HTTP/1.0 " + status + b" "), answer[:80])
                self.assertLess(time.monotonic() - start, 5)

    def test_many_slow_clients_do_not_block_others(self):
        socks = [socket.create_connection(("127.0.0.1", self.d.port)) for _ in range(20)]
        try:
            for s in socks:
                s.sendall(b"GET /v2/status HTTP/1.1\r\n")
            self.assertEqual(self.d.request("GET", "/v2/status").status, 200)
        finally:
            for s in socks:
                s.close()


if __name__ == "__main__":
    unittest.main()
