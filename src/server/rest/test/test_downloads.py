"""Files served by the running portad (library, presets, shared files, the web UI) as clients
take them: curl gets each byte for byte, at full speed and paced; downloads that are never read
hold the daemon's memory to a bound whatever the file's size, and are ended by the idle
time-out; one taken below the least rate of an answer is cut off."""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import Portad, read_until_closed, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The API browser's script bundle, embedded compressed in the web root as it is in this file.
SWAGGER_BUNDLE = os.path.join(HERE, "..", "..", "..", "..", ".cache", "npm-web", "node_modules",
                              "swagger-ui-dist", "swagger-ui-bundle.js")
BIG = 31 * 1024 * 1024
CUBE = "/library/3d/01/big.cube"


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError("no VmRSS")


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def put_file(root, relative, data):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def curl(port, path, *options, source="127.0.0.1"):
    """(status, head, body) of a GET by curl from `source`."""
    with tempfile.NamedTemporaryFile() as head_file:
        done = subprocess.run(["curl", "-sS", "--max-time", "60", "--interface", source,
                               "-D", head_file.name, "-o", "-"] + list(options) +
                              ["http://127.0.0.1:%d%s" % (port, path)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        head = head_file.read().decode("latin-1")
    if done.returncode != 0:
        raise AssertionError("curl failed (%d): %s" % (done.returncode, done.stderr.decode()))
    return int(head.split(" ", 2)[1]), head, done.stdout


def unread_get(port, path, source):
    """A connection from `source` that has sent a GET of `path` and reads nothing; its receive
    buffer is kept small so that the server's side holds what is not taken."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.bind((source, 0))
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path.encode())
    return s


def answered(s):
    """Whether the answer's status line has come (peeked: nothing is taken)."""
    try:
        return s.recv(12, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"HTTP/1.0 200"
    except BlockingIOError:
        return False


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Portad()
        cls.big = os.urandom(BIG)
        put_file(cls.d.dir("library"), "3d/01/big.cube", cls.big)
        cls.files = {
            CUBE: cls.big,
            "/library/3d/01/info": b"entry info",
            "/library/3d/02/empty.cube": b"",
            "/presets/veliaPresets/01/preset.json": os.urandom(300 * 1024 + 17),
            "/files/tintora_upnp_ssdp_1.xml": os.urandom(200 * 1024 + 3),
        }
        for path, data in cls.files.items():
            root, relative = path[1:].split("/", 1)
            folder = {"library": "library", "presets": "presets", "files": "html"}[root]
            put_file(cls.d.dir(folder), relative, data)
        with open(SWAGGER_BUNDLE, "rb") as f:
            cls.files["/api/swagger-ui-bundle.js"] = f.read()
        cls.d.start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()

    def test_curl_gets_every_file_byte_for_byte(self):
        # (path, curl's options): at full speed, and one paced well below it, so that the file
        # goes out over many rounds of the client taking a little.
        cases = [(path, []) for path in self.files] + [(CUBE, ["--limit-rate", "16M"])]
        for path, options in cases:
            with self.subTest(path=path, options=options):
                status, head, body = curl(self.d.port, path, *options)
                self.assertEqual(status, 200, head)
                self.assertIn("Content-Length: %d\r\n" % len(self.files[path]), head)
                self.assertEqual(len(body), len(self.files[path]))
                self.assertTrue(body == self.files[path], "the body differs from the file")

    def test_downloads_never_read_hold_a_bounded_share_of_memory(self):
        port, pid = self.d.port, self.d.proc.pid
        self.assertEqual(curl(port, "/library/3d/01/info")[0], 200)
        before = rss_mb(pid)
        socks = []
        try:
            for _ in range(64):
                socks.append(unread_get(port, CUBE, "127.0.0.2"))
            # Every one answered: what the server keeps of each is in its hands by now.
            self.assertTrue(wait_until(lambda: all(answered(s) for s in socks), 60))
            grown = rss_mb(pid) - before
            self.assertLess(grown, 128, "64 unread downloads of 31 MB took %.0f MB" % grown)
            # Others are served meanwhile, in full.
            status, _, body = curl(port, CUBE, source="127.0.0.3")
            self.assertEqual(status, 200)
            self.assertTrue(body == self.big, "the body differs from the file")
        finally:
            for s in socks:
                s.close()


class UnfinishedDownloads(unittest.TestCase):
    def test_a_download_that_is_not_taken_is_ended_by_the_idle_time_out(self):
        with Portad(env={"PORTAD_IDLE_TIMEOUT_MS": "1500"}) as d:
            put_file(d.dir("library"), "3d/01/big.cube", os.urandom(BIG))
            idle = descriptors(d.proc.pid)
            socks = [unread_get(d.port, CUBE, "127.0.0.2") for _ in range(4)]
            try:
                self.assertTrue(wait_until(lambda: all(answered(s) for s in socks), 30))
                # The connections (and the files being sent) go at the time-out.
                self.assertGreaterEqual(descriptors(d.proc.pid), idle + 4)
                self.assertTrue(wait_until(lambda: descriptors(d.proc.pid) <= idle, 30))
                for s in socks:
                    got = read_until_closed(s, 10)
                    self.assertFalse(got.endswith(b"<still open>"))
                    self.assertLess(len(got), BIG)
            finally:
                for s in socks:
                    s.close()

    def test_a_download_taken_below_the_least_rate_is_cut_off(self):
        # An answer has a least rate in every window while more of it waits, as a body has: a
        # client that keeps taking it far below (128 KiB/s against 1 MiB/s) is cut off, and the
        # server lets go of it, long before it would have it all; one at full speed gets every
        # byte.
        env = {"PORTAD_MIN_ANSWER_BYTES_PER_SECOND": str(1 << 20), "PORTAD_BODY_RATE_WINDOW_MS": "2000"}
        with Portad(env=env) as d:
            data = os.urandom(BIG)
            put_file(d.dir("library"), "3d/01/big.cube", data)
            idle = descriptors(d.proc.pid)
            s = unread_get(d.port, CUBE, "127.0.0.2")
            got, ended, deadline = 0, False, time.monotonic() + 40
            try:
                while not ended and time.monotonic() < deadline:
                    time.sleep(0.125)
                    try:
                        chunk = s.recv(16384)
                    except (ConnectionResetError, socket.timeout):
                        chunk = b""
                    ended = not chunk
                    got += len(chunk)
            finally:
                s.close()
            self.assertTrue(ended, "a reader far below the least rate still had its answer after 40 s")
            self.assertLess(got, BIG)
            self.assertTrue(wait_until(lambda: descriptors(d.proc.pid) <= idle, 30))
            status, _, body = curl(d.port, CUBE)
            self.assertEqual(status, 200)
            self.assertTrue(body == data, "the body differs from the file")

    def test_a_file_cut_short_while_it_is_sent_is_never_passed_off_as_whole(self):
        with Portad() as d:
            path = os.path.join(d.dir("library"), "3d", "01", "big.cube")
            data = os.urandom(BIG)
            put_file(d.dir("library"), "3d/01/big.cube", data)
            idle = descriptors(d.proc.pid)
            s = unread_get(d.port, CUBE, "127.0.0.2")
            try:
                self.assertTrue(wait_until(lambda: answered(s), 30))
                os.truncate(path, 1024 * 1024)
                got = read_until_closed(s, 20)
            finally:
                s.close()
            self.assertFalse(got.endswith(b"<still open>"))
            head, _, body = got.partition(b"\r\n\r\n")
            self.assertIn(b"Content-Length: %d" % BIG, head)
            # What came is the start of the file as it was, nothing else: the whole of it, or
            # less with the connection ended before the length it was told.
            self.assertTrue(body == data[:len(body)], "the body is not the start of the file")
            self.assertTrue(wait_until(lambda: descriptors(d.proc.pid) <= idle, 30))
            self.assertEqual(d.request("GET", CUBE).body, data[:1024 * 1024])


if __name__ == "__main__":
    unittest.main()
