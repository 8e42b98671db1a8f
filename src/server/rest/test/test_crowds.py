"""Crowds that try to take every connection place of the running portad, at its default limits,
each beside the daemons (the key, from their loopback address) and an ordinary client of
another address: request heads sent a byte a second from the daemons' own address, downloads
never read, uploads that stall after their first bytes. Each connection of a crowd is opened
again as soon as the server answers or ends it."""
import os
import resource
import time
import unittest

from portad_harness import Portad, wait_until
from test_http import (crowd, crowd_says, descriptors, descriptors_for_crowds, has_ipv6_loopback,
                       serve_beside, timed_status)

LIBRARY_FILE = "/library/3d/01/big.cube"
FIVE = ["127.0.0.%d*64" % (2 + i) for i in range(5)]


def answered_throughout(port, source, seconds):
    """A predicate: whether every status request from source has been answered 200 since one
    `seconds` ago or longer (each call asks once)."""
    since = [None]

    def answered():
        if timed_status(port, source)[0] != 200:
            since[0] = None
            return False
        since[0] = since[0] or time.monotonic()
        return time.monotonic() - since[0] >= seconds
    return answered


class CrowdsTakeNoPlace(unittest.TestCase):
    # name, the crowd's kind (quiet_holder.py), the address the crowd and the daemons reach,
    # the crowd's sources, the descriptors portad holds more than idle once the crowd is in:
    # those of the places it holds (an admitted download or upload holds a file too). Slow heads
    # from one address hold its share, a quarter of the 256 places; the rest of them churn, each
    # newcomer ending the slowest of its own, so that most of them are at any moment in the
    # listen queue or being opened again, not portad's descriptors.
    ROWS = [
        ("300 slow heads from 127.0.0.1", ["--slow-head"], "127.0.0.1", ["127.0.0.1*300"], 64),
        ("300 slow heads from ::1", ["--slow-head"], "::1", ["::1*300"], 64),
        ("320 never-read downloads over five addresses", ["--download", LIBRARY_FILE], "127.0.0.1", FIVE, 500),
        ("320 stalled uploads over five addresses", ["--stalled-upload"], "127.0.0.1", FIVE, 500),
    ]

    @classmethod
    def setUpClass(cls):
        cls.limits = descriptors_for_crowds()
        cls.d = Portad(address=None)
        folder = os.path.join(cls.d.dir("library"), "3d", "01")
        os.makedirs(folder)
        with open(os.path.join(folder, "big.cube"), "wb") as f:
            f.write(os.urandom(31 << 20))
        cls.d.start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()
        resource.setrlimit(resource.RLIMIT_NOFILE, cls.limits)

    def test_the_daemons_and_another_address_are_answered(self):
        d = self.d
        idle = descriptors(d.proc)
        for name, kind, host, sources, held in self.ROWS:
            with self.subTest(crowd=name):
                if host == "::1" and not has_ipv6_loopback():
                    self.skipTest("this machine has no IPv6 loopback address")
                with crowd(host, d.port, sources, kind=kind) as holder:
                    # Full: portad has answered one of the crowd 503, having no room for it,
                    # and holds the places the crowd took.
                    self.assertTrue(crowd_says(holder, "refused", 30), "portad refused none of the crowd")
                    self.assertTrue(wait_until(lambda: descriptors(d.proc) >= idle + held, 20),
                                    "portad holds %d descriptors" % descriptors(d.proc))
                    # What a connection gave for its place is weighed over the last second or
                    # two: a crowd that has just come holds its places for that while, and so
                    # do its connections that take places anew while it settles among its
                    # addresses. Settled: a client of another address answered throughout
                    # more than that while.
                    self.assertTrue(wait_until(answered_throughout(d.port, "127.0.1.100", 2.5), 30),
                                    "no client of another address was answered beside the crowd\n" +
                                    d.read_log()[-3000:])
                    try:
                        serve_beside(self, d, host, lambda i: "127.0.1.%d" % (1 + i), 9, "127.0.0.1")
                    except AssertionError:
                        print(d.read_log()[-3000:])
                        raise
                # The server lets go of the crowd before the next one comes.
                self.assertTrue(wait_until(lambda: descriptors(d.proc) <= idle + 16, 30),
                                "portad still holds %d descriptors" % descriptors(d.proc))


if __name__ == "__main__":
    unittest.main()
