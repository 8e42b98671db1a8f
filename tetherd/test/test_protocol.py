"""The USB packet protocol and the REST parameter map, spoken over a pseudo-terminal against
the real daemon, with a fake REST server standing in for the web server daemon."""

import json
import os
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tether_harness as h  # noqa: E402

DEAD = 0xDEADBEEF
STAGED = "/v2/net/device/0/stagedParams"
ACTIVE = "/v2/net/device/0/activeParams"
CONFIG = "/v2/net/device/0/config"
NETSTATUS = "/v2/net/device/0/status"
SYSCONFIG = "/v2/system/config"
SYSSTATUS = "/v2/system/status"
STATUS = "/v2/status"


class DaemonTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rest = h.FakeRest()
        cls.rest.resources = {
            STAGED: {"address": "10.0.0.9", "subnet": "255.255.0.0", "gateway": "10.0.0.1"},
            ACTIVE: {"address": "10.0.0.10", "subnet": "255.0.0.0", "gateway": "10.0.0.254"},
            CONFIG: {"ipConfig": "Static", "ipChangeCommit": 5},
            NETSTATUS: {"mac": "00:11:22:33:44:55", "ipAddressOffered": "10.0.0.77",
                        "dhcpState": "Bound", "linkState": "1000baseT", "connected": True},
            SYSCONFIG: {"hostName": "unit-7", "ssdpEnable": True, "authenticationEnable": False},
            SYSSTATUS: {"mainbootVersion": "3.1.4", "safebootVersion": "1.0.2", "safeboot": True},
            STATUS: {"systemSerialNumber": "SN123456"},
        }
        cls.t = h.Tetherd(rest_port=cls.rest.port)

    @classmethod
    def tearDownClass(cls):
        cls.t.close()
        cls.rest.close()

    def setUp(self):
        self.rest.take()
        self.t.read(1 << 20, 0.05)

    def alive(self):
        self.assertEqual(self.t.request("YUHU"), (b"2U2!", b""))


class Framing(DaemonTest):
    def test_are_you_there_is_answered_with_exact_bytes(self):
        self.t.send(b"YUHU" + struct.pack(">I", h.crc(b"YUHU", b"\0\0\0\0", b"")))
        expect = b"2U2!" + struct.pack(">I", h.crc(b"2U2!", b"\0\0\0\0", b""))
        self.assertEqual(self.t.read(8), expect)

    def test_protocol_version_is_the_smaller_of_host_and_unit(self):
        for host, agreed in [(5, 2), (1, 1), (0, 0), (2, 2)]:
            with self.subTest(host=host):
                self.assertEqual(self.t.request("HWDY", h.u32(host)), (b"HIYA", h.u32(agreed)))

    def test_identification(self):
        self.assertEqual(self.t.request("HURU"), (b"IAMA", b"Test Unit 4K\0"))

    def test_kermit_request_with_non_zero_value_only_asks(self):
        self.assertEqual(self.t.request("EDTM", h.u32(7)), (b"DTMI", h.u32(1)))
        self.alive()

    def test_noise_before_a_packet_is_skipped(self):
        self.t.send(b"\x00Z" + h.packet("PG32", h.u32(257)))
        self.assertEqual(self.t.read_packet(), (b"P32C", h.u32(257, 0, 2)))

    def test_length_arriving_in_two_pieces_is_assembled(self):
        # The rest is sent once the daemon has read the first piece alone. It must arrive
        # within the daemon's packet time-out (250 ms); a round in which a loaded machine held
        # it back longer ends in a time-out, as it should, and is tried again.
        raw = h.packet("PG32", h.u32(267))
        answers = []
        for _ in range(5):
            self.t.send(raw[:6])
            self.assertTrue(self.t.wait_taken())
            self.t.send(raw[6:])
            answers.append(self.t.read_packet())
            if answers[-1] != (b"NACK", b"TIMEDOUT"):
                break
            self.t.read(1 << 16, 0.5)  # what the daemon made of the late rest
            self.alive()
        self.assertEqual(answers[-1], (b"P32C", h.u32(267, 0, 5)), answers)

    def test_bad_packets_get_a_nack_with_their_reason(self):
        good = h.packet("PG32", h.u32(257))
        bad_crc = good[:-1] + bytes([good[-1] ^ 0xFF])
        cases = [
            ("cut after two id bytes", b"PG32" + h.u32(4) + b"\0\0", b"TIMEDOUT"),
            ("announced payload too long", b"PGNM" + h.u32(20000), b"PYLLLONG"),
            ("payload shorter than the type's minimum", b"PG32" + h.u32(2), b"PYLLSHRT"),
            ("CRC mismatch", bad_crc, b"INVLDCRC"),
            ("an answer type sent by the host", h.packet("PSTC", h.u32(1, 0) + b"\0"), b"UNSUPCMD"),
        ]
        for name, raw, reason in cases:
            with self.subTest(name):
                start = time.time()
                self.t.send(raw)
                self.assertEqual(self.t.read_packet(), (b"NACK", reason))
                if reason == b"TIMEDOUT":
                    self.assertGreaterEqual(time.time() - start, 0.2)
                # Whatever was left unconsumed is slid over; the link still serves.
                self.t.read(1 << 20, 0.4)
                self.alive()

    def test_integer_write_without_its_value_is_refused_not_over_read(self):
        for type_, payload in [("PSID", h.u32(257)), ("PSNM", b"IPConfig\0"), ("PSNM", b"IPConfig")]:
            with self.subTest(type_=type_, payload=payload):
                self.assertEqual(self.t.request(type_, payload), (b"NACK", b"PYLLSHRT"))
        self.assertEqual(self.rest.take(), [])


class Parameters(DaemonTest):
    TEXT_READS = [
        (258, STAGED, "10.0.0.9"), (259, STAGED, "255.255.0.0"), (260, STAGED, "10.0.0.1"),
        (261, ACTIVE, "10.0.0.10"), (262, ACTIVE, "255.0.0.0"), (263, ACTIVE, "10.0.0.254"),
        (264, SYSCONFIG, "unit-7"), (265, NETSTATUS, "00:11:22:33:44:55"),
        (266, NETSTATUS, "10.0.0.77"), (268, NETSTATUS, "Bound"), (275, NETSTATUS, "1000baseT"),
        (513, SYSSTATUS, "3.1.4"), (516, SYSSTATUS, "1.0.2"), (517, SYSSTATUS, "1.0.2"),
        (0x02000002, STATUS, "SN123456"), (0x50010000, STATUS, "SN123456"),
    ]
    INT_READS = [
        (257, CONFIG, 2), (267, CONFIG, 5), (269, SYSCONFIG, 1), (270, NETSTATUS, 1),
        (0x32090000, SYSCONFIG, 0), (0x50040000, SYSSTATUS, 1),
    ]

    def test_text_reads_come_from_their_resource_with_the_daemon_key(self):
        for pid, path, text in self.TEXT_READS:
            with self.subTest(pid=pid):
                self.assertEqual(self.t.request("PGST", h.u32(pid)),
                                 (b"PSTC", h.u32(pid, 0) + text.encode() + b"\0"))
                reqs = self.rest.take()
                self.assertEqual([(m, p) for m, p, _, _ in reqs], [("GET", path)])
                self.assertEqual(reqs[0][2].get("X-API-KEY"), h.KEY)
                self.assertEqual(reqs[0][2].get("accept"), "application/json")

    def test_integer_reads_come_from_their_resource(self):
        for pid, path, value in self.INT_READS:
            with self.subTest(pid=pid):
                self.assertEqual(self.t.request("PG32", h.u32(pid)), (b"P32C", h.u32(pid, 0, value)))
                self.assertEqual([(m, p) for m, p, _, _ in self.rest.take()], [("GET", path)])

    def test_reads_without_a_resource_make_no_request(self):
        self.assertEqual(self.t.request("PGST", h.u32(276)), (b"PSTC", h.u32(276, 0) + b"\0"))
        self.assertEqual(self.t.request("PG32", h.u32(0x63010000)), (b"P32C", h.u32(0x63010000, 0, 0)))
        self.assertEqual(self.rest.take(), [])

    def test_absent_field_reads_empty_or_zero(self):
        saved = self.rest.resources[STAGED]
        self.rest.resources[STAGED] = {"subnet": "255.0.0.0"}
        try:
            self.assertEqual(self.t.request("PGST", h.u32(258)), (b"PSTC", h.u32(258, 0) + b"\0"))
        finally:
            self.rest.resources[STAGED] = saved

    WRITES = [
        ("PSST", 258, b"10.0.0.5", STAGED, {"address": "10.0.0.5"}),
        ("PSST", 259, b"255.0.0.0", STAGED, {"subnet": "255.0.0.0"}),
        ("PSST", 260, b"10.0.0.1", STAGED, {"gateway": "10.0.0.1"}),
        ("PSST", 261, b"10.9.9.9", ACTIVE, {"address": "10.9.9.9"}),
        ("PSST", 264, b"studio-b", SYSCONFIG, {"hostName": "studio-b"}),
        ("PS32", 257, 1, CONFIG, {"ipConfig": "DHCP"}),
        ("PS32", 257, 2, CONFIG, {"ipConfig": "Static"}),
        ("PS32", 257, 3, CONFIG, {}),
        ("PS32", 267, 42, CONFIG, {"ipChangeCommit": 42}),
        ("PS32", 269, 7, SYSCONFIG, {"ssdpEnable": True}),
        ("PS32", 269, 0, SYSCONFIG, {"ssdpEnable": False}),
        ("PS32", 0x32090000, 1, SYSCONFIG, {"authenticationEnable": True}),
        ("PS32", 0x63010000, 2, SYSCONFIG, {"factoryReset": True}),
        ("PS32", 0x63010000, 1, SYSCONFIG, {}),
    ]

    def test_writes_put_only_their_field(self):
        for type_, pid, value, path, body in self.WRITES:
            with self.subTest(pid=pid, value=value):
                if type_ == "PS32":
                    self.assertEqual(self.t.request(type_, h.u32(pid, value)),
                                     (b"P32C", h.u32(pid, 0, value)))
                else:
                    self.assertEqual(self.t.request(type_, h.u32(pid) + value),
                                     (b"PSTC", h.u32(pid, 0) + value + b"\0"))
                reqs = self.rest.take()
                self.assertEqual([(m, p) for m, p, _, _ in reqs], [("PUT", path)])
                self.assertEqual(json.loads(reqs[0][3]), body)
                self.assertEqual(reqs[0][2].get("X-API-KEY"), h.KEY)
                self.assertEqual(reqs[0][2].get("Content-Type"), "application/json")

    def test_read_only_and_wrong_kind_writes_send_nothing(self):
        self.assertEqual(self.t.request("PSST", h.u32(265) + b"aa:bb"),
                         (b"PSTC", h.u32(265, 0) + b"aa:bb\0"))
        self.assertEqual(self.t.request("PS32", h.u32(258, 1)), (b"P32C", h.u32(258, 2, DEAD)))
        self.assertEqual(self.t.request("PSST", h.u32(257) + b"x"), (b"PSTC", h.u32(257, 2) + b"\0"))
        self.assertEqual(self.rest.take(), [])

    def test_unknown_ids(self):
        self.assertEqual(self.t.request("PG32", h.u32(999)), (b"P32C", h.u32(999, 1, DEAD)))
        self.assertEqual(self.t.request("PGST", h.u32(527)), (b"PSTC", h.u32(527, 1) + b"\0"))
        self.assertEqual(self.t.request("PGID", h.u32(518)), (b"PIDC", h.u32(518, 1, 0, DEAD)))
        self.assertEqual(self.rest.take(), [])

    def test_access_by_name_with_or_without_prefix(self):
        for name in [b"IPAddress", b"eParamID_IPAddress"]:
            with self.subTest(name=name):
                self.assertEqual(self.t.request("PGNM", name + b"\0"),
                                 (b"PIDC", h.u32(258, 0, 1) + b"10.0.0.9\0"))
        self.assertEqual(self.t.request("PGNM", b"Foo\0"), (b"PIDC", h.u32(DEAD, 1, 0, DEAD)))
        self.assertEqual(self.t.request("PGNM", b"IPChangeCommit"), (b"PIDC", h.u32(267, 0, 0, 5)))

    def test_set_by_id_and_name_reads_the_value_back(self):
        self.assertEqual(self.t.request("PSID", h.u32(257, 3)), (b"PIDC", h.u32(257, 0, 0, 2)))
        self.assertEqual([(m, p, json.loads(b)) for m, p, _, b in self.rest.take() if m == "PUT"],
                         [("PUT", CONFIG, {})])
        self.assertEqual(self.t.request("PSNM", b"SystemName\0studio-c"),
                         (b"PIDC", h.u32(264, 0, 1) + b"unit-7\0"))
        reqs = self.rest.take()
        self.assertEqual([(m, p) for m, p, _, _ in reqs], [("PUT", SYSCONFIG), ("GET", SYSCONFIG)])
        self.assertEqual(json.loads(reqs[0][3]), {"hostName": "studio-c"})

    def test_text_write_stops_at_a_nul_but_the_echo_keeps_every_byte(self):
        self.assertEqual(self.t.request("PSST", h.u32(264) + b"abcdef\0"),
                         (b"PSTC", h.u32(264, 0) + b"abcdef\0\0"))
        self.assertEqual(self.t.request("PSST", h.u32(264) + b"ab\0cd"),
                         (b"PSTC", h.u32(264, 0) + b"ab\0cd\0"))
        bodies = [json.loads(b) for _, _, _, b in self.rest.take()]
        self.assertEqual(bodies, [{"hostName": "abcdef"}, {"hostName": "ab"}])

    def test_the_daemon_key_is_never_logged(self):
        self.t.request("PGST", h.u32(258))
        self.assertNotIn(h.KEY, self.t.stderr_text())
        self.assertNotIn(h.KEY, self.t.log_text())


class RestFailures(unittest.TestCase):
    def run_until_exit(self, rest_port, prepare=None, timeout=15):
        t = h.Tetherd(rest_port=rest_port)
        try:
            start = time.time()
            t.send(h.packet("PGST", h.u32(258)))
            t.proc.wait(timeout)
            return t.proc.returncode, t.stderr_text(), time.time() - start
        finally:
            t.close()

    def test_http_error_ends_the_daemon_with_status_1(self):
        rest = h.FakeRest()
        rest.status = 500
        try:
            rc, err, _ = self.run_until_exit(rest.port)
        finally:
            rest.close()
        self.assertEqual(rc, 1)
        self.assertIn("get error: </v2/net/device/0/stagedParams>", err)
        self.assertIn("get error: response code = 500", err)

    def test_unreachable_server_ends_the_daemon_with_status_1(self):
        # A port bound by a socket that never listens: every connection to it is refused.
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            rc, err, _ = self.run_until_exit(closed.getsockname()[1])
        self.assertEqual(rc, 1)
        self.assertIn("get error: </v2/net/device/0/stagedParams>", err)

    def test_stalled_server_times_out_instead_of_hanging(self):
        rest = h.FakeRest()
        rest.stall = 8
        try:
            rc, err, took = self.run_until_exit(rest.port)
        finally:
            rest.close()
        self.assertEqual(rc, 1)
        self.assertIn("get error", err)
        self.assertLess(took, 6)


if __name__ == "__main__":
    unittest.main()
