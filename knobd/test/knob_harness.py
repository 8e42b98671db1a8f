"""Test harness for knobd: a simulated front panel in a temporary platform root (LED brightness
files, fan DAC file, GPIO files, the key device as a FIFO into which input-event records are
written) and a fake REST server that serves canned resources and records every request."""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

KNOBD = os.environ.get("KNOBD_BIN", "knobd")
SIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim")
MAKE_PANEL = os.path.join(SIM, "make-panel.sh")
sys.path.insert(0, SIM)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "server", "rest", "test"))
import daemon_logs  # noqa: E402
import press_key  # noqa: E402

KEY = "Knob-Key-07"  # 11 printable characters

KEY_POWER = press_key.KEYS["power"]
KEY_BYPASS = press_key.KEYS["bypass"]
KEY_RESET = press_key.KEYS["reset"]

LEDS = ("red", "green", "blue")
FAN = "sys/bus/iio/devices/iio:device1/out_voltage0_raw"
GPIO = "sys/class/gpio"
EVENT_DEVICE = "dev/input/event0"

GOOD_STATUS = {"deviceDieTemp": {"state": "StatusStateGood", "valueInt": 50}}


def key(code, value):
    return press_key.record(code, value)


# Waits give up only after this many times their nominal time, so that a loaded machine (or a
# sanitizer build) is slow rather than failing; they return as soon as the condition holds.
TIME_SCALE = 10


def wait_for(cond, timeout, step=0.05):
    end = time.time() + timeout * TIME_SCALE
    while time.time() < end:
        value = cond()
        if value:
            return value
        time.sleep(step)
    return cond()


class FakeRest:
    """HTTP server on the loopback interface: GET answers the JSON of the path's resource, PUT
    is recorded and answered 200; every request is kept as (method, path, headers, JSON body)."""

    def __init__(self):
        self.resources = {
            "/v2/status": dict(GOOD_STATUS),
            "/v2/routing": {},
            "/v2/system/status": {},
            "/v2/system/config": {},
        }
        self.requests = []
        self.status = 200
        self.stall = 0.0
        self.lock = threading.Lock()
        rest = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, body):
                if rest.stall:
                    time.sleep(rest.stall)
                self.send_response(rest.status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                with rest.lock:
                    rest.requests.append(("GET", self.path, dict(self.headers.items()), None))
                    body = json.dumps(rest.resources.get(self.path, {})).encode()
                self.answer(body)

            def do_PUT(self):
                raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with rest.lock:
                    rest.requests.append(("PUT", self.path, dict(self.headers.items()), json.loads(raw)))
                self.answer(b"")

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True  # a stalled answer does not hold up the teardown

            def handle_error(self, request, client_address):
                pass  # a client that gave up on a stalled answer

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def set(self, path, resource):
        with self.lock:
            self.resources[path] = resource

    def all(self):
        with self.lock:
            return list(self.requests)

    def puts(self, path=None, field=None):
        """Bodies of the PUTs (to path), or the values of one field in them."""
        out = [r[3] for r in self.all() if r[0] == "PUT" and (path is None or r[1] == path)]
        if field is not None:
            out = [b[field] for b in out if field in b]
        return out

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Panel:
    """knobd on a simulated panel. revision: the three board-revision pin values (None leaves
    that pin's files out)."""

    def __init__(self, rest_port, revision=("1\n", "0\n", "1\n"), event_device=True, key=KEY,
                 extra_env=None):
        self.root = tempfile.mkdtemp(prefix="knobd-test-")
        daemon_logs.register(self)  # its logs are shown when a test fails
        subprocess.run([MAKE_PANEL, self.root], check=True)
        for pin, value in zip(("386", "387", "388"), revision):
            if value is None:
                shutil.rmtree(self.path("%s/gpio%s" % (GPIO, pin)))
            else:
                self.write("%s/gpio%s/value" % (GPIO, pin), value)
        if not event_device:
            os.unlink(self.path(EVENT_DEVICE))
        self.key_path = self.path("daemon.key")
        if key is not None:
            self.write("daemon.key", key + "\n")
        self.env = dict(os.environ)
        self.env.update({
            "ORVU_PLATFORM_ROOT": self.root,
            "ORVU_TEST_MODE": "1",
            "ORVU_REST_BASE": "http://127.0.0.1",
            "ORVU_REST_PORT": str(rest_port),
            # Longer than a loaded machine may take to answer: a knobd that ends on a slow
            # answer of the test's server stops reading for the rest of its test.
            "ORVU_REST_CONNECT_TIMEOUT_MS": "5000",
            "ORVU_REST_TIMEOUT_MS": "8000",
            "ORVU_DAEMON_KEY_FILE": self.key_path,
            "ORVU_LOG_DIR": self.root,
        })
        if extra_env:
            self.env.update(extra_env)
        self.proc = None
        self.fifo = None

    def path(self, rel):
        return os.path.join(self.root, rel)

    def write(self, rel, text):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write(text)

    def read(self, rel):
        try:
            with open(self.path(rel)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    @staticmethod
    def led_path(colour):
        return "sys/class/leds/statusled-%s/brightness" % colour

    def led(self):
        return tuple(self.read(self.led_path(c)) for c in LEDS)

    def fan(self):
        return self.read(FAN)

    def start(self, args=("-m", "11")):
        self.stderr_path = self.path("stderr.txt")
        self.stdout_path = self.path("stdout.txt")
        with open(self.stderr_path, "wb") as err, open(self.stdout_path, "wb") as out:
            self.proc = subprocess.Popen([KNOBD, *args], env=self.env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=err, cwd=self.root)
        return self

    def run(self, args, timeout=30):
        """Runs knobd to its end; returns the exit status."""
        self.start(args)
        return self.proc.wait(timeout)

    def open_keys(self, rest, timeout=10):
        """Waits until the button poll runs (its first ResetTime write), then opens the key
        device for writing."""
        self.open_keys_when(lambda: rest.puts("/v2/status", "resetTime"), timeout)

    def open_keys_when(self, started, timeout=10):
        """Waits until started() holds, then opens the key device for writing (the daemon opens
        it for reading right after the board revision report)."""
        if not wait_for(lambda: self.proc.poll() is not None or started(), timeout) or self.proc.poll() is not None:
            raise RuntimeError("knobd did not start: " + self.stderr())
        self.fifo = os.open(self.path(EVENT_DEVICE), os.O_WRONLY)

    def send(self, *records):
        """Writes the records in one write, so that the daemon finds them all in one tick."""
        os.write(self.fifo, b"".join(records))

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode(errors="replace")

    def log(self):
        return self.read("knobd.log") or ""

    def daemon_logs(self):
        return [("knobd log", self.path("knobd.log")), ("knobd standard error", self.path("stderr.txt")),
                ("knobd standard output", self.path("stdout.txt"))]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        return self.proc.returncode if self.proc else None

    def close(self):
        self.stop()
        if self.fifo is not None:
            os.close(self.fifo)
        daemon_logs.release(self)
        shutil.rmtree(self.root, ignore_errors=True)


def collapse(values):
    """The values with consecutive repeats folded into one."""
    out = []
    for v in values:
        if not out or out[-1] != v:
            out.append(v)
    return out
