"""tetherd against the real web server daemon: parameter writes over the USB port reach portad
with the daemon key and read back through its REST API."""

import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "server", "rest", "test"))
import portad_harness  # noqa: E402
import tether_harness as h  # noqa: E402


class AgainstPortad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.portad = portad_harness.Portad().start()
        cls.t = h.Tetherd(rest_port=cls.portad.port, key=portad_harness.KEY)

    @classmethod
    def tearDownClass(cls):
        cls.t.close()
        cls.portad.stop()
        if cls.portad.tmp is not None:
            cls.portad.tmp.cleanup()

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, r)
        return r.json()

    def test_text_parameters_round_trip(self):
        for pid, path, key, value in [
            (264, "/v2/system/config", "hostName", b"studio-x"),
            (258, "/v2/net/device/0/stagedParams", "address", b"10.0.0.5"),
            (260, "/v2/net/device/0/stagedParams", "gateway", b"10.0.0.1"),
        ]:
            with self.subTest(pid=pid):
                self.assertEqual(self.t.request("PSST", h.u32(pid) + value),
                                 (b"PSTC", h.u32(pid, 0) + value + b"\0"))
                self.assertEqual(self.get(path).get(key), value.decode())
                self.assertEqual(self.t.request("PGST", h.u32(pid)),
                                 (b"PSTC", h.u32(pid, 0) + value + b"\0"))

    def test_integer_parameters_round_trip(self):
        self.assertEqual(self.t.request("PSID", h.u32(257, 1)), (b"PIDC", h.u32(257, 0, 0, 1)))
        self.assertEqual(self.get("/v2/net/device/0/config").get("ipConfig"), "DHCP")
        self.assertEqual(self.t.request("PSID", h.u32(269, 0)), (b"PIDC", h.u32(269, 0, 0, 0)))
        self.assertIs(self.get("/v2/system/config").get("ssdpEnable"), False)
        self.assertEqual(self.t.request("PSID", h.u32(269, 1)), (b"PIDC", h.u32(269, 0, 0, 1)))


if __name__ == "__main__":
    unittest.main()
