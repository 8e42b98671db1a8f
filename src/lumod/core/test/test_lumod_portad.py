"""lumod beside the real portad: the transform-mode-changing state, the daemon key, portad
going away and coming back, and portad's websocket client."""
import datetime
import os
import sys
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


if __name__ == "__main__":
    unittest.main()
