"""HTTP conformance and limits of the running portad against raw sockets: body framing
(Content-Length), "Expect: 100-continue", deadlines for the request head and body, the body's
least rate, the connection cap with its share per address, crowds of connections that send
nothing beside the daemons, and running out of descriptors."""
import base64
import json
import os
import re
import resource
import select
import socket
import subprocess
import sys
import threading
import time
import unittest

from portad_harness import KEY, Portad, read_until_closed as read_answer, wait_until

ORG = "/v2/system/config"


def trickler(source, port):
    """A connection from `source` that has sent only the start of a request head."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
    s.sendall(b"GET /v2/sta")
    return s


def still_open(s):
    """Whether the server has neither answered nor closed the connection."""
    s.settimeout(0.05)
    try:
        s.recv(1, socket.MSG_PEEK)  # an answer or the end
        return False
    except socket.timeout:
        return True
    except OSError:
        return False


def status_of(answer):
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def get_status(port, source, headers=b"", host="127.0.0.1", timeout=10):
    """The status of a GET of /v2/status from `source` to `host` (None: the connection was
    ended), answered within `timeout` seconds."""
    with socket.create_connection((host, port), timeout=timeout, source_address=(source, 0)) as s:
        s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % headers)
        return status_of(read_answer(s, timeout))


def timed_status(port, source, headers=b"", host="127.0.0.1", timeout=10):
    """(status, seconds) of get_status; status None when the connection failed."""
    start = time.monotonic()
    try:
        status = get_status(port, source, headers, host, timeout)
    except OSError:
        status = None
    return status, time.monotonic() - start


def descriptors_for_crowds(want=4096):
    """Raises this process's descriptor limit to `want` for a crowd's server (portad inherits
    it), or skips the case where the hard limit is below; the limits to put back."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < want:
        raise unittest.SkipTest("the descriptor limit (%d) is below the crowd's %d" % (hard, want))
    if soft != resource.RLIM_INFINITY and soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    return soft, hard


def has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


HERE = os.path.dirname(os.path.abspath(__file__))
DAEMON_KEY = b"X-API-KEY: %s\r\n" % KEY.encode()


BOUNDARY = b"x7e3b"
CUBE = b"LUT_3D_SIZE 2\n" + b"".join(b"%d %d %d\n" % (i & 1, i >> 1 & 1, i >> 2) for i in range(8))


def upload_form(file_name, entry):
    """A multipart form that uploads a 3D LUT of size 2 named file_name to library entry."""
    part = b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
    return (part % (BOUNDARY, b"kind", b"lut_3d") + part % (BOUNDARY, b"entry", b"%d" % entry) +
            b"--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
            b"Content-Type: application/octet-stream\r\n\r\n%s\r\n--%s--\r\n"
            % (BOUNDARY, file_name.encode(), CUBE, BOUNDARY))


def stored_luts(d):
    """The file names in the 3D LUT library."""
    return set(re.findall(r'"[^"]*[Nn]ame"\s*:\s*"([^"]+\.cube)"',
                          d.request("GET", "/v2/3dLutLibrary", daemon=True).body.decode()))


class Flood:
    """Uploads from several addresses, `per_address` each, whose heads the server has parsed
    (it answered "100 Continue") and whose bodies come as slowly as the test feeds them."""

    def __init__(self, port, sources, per_address):
        self.port = port
        self.sources = sources
        self.per_address = per_address
        self.socks = {source: [] for source in sources}

    def open(self, source):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10, source_address=(source, 0))
        try:
            s.sendall(b"POST /v2/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\n"
                      b"Content-Type: multipart/form-data; boundary=b\r\n"
                      b"Content-Length: 1000000000\r\nExpect: 100-continue\r\n\r\n" % KEY.encode())
            interim = s.recv(64)
        except OSError:
            interim = b""
        if not interim.startswith(b"HTTP/1.1 100"):
            s.close()
            return None
        s.sendall(b"--b\r\n")
        return s

    def fill(self):
        """Replaces every connection the server ended (answered or closed); answers how many
        it opened."""
        everyone = [s for socks in self.socks.values() for s in socks]
        ended = set(select.select(everyone, [], [], 0)[0]) if everyone else set()
        opened = 0
        for source, socks in self.socks.items():
            socks[:] = [s for s in socks if s not in ended or s.close()]
            while len(socks) < self.per_address:
                s = self.open(source)
                if s is None:
                    break
                socks.append(s)
                opened += 1
        return opened

    def feed(self, data):
        for socks in self.socks.values():
            for s in socks:
                try:
                    s.sendall(data)
                except OSError:
                    pass

    def close(self):
        for socks in self.socks.values():
            for s in socks:
                s.close()


class Framing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Portad(env={"PORTAD_BODY_TIMEOUT_MS": "1000", "PORTAD_MIN_BODY_BYTES_PER_SECOND": "1000000"}).start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()

    def organization(self):
        return self.d.request("GET", ORG, daemon=True).json().get("systemOrganizationName")

    def put_raw(self, framing, body, timeout=10):
        head = ("PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\nContent-Type: application/json\r\n"
                % (ORG, KEY)).encode() + framing + b"\r\n"
        return self.d.raw(head + body, timeout=timeout)

    def test_the_body_is_exactly_the_declared_length(self):
        self.assertEqual(self.d.request("PUT", ORG, {"systemOrganizationName": "kept"}, daemon=True).status, 200)
        applied = json.dumps({"systemOrganizationName": "applied"}).encode()
        cases = [
            # framing headers, body, expected status
            (b"Content-Length: 2\r\n", b"{}" + applied, 200),
            (b"Content-Length: 5\r\n", applied, 400),
            (b"Content-Length: 2\r\nContent-Length: 9\r\n", applied, 400),
            (b"Content-Length: abc\r\n", applied, 400),
            (b"Content-Length: -3\r\n", applied, 400),
            (b"", applied, 411),
            (b"Transfer-Encoding: chunked\r\n", b"5\r\n{}   \r\n0\r\n\r\n", 411),
        ]
        for framing, body, expected in cases:
            with self.subTest(framing=framing):
                start = time.monotonic()
                answer = self.put_raw(framing, body)
                self.assertNotIn(b"<still open>", answer)
                self.assertEqual(status_of(answer), expected, answer[:80])
                self.assertLess(time.monotonic() - start, 4)
                self.assertEqual(self.organization(), "kept")

    def test_a_client_still_sending_gets_its_answer_and_no_reset(self):
        # The route refuses on the head while megabytes of body are on their way, or the body
        # is followed by bytes nobody reads: the client still gets the whole answer and an
        # orderly end of the connection, as Python's http.client needs.
        cases = [
            (b"POST /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % (4 << 20),
             b"x" * (4 << 20), 404),
            (("PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\nContent-Length: 2\r\n\r\n"
              % (ORG, KEY)).encode(), b"{}" + b"y" * (1 << 20), 200),
        ]
        for head, body, expected in cases:
            with self.subTest(status=expected):
                with socket.create_connection(("127.0.0.1", self.d.port), timeout=10) as s:
                    s.sendall(head + body)
                    answer, reset = b"", False
                    while True:
                        try:
                            chunk = s.recv(65536)
                        except ConnectionResetError:
                            reset = True
                            break
                        if not chunk:
                            break
                        answer += chunk
                self.assertFalse(reset, answer[:80])
                self.assertEqual(status_of(answer), expected, answer[:80])

    def test_every_letter_case_of_content_length_frames_the_body(self):
        # node's fetch and HTTP/2 proxies send header names in lower case, and the head and the
        # body in writes of their own: every case is answered on its body, none waits for a
        # deadline. The body after a pause comes once the server has read the head.
        names = [b"Content-Length", b"content-length", b"CONTENT-length"]
        for n, (name, apart, kind) in enumerate(
                (name, apart, kind) for name in names for apart in (False, True) for kind in ("json", "upload")):
            with self.subTest(name=name, apart=apart, kind=kind):
                if kind == "json":
                    value = "framed %d" % n
                    body = json.dumps({"systemOrganizationName": value}).encode()
                    head = b"PUT %s HTTP/1.1\r\ncontent-type: application/json\r\n" % ORG.encode()
                else:
                    value = "framed%d.cube" % n
                    body = upload_form(value, 1 + n)
                    head = b"POST /v2/upload HTTP/1.1\r\ncontent-type: multipart/form-data; boundary=%s\r\n" % BOUNDARY
                head += b"host: 127.0.0.1\r\nx-api-key: %s\r\n%s: %d\r\n\r\n" % (KEY.encode(), name, len(body))
                with socket.create_connection(("127.0.0.1", self.d.port), timeout=10) as s:
                    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    s.sendall(head)
                    if apart:
                        time.sleep(0.3)
                    s.sendall(body)
                    answer = read_answer(s, 10)
                self.assertNotIn(b"<still open>", answer)
                self.assertEqual(status_of(answer), 200, answer[:200])
                if kind == "json":
                    self.assertEqual(self.organization(), value)
                else:
                    self.assertIn(value, stored_luts(self.d))

    def test_node_fetch_uploads_and_writes(self):
        # node's fetch (undici): lower-case header names, the body after the head.
        script = r"""
const [port, key] = process.argv.slice(1);
const base = `http://127.0.0.1:${port}/v2`;
const cube = 'LUT_3D_SIZE 2\n' + [...Array(8).keys()].map((i) => `${i & 1} ${i >> 1 & 1} ${i >> 2}\n`).join('');
(async () => {
    const out = [];
    for (let i = 0; i < 4; i++) {
        const form = new FormData();
        form.append('kind', 'lut_3d');
        form.append('entry', String(13 + i));
        form.append('file', new Blob([cube]), `fetched${i}.cube`);
        const r = await fetch(`${base}/upload`, { method: 'POST', body: form,
            headers: { 'X-API-KEY': key }, signal: AbortSignal.timeout(10000) });
        out.push(r.status);
        await r.arrayBuffer();
    }
    const r = await fetch(`${base}/system/config`, { method: 'PUT', signal: AbortSignal.timeout(10000),
        headers: { 'X-API-KEY': key, 'Content-Type': 'application/json' },
        body: JSON.stringify({ systemOrganizationName: 'fetched' }) });
    out.push(r.status);
    console.log(JSON.stringify(out));
})().catch((e) => { console.log(JSON.stringify(String(e))); process.exit(1); });
"""
        r = subprocess.run(["node", "-e", script, str(self.d.port), KEY], capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(json.loads(r.stdout), [200] * 5)
        self.assertEqual(self.organization(), "fetched")
        self.assertTrue({"fetched%d.cube" % i for i in range(4)} <= stored_luts(self.d))

    def test_json_bodies_have_a_limit_below_the_upload_limit(self):
        # A 9 MB JSON body is refused on its head, before any of it is read.
        answer = self.put_raw(b"Content-Length: %d\r\n" % (9 << 20), b'{"systemOrganizationName": "')
        self.assertEqual(status_of(answer), 413, answer[:80])

    def test_text_fields_longer_than_the_system_needs_are_refused(self):
        self.assertEqual(self.d.request("PUT", ORG, {"systemOrganizationName": "kept"}, daemon=True).status, 200)
        for body in [{"systemOrganizationName": "x" * 4097},
                     {"systemOrganizationName": "ok", "nested": {"deeper": ["y" * 5000]}}]:
            with self.subTest(size=len(json.dumps(body))):
                answer = self.d.request("PUT", ORG, body, daemon=True)
                self.assertEqual(answer.status, 400)
                self.assertIn(b"is longer than 4096 characters", answer.body)
                self.assertEqual(self.organization(), "kept")
        self.assertEqual(self.d.request("PUT", ORG, {"systemOrganizationName": "z" * 4096}, daemon=True).status, 200)
        self.assertEqual(self.organization(), "z" * 4096)
        # Picture bytes are Base64 text and may be as long as the body limit allows.
        image = "QUJD" * 100000
        self.assertEqual(self.d.request("PUT", "/v2/preview", {"image": image}, daemon=True).status, 200)
        self.assertEqual(self.d.request("GET", "/v2/preview", daemon=True).json().get("image"), image)

    def test_a_body_that_never_completes_is_answered_408(self):
        start = time.monotonic()
        answer = self.put_raw(b"Content-Length: 100\r\n", b'{"systemOrganiza', timeout=20)
        self.assertNotIn(b"<still open>", answer)
        self.assertEqual(status_of(answer), 408, answer[:80])
        self.assertLess(time.monotonic() - start, 15)

    def test_expect_100_continue(self):
        body = json.dumps({"systemOrganizationName": "continued"}).encode()
        with socket.create_connection(("127.0.0.1", self.d.port), timeout=10) as s:
            s.sendall(("PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\nContent-Type: application/json\r\n"
                       "Content-Length: %d\r\nExpect: 100-continue\r\n\r\n" % (ORG, KEY, len(body))).encode())
            s.settimeout(5)
            interim = s.recv(100)
            self.assertEqual(interim, b"HTTP/1.1 100 Continue\r\n\r\n")
            s.sendall(body)
            answer = read_answer(s, 10)
        self.assertEqual(status_of(answer), 200, answer[:80])
        self.assertEqual(self.organization(), "continued")
        # A request refused on its head gets the final answer at once, no "100 Continue".
        for path, headers, expected in [
                ("/v2/nothing-here", "", 404),
                (ORG, "X-API-KEY: %s\r\n" % KEY, 413)]:
            with self.subTest(path=path):
                length = 10 ** 12 if expected == 413 else 10
                head = ("PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%sContent-Length: %d\r\nExpect: 100-continue\r\n\r\n"
                        % (path, headers, length)).encode()
                answer = self.d.raw(head, timeout=5)
                self.assertEqual(status_of(answer), expected, answer[:80])
                self.assertNotIn(b"100 Continue", answer)


class BuildInfo(unittest.TestCase):
    def test_build_information_has_its_forms(self):
        with Portad() as d:
            info = d.request("GET", "/v2/buildInfo").json()
        self.assertRegex(info["appVersion"], r"^\d+\.\d+\.\d+\.\d+$")
        self.assertRegex(info["date"], r"^\d{4}-\d{2}-\d{2}$")
        self.assertRegex(info["time"], r"^\d{2}:\d{2}:\d{2}$")
        self.assertRegex(info["repoident"], r"^[0-9a-f]{40}$")


class SlowClients(unittest.TestCase):
    def test_trickling_heads_are_cut_off_and_others_are_served(self):
        with Portad(env={"PORTAD_HEAD_TIMEOUT_MS": "1500", "PORTAD_MAX_CONNECTIONS": "30"}) as d:
            socks = []
            try:
                for _ in range(60):
                    s = socket.create_connection(("127.0.0.1", d.port), timeout=10)
                    s.sendall(b"G")
                    socks.append(s)
                # Keep trickling; the head deadline ends them however often a byte comes.
                for _ in range(3):
                    time.sleep(0.5)
                    for s in socks:
                        try:
                            s.sendall(b"E")
                        except OSError:
                            pass
                self.assertEqual(d.wait_for_status("/v2/status", 200, 30), 200)
                # Every trickling connection was ended by the server, with 408 or 503.
                end = time.monotonic() + 20
                for s in socks:
                    answer = read_answer(s, max(0.1, end - time.monotonic()))
                    self.assertNotIn(b"<still open>", answer)
                    self.assertIn(status_of(answer), (408, 503, None), answer[:80])
            finally:
                for s in socks:
                    s.close()

    def test_at_the_cap_the_slowest_head_makes_room_for_a_request(self):
        env = {"PORTAD_HEAD_TIMEOUT_MS": "120000", "PORTAD_MAX_CONNECTIONS": "20",
               "PORTAD_MAX_CONNECTIONS_PER_ADDRESS": "20"}
        with Portad(env=env) as d:
            socks = [trickler("127.0.0.2", d.port) for _ in range(40)]
            try:
                # Every request of the operator is answered at once, however many trickle.
                for _ in range(10):
                    socks.append(trickler("127.0.0.2", d.port))
                    self.assertEqual(d.request("GET", "/v2/status").status, 200)
            finally:
                for s in socks:
                    s.close()

    def test_a_quiet_connection_from_each_of_many_addresses_holds_no_one_out(self):
        # Each of 16 addresses holds one connection that sends nothing, which fills the cap; the
        # head time-out is far away. Newcomers of other addresses are answered, each making room
        # by ending the quietest once it sends, and the daemons' requests meanwhile too.
        env = {"PORTAD_HEAD_TIMEOUT_MS": "120000", "PORTAD_MAX_CONNECTIONS": "16"}
        with Portad(env=env) as d:
            quiet = [socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                              source_address=("127.0.0.%d" % (100 + i), 0))
                     for i in range(16)]
            try:
                # Accepted in order: once the daemon is answered, the quiet ones hold the cap.
                self.assertEqual(get_status(d.port, "127.0.0.1", b"X-API-KEY: %s\r\n" % KEY.encode()), 200)
                # Eight newcomers connect (waiting beyond the cap), then send, each ending one of
                # the quiet ones.
                newcomers = [socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                                      source_address=("127.0.0.%d" % (200 + i), 0))
                             for i in range(8)]
                quiet += newcomers
                for i, s in enumerate(newcomers):
                    with self.subTest(newcomer=i):
                        s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                        self.assertEqual(status_of(read_answer(s, 10)), 200)
                        self.assertEqual(get_status(d.port, "127.0.0.1", b"X-API-KEY: %s\r\n" % KEY.encode()), 200)
            finally:
                for s in quiet:
                    s.close()

    def test_the_daemons_reserve_is_theirs_alone(self):
        # A client that has logged in holds uploads whose bodies keep up the least rate (they
        # may not be ended) on every connection it can get; the daemons are still answered.
        env = {"PORTAD_MAX_CONNECTIONS": "16", "PORTAD_MAX_CONNECTIONS_PER_ADDRESS": "64",
               "PORTAD_MIN_BODY_BYTES_PER_SECOND": "1", "PORTAD_BODY_RATE_WINDOW_MS": "600000",
               "PORTAD_BODY_TIMEOUT_MS": "600000"}
        with Portad(env=env) as d:
            self.assertEqual(d.request("PUT", ORG, {"authenticationEnable": True}, daemon=True).status, 200)
            right = b"Authorization: Basic " + base64.b64encode(b"admin:velum") + b"\r\n"
            self.assertEqual(get_status(d.port, "127.0.0.5", right), 200)
            flood = Flood(d.port, ["127.0.0.5"], 40)
            try:
                flood.fill()
                held = [s for socks in flood.socks.values() for s in socks]
                self.assertLessEqual(sum(still_open(s) for s in held), 16)
                for _ in range(5):
                    flood.feed(b"x" * 100)
                    self.assertEqual(d.request("GET", "/v2/status", daemon=True).status, 200)
                    flood.fill()
            finally:
                flood.close()

    def test_one_address_holds_no_more_than_its_share(self):
        env = {"PORTAD_HEAD_TIMEOUT_MS": "120000", "PORTAD_MAX_CONNECTIONS": "20"}
        with Portad(env=env) as d:  # a share of 20 / 4
            others = [trickler("127.0.0.3", d.port) for _ in range(3)]
            time.sleep(0.2)  # older than any of the flood
            flood = [trickler("127.0.0.2", d.port) for _ in range(30)]
            try:
                deadline = time.monotonic() + 20
                while sum(still_open(s) for s in flood) > 5 and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertLessEqual(sum(still_open(s) for s in flood), 5)
                # The flood made room among its own connections, not the other address's.
                self.assertEqual([still_open(s) for s in others], [True] * 3)
                self.assertEqual(d.request("GET", "/v2/status").status, 200)
            finally:
                for s in others + flood:
                    s.close()

    def test_a_body_below_the_least_rate_is_cut_off(self):
        env = {"PORTAD_MIN_BODY_BYTES_PER_SECOND": "1000", "PORTAD_BODY_RATE_WINDOW_MS": "2000"}
        with Portad(env=env) as d:
            slow = []
            for _ in range(3):
                s = socket.create_connection(("127.0.0.1", d.port), timeout=10)
                s.sendall(b"POST /v2/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\n"
                          b"Content-Type: multipart/form-data; boundary=b\r\n"
                          b"Content-Length: 1000000000\r\n\r\n--b\r\n" % KEY.encode())
                slow.append(s)
            # A body that keeps up the rate is read to its end, however long it takes.
            body = json.dumps({"systemOrganizationName": "steady"}).encode() + b" " * 11000
            steady = socket.create_connection(("127.0.0.1", d.port), timeout=10)
            steady.sendall(b"PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           b"Content-Length: %d\r\n\r\n" % (ORG.encode(), len(body)))
            answers = {}
            try:
                sent = 0
                deadline = time.monotonic() + 60
                while len(answers) < len(slow) and time.monotonic() < deadline:
                    time.sleep(0.5)
                    if sent < len(body):
                        steady.sendall(body[sent:sent + 1000])  # 2000 bytes a second
                        sent += 1000
                    for i, s in enumerate(slow):
                        if i in answers:
                            continue
                        try:
                            s.sendall(b"x" * 10)  # 20 bytes a second
                        except OSError:
                            answers[i] = b""
                        if not still_open(s):
                            answers.setdefault(i, read_answer(s, 5))
                self.assertEqual(len(answers), len(slow), "slow bodies still open after 60 s")
                for answer in answers.values():
                    self.assertIn(status_of(answer), (408, None), answer[:80])
                while sent < len(body):
                    steady.sendall(body[sent:sent + 1000])
                    sent += 1000
                self.assertEqual(status_of(read_answer(steady, 10)), 200)
                self.assertEqual(d.request("GET", ORG).json()["systemOrganizationName"], "steady")
            finally:
                for s in slow + [steady]:
                    s.close()

    def test_slow_bodies_from_several_addresses_leave_room_for_others(self):
        # Four addresses hold the whole cap with uploads whose bodies trickle far below the
        # least rate, and open a new one for each the server ends. The daemons on 127.0.0.1 and
        # another client of an attacking address are still answered.
        env = {"PORTAD_MAX_CONNECTIONS": "40", "PORTAD_MIN_BODY_BYTES_PER_SECOND": "1000",
               "PORTAD_BODY_RATE_WINDOW_MS": "600000", "PORTAD_BODY_TIMEOUT_MS": "600000"}
        with Portad(env=env) as d:
            flood = Flood(d.port, ["127.0.0.%d" % i for i in range(2, 6)], 10)
            try:
                flood.fill()
                for _ in range(10):
                    self.assertEqual(d.request("GET", "/v2/status", daemon=True).status, 200)
                    flood.fill()
                answered = wait_until(lambda: get_status(d.port, "127.0.0.2") == 200, 20)
                self.assertTrue(answered, "a client of an attacking address was never answered")
            finally:
                flood.close()

    def test_at_the_cap_clients_that_send_late_keep_their_connections(self):
        # Four addresses try to hold more than their shares, which fill the cap, with upload
        # bodies far below the least rate and open a new connection for each the server ends,
        # so that every new one makes room. Clients that connect and send their request only
        # after the flood has turned over many times (a browser's pre-opened connection, a
        # daemon), each the one connection of its address, keep theirs and are answered.
        env = {"PORTAD_MAX_CONNECTIONS": "40", "PORTAD_MAX_CONNECTIONS_PER_ADDRESS": "10",
               "PORTAD_MIN_BODY_BYTES_PER_SECOND": "1000", "PORTAD_BODY_RATE_WINDOW_MS": "600000",
               "PORTAD_BODY_TIMEOUT_MS": "600000", "PORTAD_HEAD_TIMEOUT_MS": "120000"}
        with Portad(env=env) as d:
            flood = Flood(d.port, ["127.0.0.%d" % i for i in range(2, 6)], 16)
            late = {}
            try:
                flood.fill()
                for source, extra in [("127.0.0.50", b""), ("127.0.0.51", b""),
                                      ("127.0.0.1", b"X-API-KEY: %s\r\n" % KEY.encode())]:
                    late[source] = (socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                                             source_address=(source, 0)), extra)
                opened, deadline = 0, time.monotonic() + 60
                while opened < 150 and time.monotonic() < deadline:
                    opened += flood.fill()
                self.assertGreaterEqual(opened, 150, "the flood made no room at the cap")
                for source, (s, extra) in late.items():
                    with self.subTest(source=source):
                        try:
                            s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % extra)
                            answer = read_answer(s, 20)
                        except OSError:
                            answer = b""
                        self.assertEqual(status_of(answer), 200, answer[:80])
            finally:
                flood.close()
                for s, _ in late.values():
                    s.close()

    def test_the_daemons_have_slots_of_their_own(self):
        # Bodies that keep up the least rate are never cut to make room; at the cap the daemons
        # on 127.0.0.1 are still answered, other addresses are not.
        env = {"PORTAD_MAX_CONNECTIONS": "40", "PORTAD_MIN_BODY_BYTES_PER_SECOND": "1",
               "PORTAD_BODY_RATE_WINDOW_MS": "600000", "PORTAD_BODY_TIMEOUT_MS": "600000"}
        with Portad(env=env) as d:
            flood = Flood(d.port, ["127.0.0.%d" % i for i in range(2, 6)], 10)
            try:
                flood.fill()
                for _ in range(5):
                    flood.feed(b"x" * 100)
                    self.assertEqual(d.request("GET", "/v2/status", daemon=True).status, 200)
                    self.assertEqual(get_status(d.port, "127.0.0.6"), 503)
            finally:
                flood.close()

    def test_running_out_of_descriptors_does_not_stop_the_server(self):
        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (96, 96))

        with Portad(env={"PORTAD_MAX_CONNECTIONS": "1000", "PORTAD_HEAD_TIMEOUT_MS": "2000"},
                    preexec=few_descriptors) as d:
            socks = []
            try:
                for _ in range(150):
                    s = socket.create_connection(("127.0.0.1", d.port), timeout=10)
                    s.sendall(b"GET /v2/sta")
                    socks.append(s)
                time.sleep(1)
            finally:
                for s in socks:
                    s.close()
            self.assertEqual(d.wait_for_status("/v2/status", 200, 30), 200)

def descriptors(proc):
    return len(os.listdir("/proc/%d/fd" % proc.pid))


def crowd(host, port, sources, half_head=None, kind=()):
    """quiet_holder.py's crowd of `sources` against host:port, up once this answers; it goes
    when the process's standard input closes (the end of its with block). `kind`: the crowd's
    other options (quiet_holder.py)."""
    extra = (["--half-head", str(half_head)] if half_head is not None else []) + list(kind)
    holder = subprocess.Popen([sys.executable, os.path.join(HERE, "quiet_holder.py")] + extra +
                              [host, str(port), "0"] + sources,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    # Its output is read straight from the pipe (crowd_says), past the text stream's buffer.
    holder.said = b""
    if not crowd_says(holder, "held", 60):
        holder.kill()
        raise RuntimeError("the crowd did not start")
    return holder


def crowd_says(holder, word, timeout):
    """Whether a crowd's holder has printed a line that starts with `word` by the deadline."""
    deadline = time.monotonic() + timeout
    fd = holder.stdout.fileno()
    while not re.search(rb"^%s" % word.encode(), holder.said, re.M):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return False
        chunk = os.read(fd, 4096)
        if not chunk:
            return False
        holder.said += chunk
    return True


def crowd_size(sources):
    return sum(int(re.split(r"[*+]", spec)[1]) if re.search(r"[*+]", spec) else 1 for spec in sources)


def rest_probe(d, host, exchanges, interval_ms=100):
    """The daemons' REST client exchanging the system status with d from host."""
    env = dict(os.environ, ORVU_REST_PORT=str(d.port),
               ORVU_REST_BASE="http://[::1]" if ":" in host else "http://" + host,
               ORVU_DAEMON_KEY_FILE=os.path.join(d.state, "mnt", "daemonKey"))
    return subprocess.Popen([os.environ.get("PORTAD_REST_PROBE", "portad_rest_probe"), str(exchanges),
                             str(interval_ms)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


# How long serve_beside's requests wait for their answers. A crowd of thousands fills the
# listen queue, and each request connects behind it: it is answered once the server has taken
# every connection ahead of it, which on a loaded machine (a sanitizer build beside busy loops)
# takes seconds. What is checked is that each is answered, not how soon.
BESIDE_ANSWER_S = 60


def serve_beside(test, d, host, prompt, wanted, prompt_host=None):
    """While a crowd holds d's connections: 20 daemon requests (the key, from host, one every
    100 ms) all answered, the daemons' REST client (with the daemons' own time-outs) never
    failing, and at least `wanted` of ten prompt clients (from prompt(i), to prompt_host or
    else host). Answers the most
    descriptors d held meanwhile. How fast they are answered is measured by the attack bench's
    "limits" mode, not here: on a loaded machine this process itself may wait seconds for a CPU."""
    port = d.port
    probe = rest_probe(d, host, 20)
    daemon, most, done = [], [descriptors(d.proc)], threading.Event()

    def daemon_requests():
        for _ in range(20):
            daemon.append(timed_status(port, host, DAEMON_KEY, host, BESIDE_ANSWER_S))
            time.sleep(0.1)

    def watch():
        while not done.is_set():
            try:
                most[0] = max(most[0], descriptors(d.proc))
            except OSError:
                return  # it ended: the test says so
            time.sleep(0.01)

    threads = [threading.Thread(target=daemon_requests), threading.Thread(target=watch)]
    for t in threads:
        t.start()
    answered = []
    for i in range(10):
        answered.append(timed_status(port, prompt(i), host=prompt_host or host, timeout=BESIDE_ANSWER_S)[0])
        time.sleep(0.2)
    threads[0].join()
    out, err = probe.communicate(timeout=120)
    done.set()
    threads[1].join()
    test.assertEqual([status for status, _ in daemon], [200] * 20, daemon)
    test.assertEqual((probe.returncode, err), (0, ""), out)
    test.assertEqual(len(out.split()), 20)
    test.assertGreaterEqual(answered.count(200), wanted, answered)
    return most[0]


class QuietCrowds(unittest.TestCase):
    """One portad on every address, at its default limits. In each case a crowd of connections
    that send nothing, each opened again as soon as the server ends it, while the daemons make
    their requests (the key, from their address): one every 100 ms, and their REST client (the
    libcurl client with the daemons' time-outs, which ends on its first failure) exchanging the
    system status; and a prompt client sends its request at once, ten times."""

    # name, the address the crowd and the daemons reach, the crowd (quiet_holder.py), where the
    # prompt client comes from (a new address each time), its answers wanted of ten
    CASES = [
        ("2000 addresses", "127.0.0.1", ["127.9.0.1+2000"], lambda i: "127.10.0.%d" % (1 + i), 9),
        ("300 from 127.0.0.1", "127.0.0.1", ["127.0.0.1*300"], lambda i: "127.0.0.1", 10),
        ("300 from ::1", "::1", ["::1*300"], lambda i: "::1", 10),
    ]

    @classmethod
    def setUpClass(cls):
        # The server's ends of the crowd's connections (portad inherits the limit; the crowd's
        # process raises its own).
        cls.limits = descriptors_for_crowds()
        cls.d = Portad(address=None).start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()
        resource.setrlimit(resource.RLIMIT_NOFILE, cls.limits)

    def test_the_daemons_and_a_prompt_client_are_answered(self):
        idle = descriptors(self.d.proc)
        for name, host, sources, prompt, wanted in self.CASES:
            with self.subTest(crowd=name):
                if host == "::1" and not has_ipv6_loopback():
                    self.skipTest("this machine has no IPv6 loopback address")
                with crowd(host, self.d.port, sources):
                    # The crowd fills the lobby.
                    self.assertTrue(wait_until(lambda: descriptors(self.d.proc) >= idle + 256, 20))
                    serve_beside(self, self.d, host, prompt, wanted)
                # The server lets go of the crowd before the next one comes.
                self.assertTrue(wait_until(lambda: descriptors(self.d.proc) <= idle + 16, 30),
                                "portad still holds %d descriptors" % descriptors(self.d.proc))


FITTED = re.compile(rb"At most (\d+) open files: (\d+) connections, (\d+) more for the daemons, (\d+) waiting")


class DescriptorLimits(unittest.TestCase):
    """portad started with few descriptors, on every address, beside a crowd of connections that
    send nothing: it raises its soft limit to the hard one, fits its connection limits to what it
    may open with room kept for its own files, stays up and serves the daemons and prompt
    clients (serve_beside), and its settings are still saved."""

    # name, (soft, hard) limit, settings, the crowd's and the daemons' address, the crowd, where
    # the prompt client comes from, its answers wanted of ten
    CASES = [
        ("256 open files, 320 addresses", (256, 256), {}, "127.0.0.1", ["127.9.0.1+320"],
         lambda i: "127.10.0.%d" % (1 + i), 7),
        ("256 soft, 320 addresses", (256, None), {}, "127.0.0.1", ["127.9.0.1+320"],
         lambda i: "127.10.0.%d" % (1 + i), 7),
        ("64 open files, 100 addresses", (64, 64), {}, "127.0.0.1", ["127.9.0.1+100"],
         lambda i: "127.10.0.%d" % (1 + i), 7),
        # Limits far beyond the descriptors, and one address that may take them all.
        ("400 open files, 3500 from ::1", (400, 400),
         {"PORTAD_MAX_CONNECTIONS": "1000", "PORTAD_MAX_CONNECTIONS_PER_ADDRESS": "1000"},
         "::1", ["::1*3500"], lambda i: "::1", 7),
    ]

    def test_few_descriptors(self):
        _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        for name, (soft, limit), env, host, sources, prompt, wanted in self.CASES:
            limit = limit or hard
            with self.subTest(case=name):
                if host == "::1" and not has_ipv6_loopback():
                    self.skipTest("this machine has no IPv6 loopback address")
                self.run_case(soft, limit, env, host, sources, prompt, wanted)

    def run_case(self, soft, hard, env, host, sources, prompt, wanted):
        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))

        with Portad(env=env, address=None, preexec=few_descriptors) as d:
            with open("/proc/%d/limits" % d.proc.pid) as f:
                open_files = [line.split()[3:5] for line in f if line.startswith("Max open files")][0]
            self.assertEqual(open_files, [str(hard)] * 2)
            # The crowd fills the lobby, or is held whole (or takes every descriptor).
            fitted = FITTED.search(d.read_log().encode())
            idle = descriptors(d.proc)
            held = min(idle + min(int(fitted.group(4)) if fitted else 1024, crowd_size(sources)), hard - 8)
            with crowd(host, d.port, sources):
                self.assertTrue(wait_until(lambda: descriptors(d.proc) >= held, 20),
                                "portad holds %d descriptors" % descriptors(d.proc))
                most = serve_beside(self, d, host, prompt, wanted)
                # Its own files still open: a change is saved.
                self.assertEqual(d.request("PUT", ORG, {"systemOrganizationName": "crowded"},
                                           daemon=True).status, 200)
            self.assertLess(most, hard, "portad reached its descriptor limit")
            self.assertIsNone(d.proc.poll(), d.read_log()[-2000:])
            self.assertNotIn("cannot be written", d.read_log())


class ChurningCrowd(unittest.TestCase):
    def test_no_daemon_request_is_ended_for_room(self):
        # 200 addresses each send half a request head and reset, again and again, at a cap of
        # 16: every one that comes makes room. Beside them three daemons: two REST clients that
        # end on their first failure, and one that, like a daemon on a loaded machine, sends
        # its request a while after its connect. None of their requests is ended for room.
        with Portad(env={"PORTAD_MAX_CONNECTIONS": "16"}) as d:
            with crowd("127.0.0.1", d.port, ["127.9.0.1+200"], half_head=0.05):
                probes = [rest_probe(d, "127.0.0.1", 30, 50) for _ in range(2)]
                late = []
                for _ in range(30):
                    with socket.create_connection(("127.0.0.1", d.port), timeout=10) as s:
                        time.sleep(0.05)
                        s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % DAEMON_KEY)
                        late.append(status_of(read_answer(s, 10)))
                for probe in probes:
                    out, err = probe.communicate(timeout=120)
                    self.assertEqual((probe.returncode, err), (0, ""), out)
                self.assertEqual(late, [200] * 30)
                # The crowd made room all along.
                self.assertEqual(get_status(d.port, "127.0.0.1", DAEMON_KEY), 200)


if __name__ == "__main__":
    unittest.main()
