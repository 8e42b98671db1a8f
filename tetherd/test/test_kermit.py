"""Kermit reception on the USB port: files sent by Debian's gkermit and C-Kermit arrive byte for
byte in the configured destination; garbled, interrupted and refused transfers end cleanly and
hand the port back to the packet protocol."""

import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tether_harness as h  # noqa: E402

GKERMIT = shutil.which("gkermit")
CKERMIT = shutil.which("kermit")
K_RETRIES = 5  # the engine's time-outs or bad packets in a row before it gives up (K_RETRY)


def sample(size, seed):
    """Binary data with every byte value, long runs (repeat counts) and control characters."""
    import random
    rnd = random.Random(seed)
    parts = [bytes(range(256)) * 4, b"\0" * 3000, b"\x01\r\n\x03" * 200, b"~#&" * 300]
    while sum(map(len, parts)) < size:
        parts.append(bytes(rnd.getrandbits(8) for _ in range(4096)))
    return b"".join(parts)[:size]


class KermitTest(unittest.TestCase):
    def setUp(self):
        self.t = h.Tetherd()
        self.relay = None

    def tearDown(self):
        if self.relay:
            self.relay.close()
        self.t.close()

    def source(self, name, data):
        path = os.path.join(self.t.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start_relay(self, **kw):
        h.enter_kermit_mode(self.t)
        self.relay = h.Relay(self.t, **kw)
        return self.relay

    def gkermit(self, args, timeout=90, wait=True):
        r = self.relay
        err = open(os.path.join(self.t.dir, "gkermit.err"), "wb")
        p = subprocess.Popen([GKERMIT, *args], stdin=r.slave, stdout=r.slave, stderr=err,
                             cwd=self.t.dir)
        err.close()
        if wait:
            p.wait(timeout)
        return p

    def gkermit_errors(self):
        with open(os.path.join(self.t.dir, "gkermit.err"), "rb") as f:
            return f.read()

    def received(self):
        if not os.path.exists(self.t.upload_path):
            return None
        with open(self.t.upload_path, "rb") as f:
            return f.read()

    def back_to_packets(self, timeout=20):
        self.assertTrue(self.t.wait_for_stderr_or_log("Returning control to Quello protocol.", timeout),
                        self.t.stderr_text())
        self.relay.close()
        self.relay = None
        self.t.read(1 << 20, 0.3)
        self.assertEqual(self.t.request("YUHU"), (b"2U2!", b""))

    @unittest.skipUnless(GKERMIT, "gkermit not installed")
    def test_gkermit_file_lands_under_the_destination_name(self):
        data = sample(200000, 1)
        src = self.source("sender-chosen.bin", data)
        self.start_relay()
        # The sender asks for a name outside the upload folder; it is not used.
        p = self.gkermit(["-i", "-q", "-a", "../../escaped.bin", "-s", src])
        self.assertEqual(p.returncode, 0, self.gkermit_errors())
        self.assertEqual(self.received(), data)
        self.assertEqual(os.listdir(self.t.upload_dir), ["upload.pkg"])
        self.assertFalse(os.path.exists(os.path.join(self.t.dir, "escaped.bin")))
        self.assertIn("Data Xfer Complete.", self.t.stderr_text())
        self.back_to_packets()

    @unittest.skipUnless(CKERMIT, "C-Kermit not installed")
    def test_ckermit_long_packets_and_block_check_3(self):
        data = sample(150000, 2)
        src = self.source("ck.bin", data)
        r = self.start_relay()
        cmd = ("set line %s, set carrier-watch off, set flow none, set speed 115200, "
               "set parity none, set block-check 3, set send packet-length 4000, "
               "set send timeout 60 fixed, log packets ck-packets.log, set file type binary, "
               "send %s, exit" % (r.slave_path, src))
        p = subprocess.run([CKERMIT, "-Y", "-B", "-C", cmd], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=90,
                           cwd=self.t.dir)
        self.assertEqual(p.returncode, 0, p.stdout[-2000:])
        self.assertEqual(self.received(), data)
        sent = h.kermit_packets(r.to_daemon)
        acks = h.kermit_packets(r.from_daemon)
        # Our answer to the send-init agrees on block check 3 (field 8 of the data).
        self.assertEqual(acks[0][0], "Y")
        self.assertEqual(chr(acks[0][2][3 + 7]), "3")
        # C-Kermit starts with short packets and grows them; it shrinks them again after a
        # time-out, so its own wait is fixed and long enough for a loaded machine.
        if not any(t == "D" and is_long and len(raw) > 3000 for t, is_long, raw in sent):
            with open(os.path.join(self.t.dir, "ck-packets.log"), "rb") as f:
                retries = [ln for ln in f.read().split(b"\n") if b"timeout" in ln or b"N" in ln[:12]]
            self.fail("no long data packet; lengths %s; C-Kermit's time-outs and NAKs: %s"
                      % ([len(raw) for t, _, raw in sent if t == "D"], retries[:20]))
        self.back_to_packets()

    @unittest.skipUnless(GKERMIT, "gkermit not installed")
    def test_garbled_packets_are_sent_again_and_the_file_still_arrives_whole(self):
        data = sample(120000, 3)
        src = self.source("g.bin", data)
        state = {"packets": 0, "garbled": 0}

        def garble(chunk):
            # Flips one data bit in the 3rd and 6th data packet, keeping it printable, so the
            # block check fails and the receiver must ask for the packet again.
            b = bytearray(chunk)
            i = b.find(1)
            while i >= 0:
                if i + 12 < len(b) and b[i + 3] == ord("D"):
                    state["packets"] += 1
                    if state["packets"] in (3, 6):
                        flipped = b[i + 12] ^ 1
                        if 32 <= flipped < 127:
                            b[i + 12] = flipped
                            state["garbled"] += 1
                i = b.find(1, i + 1)
            return bytes(b)

        r = self.start_relay(to_daemon_filter=garble)
        p = self.gkermit(["-i", "-q", "-s", src])
        self.assertEqual(p.returncode, 0, self.gkermit_errors())
        self.assertGreater(state["garbled"], 0)
        self.assertEqual(self.received(), data)
        self.assertTrue(any(t == "N" for t, _, _ in h.kermit_packets(r.from_daemon)))
        self.back_to_packets()

    @unittest.skipUnless(GKERMIT, "gkermit not installed")
    def test_three_ctrl_c_end_the_transfer_and_keep_the_pending_destination(self):
        data = sample(400000, 4)
        src = self.source("big.bin", data)
        # A package already waiting at the destination (uploaded through the web) survives.
        pending = b"pending update package" * 100
        with open(self.t.upload_path, "wb") as f:
            f.write(pending)
        r = self.start_relay(pause_after=20000)
        p = self.gkermit(["-i", "-q", "-s", src], wait=False)
        try:
            self.assertTrue(r.pause_reached.wait(60), "the transfer did not start")
            self.t.send(b"\x03\x03\x03")
            self.assertTrue(self.t.wait_for_stderr_or_log("Upload incomplete.", 60), self.t.stderr_text())
        finally:
            p.kill()
            p.wait()
        self.assertIn("Removing incomplete uploaded file " + self.t.upload_path + ".part",
                      self.t.stderr_text())
        self.assertEqual(self.received(), pending)
        self.assertEqual(os.listdir(self.t.upload_dir), [os.path.basename(self.t.upload_path)])
        self.back_to_packets()

    @unittest.skipUnless(GKERMIT, "gkermit not installed")
    def test_a_silent_host_times_out_and_the_transfer_goes_on(self):
        data = sample(60000, 5)
        src = self.source("slow.bin", data)
        # After 8000 bytes the host's packets are lost for longer than the receive time-out.
        r = self.start_relay(pause_after=8000)
        p = self.gkermit(["-i", "-q", "-s", src], wait=False)
        try:
            self.assertTrue(r.pause_reached.wait(60), "the transfer did not start")
            self.assertTrue(self.t.wait_for_stderr_or_log("Kermit timeout: nothing received for 10 seconds.", 90),
                            self.t.stderr_text())
            r.paused = False
            p.wait(120)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertEqual(p.returncode, 0)
        self.assertIn("Timed out reading packet, got 0 bytes.", self.t.stderr_text())
        self.assertEqual(self.received(), data)
        self.back_to_packets()

    @unittest.skipUnless(GKERMIT, "gkermit not installed")
    def test_a_host_polling_after_a_broken_transfer_gets_the_packet_protocol_back(self):
        # A short receive time-out; the host's polls come more often than it.
        timeout = 3.0
        self.t.close()
        self.t = h.Tetherd(extra_env={"TETHERD_KERMIT_TIMEOUT_MS": str(int(timeout * 1000))})
        src = self.source("broken.bin", sample(60000, 6))
        r = self.start_relay(pause_after=8000)
        p = self.gkermit(["-i", "-q", "-s", src], wait=False)
        try:
            self.assertTrue(r.pause_reached.wait(60), "the transfer did not start")
        finally:
            p.kill()
            p.wait()
        self.relay.close()
        self.relay = None
        broken = time.monotonic()
        # The host falls back to the packet protocol and asks "are you there" every 2 s; the
        # engine gives up after its retries, each one receive time-out long.
        answered = None
        while answered is None and time.monotonic() - broken < 60:
            self.t.send(h.packet("YUHU"))
            try:
                if self.t.read_packet(2.0) == (b"2U2!", b""):
                    answered = time.monotonic() - broken
            except (TimeoutError, AssertionError, struct.error):
                self.t.buf = b""
        self.assertIsNotNone(answered, self.t.stderr_text())
        self.assertLess(answered, (K_RETRIES + 1) * timeout + 15, self.t.stderr_text())
        self.assertIn("Upload incomplete.", self.t.stderr_text())
        self.assertIn("Returning control to Quello protocol.", self.t.stderr_text())
        self.assertIsNone(self.received())
        self.assertEqual(self.t.request("PGST", h.u32(276)), (b"PSTC", h.u32(276, 0) + b"\0"))

    def test_missing_destination_name_refuses_the_receive_at_once(self):
        self.t.close()
        self.t = h.Tetherd(upload_path=os.path.join(tempfile_dir(), ""))
        h.enter_kermit_mode(self.t)
        self.assertTrue(self.t.wait_for_stderr_or_log(
            "Upload path and/or upload filename not set.  Aborting transfer.", 5))
        self.assertEqual(self.t.request("YUHU"), (b"2U2!", b""))


def tempfile_dir():
    import tempfile
    return tempfile.gettempdir()


if __name__ == "__main__":
    unittest.main()
