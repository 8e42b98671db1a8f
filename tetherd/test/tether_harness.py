"""Test harness for tetherd: runs the daemon on a pseudo-terminal with its settings in a temporary
folder, speaks the USB packet protocol independently (struct and zlib's CRC-32), and serves the
REST resources from a small fake HTTP server that records every request."""

import array
import fcntl
import http.server
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "server", "rest", "test"))
import daemon_logs  # noqa: E402

TETHERD = os.environ.get("TETHERD_BIN", "tetherd")
KEY = "Test-Key-01"  # 11 printable characters
OTG_OFFSET = 0x10


def crc(type_, length_field, payload):
    return zlib.crc32(type_ + length_field + payload) & 0xFFFFFFFF


def packet(type_, payload=b""):
    """A packet as the host sends it: type, length and payload when there is one, CRC."""
    type_ = type_.encode() if isinstance(type_, str) else type_
    length_field = struct.pack(">I", len(payload)) if payload else b""
    c = crc(type_, length_field if payload else b"\0\0\0\0", payload)
    return type_ + length_field + payload + struct.pack(">I", c)


def u32(*values):
    return b"".join(struct.pack(">I", v & 0xFFFFFFFF) for v in values)


# Which packet types carry a length field, by the unit's table (minimum payload above 0).
ANSWER_HAS_LENGTH = {b"NACK": True, b"HIYA": True, b"2U2!": False, b"P32C": True, b"PSTC": True,
                     b"PIDC": True, b"DTMI": True, b"IAMA": True}


class FakeRest:
    """HTTP server on the loopback interface answering GET with canned JSON per path and
    recording (method, path, headers, body) of every request."""

    def __init__(self):
        self.resources = {}
        self.requests = []
        self.status = 200
        self.stall = 0.0
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _record(self, body):
                with outer.lock:
                    outer.requests.append((self.command, self.path, dict(self.headers.items()), body))

            def do_GET(self):
                self._record(b"")
                if outer.stall:
                    time.sleep(outer.stall)
                body = json.dumps(outer.resources.get(self.path, {})).encode()
                self.send_response(outer.status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_PUT(self):
                n = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(n)
                self._record(body)
                if outer.stall:
                    time.sleep(outer.stall)
                self.send_response(outer.status)
                self.send_header("Content-Length", "0")
                self.end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def take(self):
        with self.lock:
            r, self.requests = self.requests, []
        return r

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class HostLink:
    """The host's end of the USB port: speaks the packet protocol on the descriptor self.master."""

    def __init__(self, fd):
        self.master = fd
        self.buf = b""

    def send(self, data):
        os.write(self.master, data)

    def read(self, n, timeout=3.0):
        end = time.time() + timeout
        while len(self.buf) < n:
            left = end - time.time()
            if left <= 0:
                break
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def read_packet(self, timeout=3.0):
        """One answer: (type, payload); checks the framing and the CRC."""
        type_ = self.read(4, timeout)
        if len(type_) < 4:
            raise TimeoutError("no answer, got %r" % type_)
        if ANSWER_HAS_LENGTH.get(type_, True):
            length_field = self.read(4, timeout)
            (n,) = struct.unpack(">I", length_field)
            payload = self.read(n, timeout)
            assert len(payload) == n, "short payload"
            c = crc(type_, length_field, payload)
        else:
            payload = b""
            c = crc(type_, b"\0\0\0\0", b"")
        (got,) = struct.unpack(">I", self.read(4, timeout))
        assert got == c, "bad CRC from the unit: %08x != %08x" % (got, c)
        return type_, payload

    def request(self, type_, payload=b"", timeout=3.0):
        self.send(packet(type_, payload))
        return self.read_packet(timeout)

    def no_answer(self, wait=0.6):
        return self.read(1, wait) == b""

class Tetherd(HostLink):
    """tetherd in the foreground on a pseudo-terminal; host side is self.master."""

    def __init__(self, rest_port=None, upload_path=None, extra_env=None, key=KEY, start=True):
        self.dir = tempfile.mkdtemp(prefix="tetherd-test-")
        daemon_logs.register(self)  # its logs are shown when a test fails
        # The harness keeps a slave descriptor open too: without one, writes to the master
        # block until the daemon opens the port.
        master, self.slave = os.openpty()
        HostLink.__init__(self, master)
        tty.setraw(self.slave)
        self.slave_path = os.ttyname(self.slave)
        self.port_link = os.path.join(self.dir, "ttyGS0")
        os.symlink(self.slave_path, self.port_link)
        self.reg_path = os.path.join(self.dir, "mem")
        with open(self.reg_path, "wb") as f:
            f.write(b"\0" * 4096)
        self.set_device_role(True)
        self.key_path = os.path.join(self.dir, "daemon.key")
        if key is not None:
            with open(self.key_path, "w") as f:
                f.write(key + "\n")
        self.upload_dir = os.path.join(self.dir, "upload")
        os.mkdir(self.upload_dir)
        self.upload_path = upload_path if upload_path is not None else os.path.join(self.upload_dir, "upload.pkg")
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        self.env = dict(os.environ)
        self.env.update({
            "ORVU_PLATFORM_ROOT": "/",
            "TETHERD_PORT": self.port_link,
            "TETHERD_MEM": self.reg_path,
            "TETHERD_OTG_REGISTER": hex(OTG_OFFSET),
            "TETHERD_PID_DIR": self.dir,
            "TETHERD_CONSOLE": os.path.join(self.dir, "console"),
            "TETHERD_UPLOAD_PATH": self.upload_path,
            "ORVU_REST_BASE": "http://127.0.0.1",
            "ORVU_REST_PORT": str(rest_port or 9),
            "ORVU_REST_CONNECT_TIMEOUT_MS": "1000",
            "ORVU_REST_TIMEOUT_MS": "1500",
            "ORVU_DAEMON_KEY_FILE": self.key_path,
            "ORVU_LOG_DIR": self.dir,
            "ORVU_PRODUCT_ID": "Test Unit 4K",
        })
        if extra_env:
            self.env.update(extra_env)
        self.proc = None
        if start:
            self.start()

    def wait_taken(self, timeout=10.0):
        """Whether the daemon has read every byte sent to it, within the time-out: the port's
        input queue, seen on the harness's own slave descriptor, is empty."""
        end = time.time() + timeout
        waiting = array.array("i", [0])
        while True:
            fcntl.ioctl(self.slave, termios.FIONREAD, waiting, True)
            if waiting[0] == 0:
                return True
            if time.time() > end:
                return False
            time.sleep(0.001)

    def start(self, args=("-d",)):
        self.stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([TETHERD, *args], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr, cwd=self.dir)
        self.wait_ready()

    def wait_ready(self, timeout=10):
        """Sends "YUHU" until the daemon answers, then drops whatever else came back."""
        answer = b"2U2!" + struct.pack(">I", crc(b"2U2!", b"\0\0\0\0", b""))
        seen = b""
        end = time.time() + timeout
        while time.time() < end and self.proc.poll() is None:
            self.send(packet("YUHU"))
            seen += self.read(1 << 16, 0.3)
            if answer in seen:
                time.sleep(0.3)
                self.read(1 << 20, 0.2)
                self.buf = b""
                return
        raise RuntimeError("tetherd did not come up: " + self.stderr_text())

    @property
    def pid_file(self):
        return os.path.join(self.dir, "tetherd.pid")

    def set_device_role(self, device):
        with open(self.reg_path, "r+b") as f:
            f.seek(OTG_OFFSET)
            f.write(b"\x01" if device else b"\x00")

    def daemon_logs(self):
        return [("tetherd log", os.path.join(self.dir, "tetherd.log")), ("tetherd standard error", self.stderr_path)]

    def log_text(self):
        try:
            with open(os.path.join(self.dir, "tetherd.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for_stderr_or_log(self, text, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.stderr_text() or text in self.log_text():
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode if self.proc else None

    def close(self):
        self.stop()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.proc:
            self.stderr.close()
        daemon_logs.release(self)
        shutil.rmtree(self.dir, ignore_errors=True)


class Relay:
    """Joins the daemon's port to a second pseudo-terminal on which a real Kermit program runs,
    so the program sees an ordinary serial line. A filter may change the bytes going to the
    daemon (to garble or cut a transfer). With pause_after, the relay itself stops passing the
    host's bytes once that many reached the daemon (the rest is lost, as on a broken line) and
    sets pause_reached; the test lets them through again by clearing paused."""

    def __init__(self, daemon, to_daemon_filter=None, pause_after=None):
        self.daemon = daemon
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.slave_path = os.ttyname(self.slave)
        self.filter = to_daemon_filter
        self.running = True
        self.paused = False
        self.pause_after = pause_after
        self.pause_reached = threading.Event()
        self.to_daemon = bytearray()
        self.from_daemon = bytearray()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        a, b = self.daemon.master, self.master
        while self.running:
            r, _, _ = select.select([a, b], [], [], 0.05)
            for fd in r:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    continue
                if fd == b:
                    if self.paused:
                        continue
                    if self.filter:
                        data = self.filter(data)
                    if self.pause_after is not None and not self.pause_reached.is_set():
                        data = data[:max(0, self.pause_after - len(self.to_daemon))]
                    if data:
                        self.to_daemon += data
                        os.write(a, data)
                    if self.pause_after is not None and not self.pause_reached.is_set() \
                            and len(self.to_daemon) >= self.pause_after:
                        self.paused = True
                        self.pause_reached.set()
                else:
                    self.from_daemon += data
                    os.write(b, data)

    def close(self):
        self.running = False
        self.thread.join(2)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def enter_kermit_mode(daemon):
    t, p = daemon.request("EDTM", u32(0))
    assert (t, p) == (b"DTMI", u32(0)), (t, p)


def kermit_packets(stream):
    """Splits a captured Kermit byte stream into (type, long-format, data) of each packet."""
    out = []
    for raw in bytes(stream).split(b"\x01")[1:]:
        if len(raw) < 3:
            continue
        is_long = raw[0] == 32
        out.append((chr(raw[2]), is_long, raw))
    return out
