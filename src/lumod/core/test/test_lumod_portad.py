"""lumod beside the real portad: the transform-mode-changing state, the daemon key, portad
going away and coming back, portad's websocket client, and lumod's status messages beside
portad's own."""
import datetime
import http.client
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402


def parse_stamp(text):
    return datetime.datetime.strptime(text.replace("Z", "+00:00")[:19], "%Y-%m-%dT%H:%M:%S")


class WithPortad(unittest.TestCase):
    def start_both(self, key=ph.KEY, portad_env=None):
        self.ws_port = lh.free_port()
        env = {"PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:%d" % self.ws_port}
        env.update(portad_env or {})
        self.portad = ph.Portad(env=env).start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=key)
        self.lumod.ws_port = self.ws_port
        self.lumod.start()
        self.addCleanup(self.lumod.close)
        self.assertTrue(self.lumod.wait_output(r"server is up"), self.lumod.output())

    def status(self):
        r = self.portad.request("GET", "/v2/system/status", daemon=True)
        self.assertEqual(r.status, 200)
        return r.json()

    def put_config(self, body):
        r = self.portad.request("PUT", "/v2/system/config", body, daemon=True)
        self.assertEqual(r.status, 200, r.body)

    def test_transform_mode_change_shows_then_clears(self):
        self.start_both()
        self.assertFalse(self.status().get("transformModeChanging", False))
        self.put_config({"transformMode": "BBC"})
        raised = lh.wait_for(lambda: self.status().get("transformModeChanging") is True)
        self.assertTrue(raised, self.lumod.output())
        first = self.status()
        self.assertTrue(first["transformModeTimestamp"].endswith("Z"), first)
        cleared = lh.wait_for(lambda: self.status().get("transformModeChanging") is False)
        self.assertTrue(cleared, self.lumod.output())
        second = self.status()
        wait = (parse_stamp(second["transformModeTimestamp"])
                - parse_stamp(first["transformModeTimestamp"])).total_seconds()
        # The wait from LUT to BBC is 3 s; passes are 200 ms apart (and a loaded sanitizer
        # build may hold a pass back for seconds).
        self.assertGreaterEqual(wait, 3)
        self.assertLessEqual(wait, 15)
        # The failed personality is not retried every pass: the flag stays down.
        time.sleep(1.5)
        self.assertFalse(self.status().get("transformModeChanging"))
        # Another field of the system configuration raises nothing.
        before = self.lumod.output().count("systemConfig changed")
        self.put_config({"fanSpeed": 120})
        self.assertTrue(self.lumod.wait_output(r"systemConfig changed", count=before + 1),
                        self.lumod.output())
        time.sleep(1)
        self.assertFalse(self.status().get("transformModeChanging"))

    def test_wrong_key_is_refused(self):
        self.start_both(key="Wrong-key-1")
        self.put_config({"transformMode": "ACES"})
        self.assertTrue(self.lumod.wait_output(r"put error: </v2/system/status>"),
                        self.lumod.output())
        self.assertTrue(self.lumod.wait_output(r"put error: response code = 404"))
        self.assertFalse(self.status().get("transformModeChanging", False))

    def test_portad_down_and_up_again(self):
        self.start_both()
        self.portad.stop()
        self.assertTrue(self.lumod.wait_output(r"server is down"), self.lumod.output())
        # The outage is logged when it starts, not at every request.
        self.assertTrue(self.lumod.wait_output(r"portad not answering"))
        self.portad.start()  # on its port, which the harness held meanwhile
        self.assertTrue(self.lumod.wait_output(r"server is up", count=2), self.lumod.output())
        out = self.lumod.output()
        self.assertEqual(out.count("server is down"), 1)
        self.assertEqual(out.count("server is up"), 2)

    def test_portads_websocket_client_connects(self):
        self.start_both()
        # The personality's set-ups hold lumod's main thread for seconds in the sanitizer build.
        self.assertTrue(self.lumod.wait_output(r"got websocket connection", timeout=90),
                        self.lumod.output())


class WritesSeenFirst(http.server.ThreadingHTTPServer):
    """A go-between on a port of its own (bound to port 0) that hands every request to portad
    as it came, and runs `before_write` before it passes on a write of the system status: what
    portad does then comes between anything lumod read of the status and its write."""

    daemon_threads = True

    def __init__(self, portad_port, before_write):
        self.portad_port = portad_port
        self.before_write = before_write
        super().__init__(("127.0.0.1", 0), Forward)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def port(self):
        return self.server_address[1]

    def close(self):
        self.shutdown()
        self.server_close()
        self.thread.join()


class Forward(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def forward(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.command in ("PUT", "POST") and self.path.lower().startswith("/v2/system/status"):
            self.server.before_write()
        conn = http.client.HTTPConnection("127.0.0.1", self.server.portad_port, timeout=20)
        try:
            headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
            conn.request(self.command, self.path, body=body, headers=headers)
            r = conn.getresponse()
            data = r.read()
        finally:
            conn.close()
        self.send_response(r.status)
        for name, value in r.getheaders():
            if name.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    do_GET = do_PUT = do_POST = forward


class MessagesBesidePortad(unittest.TestCase):
    """portad adds each of lumod's status messages in one step: a refused upload that portad
    tells between lumod's look at the messages and its write (a go-between makes one before
    each of lumod's writes) is kept, as are lumod's own, newest first."""

    def test_no_message_is_lost_and_a_mended_stage_is_said_to_be_applied_again(self):
        files = tempfile.TemporaryDirectory(prefix="lumod-messages-")
        self.addCleanup(files.cleanup)
        cube = os.path.join(files.name, "one.cube")
        with open(cube, "w") as f:
            f.write("LUT_3D_SIZE 1\n0.5 0.5 0.5\n")
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        refusals = []

        def refuse_an_upload():
            kind = "refusal%d" % len(refusals)
            out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                  "-F", "kind=" + kind, "-F", "entry=1", "-F", "file=@" + cube,
                                  "http://127.0.0.1:%d/v2/upload" % self.portad.port],
                                 capture_output=True, text=True, timeout=30)
            self.assertEqual(out.stdout, "400")
            refusals.append(kind)

        between = WritesSeenFirst(self.portad.port, refuse_an_upload)
        self.addCleanup(between.close)
        self.lumod = lh.Lumod(rest_port=between.port)
        self.lumod.start()
        self.addCleanup(self.lumod.close)
        self.assertTrue(self.lumod.wait_output(r"server is up"), self.lumod.output())

        def messages():
            return self.portad.request("GET", "/v2/system/status").json().get("updateMsg", [])

        def told(text):
            return lh.wait_for(lambda: any(m.startswith(text) for m in messages()), 60)

        # The 3D stage on entry 1, whose table is not there; then the table is put in place.
        stage = "Pipeline stage lut3d_1: 3D LUT entry 1 \"\""
        r = self.portad.request("PUT", "/v2/pipelineStages",
                                {"lut3d_1": {"enabled": True, "dynamic": False, "libraryEntry": 1}})
        self.assertEqual(r.status, 200)
        self.assertTrue(told(stage + " is not applied: the file "), (messages(), self.lumod.output()[-3000:]))
        table = os.path.join(self.lumod.dir("lib"), "library", "3d", "01", "binary")
        os.makedirs(os.path.dirname(table))
        with open(table + ".new", "wb") as f:
            f.write(bytes(215622))
        os.replace(table + ".new", table)
        self.assertTrue(told(stage + " is applied again"), (messages(), self.lumod.output()[-3000:]))

        shown = messages()
        self.assertGreaterEqual(len(refusals), 2)
        # Every refusal, in the order made (the list is newest first), each once.
        found = [k for m in reversed(shown) for k in refusals if "(kind %s," % k in m]
        self.assertEqual(found, refusals, shown)
        # lumod's two after the refusal made just before each.
        ours = [i for i, m in enumerate(shown) if m.startswith(stage)]
        self.assertEqual(len(ours), 2, shown)
        self.assertIn("is applied again", shown[ours[0]])


if __name__ == "__main__":
    unittest.main()
