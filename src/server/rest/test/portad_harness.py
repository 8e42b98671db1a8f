"""Runs portad in a temporary state folder on a loopback port the harness holds and talks HTTP
to it."""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import time

import daemon_logs

PORTAD = os.environ.get("PORTAD_BIN", "portad")
KEY = "Tst-key_0x9"  # the test's own daemon key: 11 printable characters
# How long request() waits for an answer. The daemon answers a request on its event loop once
# those ahead of it are done; a heavy one (a preset's recall checks and converts its tables
# there) takes a few hundredths of a second in a plain build, ten times that in a sanitizer
# build, and many times that again on a loaded machine. A request never answered still fails.
ANSWER_S = 60
# Header values that differ from the key only in bytes an HTTP parser may drop: a blank before
# or after it, a tab, more bytes after a NUL.
BENT_KEYS = [KEY.encode() + b" ", b" " + KEY.encode(), KEY.encode() + b"\t", b"\t" + KEY.encode(),
             KEY.encode() + b"\x00more"]


_held_ports = {}  # port -> the socket that holds it


def hold_port():
    """A port held for this process until release_port: a socket bound to it on every address
    (IPv6 and IPv4; IPv4 alone where the machine has no IPv6) with SO_REUSEADDR that never
    listens. Connections to it are refused and no other program can bind it on any address or
    get it as the local port of a connection, while a server under test that sets SO_REUSEADDR
    (Qt's servers, Python's HTTPServer) binds it beside the holder, on any address, as often as
    it is started again. A holder on 127.0.0.1 alone would let another program take the port
    on ::1, which fails a server that listens on every address."""
    s = None
    try:
        s = socket.socket(socket.AF_INET6)
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("::", 0))
    except OSError:
        if s is not None:
            s.close()
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("0.0.0.0", 0))
    port = s.getsockname()[1]
    _held_ports[port] = s
    return port


def release_port(port):
    s = _held_ports.pop(port, None)
    if s is not None:
        s.close()


# The name the tests know: every port it gives is held (see hold_port).
free_port = hold_port


def wait_until(predicate, timeout):
    """Whether predicate() holds by the deadline, polled every 0.1 s and once more at its end."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Response:
    def __init__(self, status, reason, headers, body):
        self.status = status
        self.reason = reason
        self.headers = headers  # list of (name, value)
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def json(self):
        return json.loads(self.body)


class Portad:
    """One daemon; use as a context manager. env: extra settings; address: the -a address
    (None: none given, portad listens on every address)."""

    def __init__(self, env=None, args=(), state=None, preexec=None, address="127.0.0.1"):
        self._own_state = state is None
        # A daemon on a folder of its own shows its log when a test fails (daemon_logs).
        self.tmp = daemon_logs.StateFolder(self, "portad-test-") if state is None else None
        self.state = state or self.tmp.name
        self.extra_env = env or {}
        self.args = list(args)
        self.preexec = preexec  # run in the child before portad starts (limits)
        self.address = address
        self.proc = None
        self.port = None
        self.output = ""

    def dir(self, name):
        path = os.path.join(self.state, name)
        os.makedirs(path, exist_ok=True)
        return path

    def start(self):
        key_file = os.path.join(self.dir("mnt"), "daemonKey")
        with open(key_file, "w") as f:
            f.write(KEY + "\n")
        env = dict(os.environ)
        env.update({
            "ORVU_DAEMON_KEY_FILE": key_file,
            "PORTAD_MOUNT_CONFIG_DIR": self.dir("mnt"),
            "PORTAD_SHARED_FILES_DIR": self.dir("html") + "/",
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_CONFIG_HOME": self.dir("xdg-config"),
            "XDG_CACHE_HOME": self.dir("xdg-cache"),
        })
        env.update(self.extra_env)
        # Started again, it listens on the port it had: the harness holds it meanwhile.
        if self.port is None:
            self.port = hold_port()
        cmd = [PORTAD] + (["-a", self.address] if self.address else []) + [
            "-p", str(self.port), "-c", self.dir("config"),
            "-L", self.dir("library"), "-P", self.dir("presets"), "-l", self.dir("log")]
        self.log_path = os.path.join(self.state, "portad.log")
        self.log = open(self.log_path, "ab")
        since = self.log.tell()
        self.proc = subprocess.Popen(cmd + self.args, env=env, stdout=self.log, stderr=self.log,
                                     preexec_fn=self.preexec)
        # portad reports the port it listens on once it does.
        started = re.compile(rb"webserver started at: '[^']*:(\d+)'")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as f:
                f.seek(since)
                found = started.search(f.read())
            if found:
                if int(found.group(1)) != self.port:
                    raise RuntimeError("portad listens on %s, not on %d" % (found.group(1), self.port))
                return self
            if self.proc.poll() is not None:
                raise RuntimeError("portad ended at start: " + self.read_log())
            time.sleep(0.02)
        raise RuntimeError("portad did not listen: " + self.read_log())

    def daemon_logs(self):
        return [("portad log", os.path.join(self.state, "portad.log"))]

    def read_log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, sig=signal.SIGINT, timeout=20):
        """Sends sig and returns the exit status."""
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        self.proc = None
        self.log.close()
        return code

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        if self.tmp is not None:
            self.tmp.cleanup()

    # --- requests -------------------------------------------------------------------------
    def request(self, method, path, body=None, headers=None, daemon=False, auth=None):
        """One request on a fresh connection (as the daemons make them)."""
        hdrs = dict(headers or {})
        if daemon:
            hdrs["X-API-KEY"] = KEY
        if auth is not None:
            import base64
            hdrs["Authorization"] = "Basic " + base64.b64encode(
                ("%s:%s" % auth).encode()).decode()
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=ANSWER_S)
        try:
            conn.request(method, path, body=body, headers=hdrs)
            r = conn.getresponse()
            data = r.read()
            return Response(r.status, r.reason, r.getheaders(), data)
        finally:
            conn.close()

    def raw(self, data, timeout=5.0):
        """Sends raw bytes and returns everything the server sends until it closes."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(data)
            return read_until_closed(s, timeout)

    def raw_keyed(self, method, path, key, body=b""):
        """One request written byte for byte whose header line is "X-API-KEY: " and then key
        (bytes) as given; answers the status code and the whole answer."""
        head = (b"%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\n"
                b"Content-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                % (method.encode(), path.encode(), key, len(body)))
        answer = self.raw(head + body, timeout=10)
        parts = answer.split(b" ", 2)
        return (int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None), answer

    def wait_for_status(self, path, status, timeout):
        """GETs path until it answers status (connections refused or timed out are retried);
        answers the last status seen."""
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            try:
                seen = self.request("GET", path).status
            except OSError:
                seen = None
            if seen == status:
                break
            time.sleep(0.2)
        return seen


def read_until_closed(sock, timeout):
    """Everything the server sends until it closes, or that with b"<still open>" after timeout."""
    sock.settimeout(timeout)
    out = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            return out + b"<still open>"
        except ConnectionResetError:
            return out
        if not chunk:
            return out
        out += chunk
