"""The input and status monitors end to end: lumod's feature manager with the real monitors
(and a stand-in for the personality, which republishes the input description unchanged) beside
the real portad and knobd, on a simulated board whose input and die temperature the test sets."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "core", "test"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "knobd", "test"))
import lumod_harness as lh  # noqa: E402
import portad_harness as ph  # noqa: E402
import knob_harness as kh  # noqa: E402

GREEN = ("0", "255", "0")
RED = ("255", "0", "0")


class MonitorsBesidePortad(unittest.TestCase):
    def setUp(self):
        self.portad = ph.Portad().start()
        self.addCleanup(self.portad.__exit__)
        self.lumod = lh.Lumod(rest_port=self.portad.port, key=ph.KEY)
        self.addCleanup(self.lumod.close)

    def board(self, *args):
        return self.lumod.board(*args)

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, path)
        return r.json()

    def die_temp(self):
        return self.get("/v2/status").get("deviceDieTemp", {})

    def input_format(self):
        return self.get("/v2/sdiInputStatus").get("format")

    def start_lumod(self):
        self.lumod.start()
        self.assertTrue(self.lumod.wait_output(r"status monitor started"), self.lumod.output())

    def test_die_temperature_reaches_portad_and_the_front_panel(self):
        self.board("temp", "50")
        panel = kh.Panel(self.portad.port, key=ph.KEY).start()
        self.addCleanup(panel.close)
        self.start_lumod()
        # The first report is the reading itself, not a tenth of it.
        self.assertTrue(lh.wait_for(lambda: self.die_temp().get("valueInt"), 10), self.lumod.output())
        first = self.die_temp()
        self.assertEqual(first["value"], "50 C")
        self.assertEqual(first["state"], "StatusStateGood")
        self.assertEqual((first["upperBoundGood"], first["upperBoundMaybe"]), (90, 96))
        self.assertTrue(kh.wait_for(lambda: panel.led() == GREEN, 10), panel.led())
        cool_fan = panel.fan()

        self.board("temp", "97")
        self.assertTrue(lh.wait_for(lambda: self.die_temp().get("state") == "StatusStateBad", 20),
                        self.die_temp())
        self.assertEqual(self.die_temp()["value"], "97 C")
        self.assertTrue(kh.wait_for(lambda: panel.led() == RED, 10), panel.led())
        # knobd steps the fan to full speed (DAC value 0) one step a second.
        self.assertTrue(kh.wait_for(lambda: (panel.fan() or "").strip() == "0", 15),
                        (cool_fan, panel.fan()))
        self.assertNotEqual((cool_fan or "").strip(), "0")
        # The HDMI output did not change: reported once.
        self.assertEqual(self.lumod.output().count("outputStatus changed"), 1, self.lumod.output())

    def test_input_changes_reach_portad(self):
        self.board("input", "0", "format=10")
        self.start_lumod()
        self.assertTrue(lh.wait_for(lambda: self.input_format() == "1080p25", 10),
                        self.get("/v2/sdiInputStatus"))
        status = self.get("/v2/sdiInputStatus")
        self.assertEqual(status.get("scanMode"), "Progressive")
        self.assertEqual(status.get("colorSpace"), "4:2:2 YCbCr")

        # 1080i59.94 with a payload identifier: HLG, BT.2020.
        self.board("input", "0", "format=2", "vpida=0x8516A001")
        self.assertTrue(lh.wait_for(lambda: self.input_format() == "1080i59.94", 10),
                        self.get("/v2/sdiInputStatus"))
        status = self.get("/v2/sdiInputStatus")
        self.assertEqual((status.get("scanMode"), status.get("transfer"), status.get("colorimetry")),
                         ("Interlaced", "HLG", "BT.2020"))

        # UHD p50 on one 12G link, as its source labels it.
        self.board("input", "0", "format=210", "sourcevpid=1")
        self.assertTrue(lh.wait_for(lambda: self.input_format() == "UHDp50", 10),
                        self.get("/v2/sdiInputStatus"))
        status = self.get("/v2/sdiInputStatus")
        self.assertEqual((status.get("scanMode"), status.get("sdiMode3g")), ("Progressive", "A"))

        # The input removed: the default description of no signal.
        self.board("input", "0", "present=0", "vpida=0")
        self.assertTrue(lh.wait_for(lambda: self.input_format() == "Unknown", 10),
                        self.get("/v2/sdiInputStatus"))


if __name__ == "__main__":
    unittest.main()
