"""Web login on and off: 401 with the realm, the web user's credentials, the daemon key and the
UPnP description passing, redirects behind the login, the password change and its file, the
initial-password setting, and the failed-login throttle with its device cookies."""
import base64
import hashlib
import os
import re
import select
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import BENT_KEYS, KEY, Portad, read_until_closed, wait_until  # noqa: E402

USER = "admin"
REALM = 'Basic realm="ORVU Tintora"'


def set_login(d, on, auth=None):
    r = d.request("PUT", "/v2/system/config", {"authenticationEnable": on}, auth=auth)
    assert r.status == 200, r.status


def send_login(d, source, password, cookie=None):
    """A GET of /v2/status from source with the web user's password (and a "Cookie" header)
    on a connection of its own; answers the socket."""
    s = socket.create_connection(("127.0.0.1", d.port), timeout=30, source_address=(source, 0))
    token = base64.b64encode(("%s:%s" % (USER, password)).encode())
    extra = b"Cookie: %s\r\n" % cookie.encode() if cookie else b""
    s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n%s\r\n"
              % (token, extra))
    return s


def answer_of(s, timeout):
    """The status and the headers (lower-case names) of the answer on s; status None when the
    connection closed without one or stayed open."""
    head = read_until_closed(s, timeout).split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    parts = head[0].split(" ", 2)
    status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
    headers = {}
    for line in head[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), []).append(value.strip())
    return status, headers


def login(d, source, password, cookie=None, timeout=30):
    with send_login(d, source, password, cookie) as s:
        return answer_of(s, timeout)


def device_cookie(headers):
    """The name=value of the device cookie handed out in the answer's "Set-Cookie", else None."""
    for value in headers.get("set-cookie", []):
        if value.startswith("orvu_device="):
            return value.split(";", 1)[0]
    return None


class Login(unittest.TestCase):
    def test_login_on_and_off(self):
        with Portad() as d:
            with open(os.path.join(d.dir("html"), "tintora_upnp_ssdp_1.xml"), "w") as f:
                f.write("<root/>")
            os.makedirs(os.path.join(d.dir("html"), "sub"))
            with open(os.path.join(d.dir("html"), "sub", "tintora_upnp_ssdp_1.xml"), "w") as f:
                f.write("<root/>")
            self.assertEqual(d.request("GET", "/v2/status").status, 200)
            set_login(d, True)

            for path in ["/v2/status", "/", "/api", "/api/", "/index.html", "/files/sub/tintora_upnp_ssdp_1.xml",
                         "/config", "/V2/status"]:
                with self.subTest(path=path):
                    r = d.request("GET", path)
                    self.assertEqual(r.status, 401)
                    self.assertEqual(r.header("WWW-Authenticate"), REALM)
            for auth in [(USER, "wrong"), ("root", "velum"), (USER, "")]:
                with self.subTest(auth=auth):
                    self.assertEqual(d.request("GET", "/v2/status", auth=auth).status, 401)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "velum")).status, 200)
            r = d.request("GET", "/", auth=(USER, "velum"))
            self.assertEqual((r.status, r.header("Location")), (302, "/index.html"))
            r = d.request("GET", "/api", auth=(USER, "velum"))
            self.assertEqual((r.status, r.header("Location")), (302, "/api/index.html"))

            # The daemons and a UPnP client pass without credentials.
            self.assertEqual(d.request("GET", "/v2/status", daemon=True).status, 200)
            self.assertEqual(d.request("GET", "/v2/status", headers={"x-api-key": KEY}).status, 200)
            self.assertEqual(d.request("GET", "/v2/status", headers={"X-API-KEY": KEY.upper()}).status, 401)
            self.assertEqual(d.raw_keyed("GET", "/v2/status", KEY.encode())[0], 200)
            for key in BENT_KEYS:
                with self.subTest(key=key):
                    self.assertEqual(d.raw_keyed("GET", "/v2/status", key)[0], 401)
            # A blank before the colon makes the header line malformed, not a key.
            for line in [b"X-API-KEY : ", b"X-API-KEY\t: "]:
                with self.subTest(line=line):
                    answer = d.raw(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n%s%s\r\n\r\n"
                                   % (line, KEY.encode()))
                    self.assertTrue(answer.startswith(b"HTTP/1.0 400"), answer[:40])
            r = d.request("GET", "/tintora_upnp_ssdp_1.xml")
            self.assertEqual((r.status, r.header("Location")), (302, "/files/tintora_upnp_ssdp_1.xml"))
            r = d.request("GET", "/files/tintora_upnp_ssdp_1.xml")
            self.assertEqual((r.status, r.body), (200, b"<root/>"))

            set_login(d, False, auth=(USER, "velum"))
            self.assertEqual(d.request("GET", "/v2/status").status, 200)

    def test_password_change_and_its_file(self):
        with Portad() as d:
            path = os.path.join(d.dir("config"), "authPass")
            set_login(d, True)
            r = d.request("PUT", "/v2/system/password",
                          {"currentPassword": "velum", "newPassword": "n3w pass"}, auth=(USER, "velum"))
            self.assertEqual(r.json(), {"successful": True, "message": "Password successfully updated."})
            with open(path, "rb") as f:
                content = f.read()
            self.assertTrue(re.fullmatch(rb"[0-9a-f]{128}", content), content)
            once = hashlib.sha3_512("n3w pass".encode()).digest()
            self.assertEqual(content.decode(), hashlib.sha3_512(once).hexdigest())
            self.assertEqual(os.stat(path).st_mode & 0o077, 0)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "velum")).status, 401)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "n3w pass")).status, 200)
            state = d.state
            d.stop()
            # The file, even with a line end after the hash, is the password after a restart.
            with open(path, "ab") as f:
                f.write(b"\n")
            d2 = Portad(state=state).start()
            try:
                self.assertEqual(d2.request("GET", "/v2/status").status, 401)
                self.assertEqual(d2.request("GET", "/v2/status", auth=(USER, "n3w pass")).status, 200)
            finally:
                d2.stop()

    def test_repeated_wrong_passwords_are_answered_later_and_later(self):
        import time
        with Portad() as d:
            set_login(d, True)
            took = []
            for i in range(7):
                start = time.monotonic()
                self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "guess%d" % i)).status, 401)
                took.append(time.monotonic() - start)
            # After three free tries the answers are held back, longer each time.
            self.assertGreaterEqual(took[4], 0.4)
            self.assertGreaterEqual(took[6], 1.5)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "velum")).status, 200)
            # An empty new password is refused; the old one still holds.
            r = d.request("PUT", "/v2/system/password",
                          {"currentPassword": "velum", "newPassword": ""}, auth=(USER, "velum"))
            self.assertEqual(r.json()["successful"], False)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "velum")).status, 200)

    def test_parallel_wrong_passwords_from_one_address_wait_in_line(self):
        import base64
        import http.client
        import threading
        import time

        def status(password, source="127.0.0.1"):
            conn = http.client.HTTPConnection("127.0.0.1", d.port, timeout=60, source_address=(source, 0))
            try:
                token = base64.b64encode(("%s:%s" % (USER, password)).encode()).decode()
                conn.request("GET", "/v2/status", headers={"Authorization": "Basic " + token})
                return conn.getresponse().status
            finally:
                conn.close()

        with Portad() as d:
            set_login(d, True)
            for i in range(3):  # the free tries
                self.assertEqual(status("guess%d" % i), 401)
            # Five tries at once, each on its own connection: checked one after the other, each
            # wrong one adding its delay (0.25 + 0.5 + 1 + 2 + 4 s), not all within the longest.
            start = time.monotonic()
            took = []

            def one(i):
                self.assertEqual(status("parallel%d" % i), 401)
                took.append(time.monotonic() - start)

            threads = [threading.Thread(target=one, args=(i,)) for i in range(5)]
            for t in threads:
                t.start()
            # Meanwhile another address logs in at once: the delay is the waiting address's own.
            t0 = time.monotonic()
            self.assertEqual(status("velum", source="127.0.0.2"), 200)
            self.assertLess(time.monotonic() - t0, 3)
            for t in threads:
                t.join()
            self.assertEqual(len(took), 5)
            self.assertGreaterEqual(max(took), 6.5)
            # Once its line is through, the right password logs in at once there too.
            t0 = time.monotonic()
            self.assertEqual(status("velum"), 200)
            self.assertLess(time.monotonic() - t0, 3)

    def test_wrong_passwords_from_ever_new_addresses_share_one_budget(self):
        import base64
        import socket
        import threading
        import time

        def status(password, source):
            token = base64.b64encode(("%s:%s" % (USER, password)).encode())
            try:
                with socket.create_connection(("127.0.0.1", d.port), timeout=60,
                                              source_address=(source, 0)) as s:
                    s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              b"Authorization: Basic %s\r\n\r\n" % token)
                    answer = read_until_closed(s, 60)
            except OSError:
                return None
            parts = answer.split(b" ", 2)
            return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None

        with Portad() as d:
            set_login(d, True)
            # 120 wrong tries, each from an address of its own, 12 at a time: however many
            # addresses, the tries beyond the budget are held back and checked a few a second.
            tries = 120
            sources = ["127.1.%d.%d" % (i // 200, 1 + i % 200) for i in range(tries)]
            statuses = []
            start = time.monotonic()

            def worker(part):
                for source in part:
                    statuses.append(status("guess", source))

            threads = [threading.Thread(target=worker, args=(sources[i::12],)) for i in range(12)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(statuses, [401] * tries)
            self.assertGreaterEqual(time.monotonic() - start, 6)
            # The right password from yet another address still logs in.
            self.assertEqual(status("velum", "127.0.0.9"), 200)

    def test_logins_waiting_in_line_hold_no_slot_others_need(self):
        import base64
        import socket
        import time

        def still_open(s):
            s.settimeout(0.01)
            try:
                return not s.recv(1, socket.MSG_PEEK) and False
            except socket.timeout:
                return True
            except OSError:
                return False

        token = base64.b64encode(b"admin:wrong")
        with Portad(env={"PORTAD_MAX_CONNECTIONS": "40"}) as d:
            set_login(d, True)
            waiting = []
            try:
                # Four addresses, each past its free tries, hold their shares with wrong tries
                # waiting in line.
                for i in range(2, 6):
                    for _ in range(3):
                        with socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                                      source_address=("127.0.0.%d" % i, 0)) as s:
                            s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      b"Authorization: Basic %s\r\n\r\n" % token)
                            read_until_closed(s, 10)
                def wrong_try(i):
                    s = socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                                 source_address=("127.0.0.%d" % i, 0))
                    s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              b"Authorization: Basic %s\r\n\r\n" % token)
                    return s

                # The shares are kept full while the line answers a try now and then; meanwhile
                # the right password from another address logs in, and the daemons get answers.
                for _ in range(8):
                    for i in range(2, 6):
                        mine = [s for s in waiting if s.getsockname()[0] == "127.0.0.%d" % i]
                        for _ in range(12 - sum(still_open(s) for s in mine)):
                            waiting.append(wrong_try(i))
                    time.sleep(0.3)  # the heads are read and the tries join the line
                    with socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                                  source_address=("127.0.0.6", 0)) as s:
                        s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  b"Authorization: Basic YWRtaW46dmVsdW0=\r\n\r\n")
                        self.assertTrue(read_until_closed(s, 10).startswith(b"HTTP/1.0 200"))
                    self.assertEqual(d.request("GET", "/v2/status", daemon=True).status, 200)
                self.assertGreaterEqual(sum(still_open(s) for s in waiting), 20)
            finally:
                for s in waiting:
                    s.close()

    def test_logins_ended_at_the_cap_are_answered(self):
        # Wrong tries from many addresses wait in line at a small cap; newcomers make room by
        # ending them. Each is answered (401, 429, or 503 with Retry-After), none closed silently.
        with Portad(env={"PORTAD_MAX_CONNECTIONS": "8",
                         "PORTAD_LOGIN_MAX_WAIT_MS": "4000"}) as d:
            set_login(d, True)
            tries = []
            try:
                for i in range(40):
                    tries.append(send_login(d, "127.0.1.%d" % (10 + i), "wrong"))
                answers = [answer_of(s, 15) for s in tries]
            finally:
                for s in tries:
                    s.close()
            statuses = [status for status, _ in answers]
            self.assertTrue(set(statuses) <= {401, 429, 503}, statuses)
            self.assertIn(503, statuses)
            for status, headers in answers:
                if status in (429, 503):
                    self.assertIn("retry-after", headers, (status, headers))
            self.assertEqual(d.request("GET", "/v2/status", daemon=True).status, 200)

    def test_the_owner_logs_in_at_once_while_ever_new_addresses_guess(self):
        import base64
        import select
        import socket
        import time

        def send(source, password):
            s = socket.create_connection(("127.0.0.1", d.port), timeout=10, source_address=(source, 0))
            token = base64.b64encode(("%s:%s" % (USER, password)).encode())
            s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      b"Authorization: Basic %s\r\n\r\n" % token)
            return s

        def status(s, timeout):
            parts = read_until_closed(s, timeout).split(b" ", 2)
            return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None

        owner = "127.0.0.9"
        with Portad(env={"PORTAD_MAX_CONNECTIONS": "400"}) as d:
            set_login(d, True)
            with send(owner, "velum") as s:  # the owner's earlier login
                self.assertEqual(status(s, 10), 200)
            # Wrong passwords from 400 addresses never seen before fill the cap; past the budget
            # they wait in the shared line, half a minute of it.
            guessers = [send("127.2.%d.%d" % (i // 200, 1 + i % 200), "guess") for i in range(400)]
            try:
                answered = lambda: select.select(guessers, [], [], 0)[0]
                self.assertTrue(wait_until(lambda: len(answered()) >= 10, 30), "no wrong try was answered")
                # The owner's address is neither held in that line nor left without a slot.
                for _ in range(3):
                    with send(owner, "velum") as s:
                        self.assertEqual(status(s, 8), 200)
                # Nobody took a slot from a login in line: every guesser is still waiting or
                # was answered.
                for s in answered():
                    self.assertEqual(status(s, 10), 401)
            finally:
                for s in guessers:
                    s.close()
            # Its own failures still hold the owner's address back.
            took = []
            for i in range(5):
                start = time.monotonic()
                with send(owner, "guess%d" % i) as s:
                    self.assertEqual(status(s, 30), 401)
                took.append(time.monotonic() - start)
            self.assertGreaterEqual(took[4], 0.4)

    def test_initial_password_is_a_setting(self):
        with Portad(env={"PORTAD_INITIAL_PASSWORD": "first-one"}) as d:
            set_login(d, True)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "velum")).status, 401)
            self.assertEqual(d.request("GET", "/v2/status", auth=(USER, "first-one")).status, 200)

    def test_daemon_key_never_logged(self):
        with Portad() as d:
            set_login(d, True)
            d.request("GET", "/v2/status", daemon=True)
            d.request("PUT", "/v2/status", {}, headers={"X-API-KEY": "bad-key-000"})
            log = d.read_log()
        self.assertNotIn(KEY, log)


class DeviceCookies(unittest.TestCase):
    """A browser that logged in carries a signed cookie: its later logins are held only by the
    failures counted against it, from any address and after a restart; failures are forgotten
    with time only, never by a right password; a login that would wait long is answered 429."""

    OWNER = "127.0.0.9"

    def first_login(self, d):
        """The owner's login that hands out the cookie; checks its attributes and key file."""
        status, headers = login(d, self.OWNER, "velum")
        self.assertEqual(status, 200)
        cookie = device_cookie(headers)
        self.assertIsNotNone(cookie, headers)
        attributes = [a.strip().lower() for a in headers["set-cookie"][0].split(";")[1:]]
        for wanted in ["httponly", "samesite=strict", "path=/"]:
            self.assertIn(wanted, attributes)
        return cookie

    def test_cookie_and_its_key_file(self):
        with Portad() as d:
            set_login(d, True)
            self.assertIsNone(device_cookie(login(d, self.OWNER, "wrong")[1]))
            cookie = self.first_login(d)
            path = os.path.join(d.dir("config"), "loginCookieKey")
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
            with open(path, "rb") as f:
                key = f.read()
            self.assertTrue(re.fullmatch(rb"[0-9a-f]{64}", key), key)
            # A browser that carries a good cookie is not handed another.
            status, headers = login(d, self.OWNER, "velum", cookie)
            self.assertEqual((status, device_cookie(headers)), (200, None))
            d.stop()
            d.start()
            with open(path, "rb") as f:
                self.assertEqual(f.read(), key)
            status, headers = login(d, "127.0.0.10", "velum", cookie)
            self.assertEqual((status, device_cookie(headers)), (200, None))
            # The factory reset forgets the devices: a new key, and the cookie counts no more.
            self.assertEqual(d.request("PUT", "/v2/system/config", {"factoryReset": True}, daemon=True).status, 200)
            set_login(d, True)
            with open(path, "rb") as f:
                self.assertNotEqual(f.read(), key)
            status, headers = login(d, self.OWNER, "velum", cookie)
            self.assertEqual(status, 200)
            self.assertNotIn(device_cookie(headers), (None, cookie))
            log = d.read_log()
        self.assertNotIn(key.decode(), log)
        self.assertNotIn(cookie.split("=", 1)[1], log)

    def test_only_a_good_cookie_skips_its_address_line(self):
        with Portad() as d:
            set_login(d, True)
            cookie = self.first_login(d)
            other = device_cookie(login(d, self.OWNER, "velum")[1])
            d.stop()
            d.start()
            device, signature = cookie.split("=", 1)[1].split(".")
            flipped = signature[:20] + ("A" if signature[20] != "A" else "B") + signature[21:]
            forged = {
                "none": None,
                "tampered signature": "orvu_device=%s.%s" % (device, flipped),
                "another cookie's signature": "orvu_device=%s.%s" % (device, other.split(".")[1]),
                "made up": "orvu_device=" + base64.urlsafe_b64encode(os.urandom(16)).decode().rstrip("=")
                           + "." + base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("="),
                "other name": "orvu_devicex=%s.%s" % (device, signature),
            }
            # A new address past its free tries; five wrong tries at once, with cookies that are
            # not good, are counted against it and wait in its line, 7.75 s of it.
            source = "127.0.0.30"
            for i in range(3):
                self.assertEqual(login(d, source, "guess%d" % i)[0], 401)
            guesses = [send_login(d, source, "parallel", c) for c in forged.values()]
            waiting = {}
            try:
                # Once the first is answered, all are in line.
                self.assertTrue(wait_until(lambda: select.select(guesses, [], [], 0)[0], 10))
                waiting = {label: send_login(d, source, "velum", c) for label, c in forged.items()}
                start = time.monotonic()
                status, _ = login(d, source, "velum", cookie, timeout=10)
                took = time.monotonic() - start
                self.assertEqual(status, 200)
                self.assertLess(took, 5)
                # Those without a good cookie are still in line; then they log in.
                for label, s in waiting.items():
                    with self.subTest(cookie=label):
                        self.assertEqual(select.select([s], [], [], 0)[0], [])
                for label, s in waiting.items():
                    with self.subTest(cookie=label):
                        self.assertEqual(answer_of(s, 20)[0], 200)
                for s in guesses:
                    self.assertEqual(answer_of(s, 20)[0], 401)
            finally:
                for s in guesses + list(waiting.values()):
                    s.close()

    def test_the_owner_logs_in_from_new_addresses_during_a_many_address_guess(self):
        with Portad(env={"PORTAD_LOGIN_MAX_WAIT_MS": "3000"}) as d:
            set_login(d, True)
            cookie = self.first_login(d)
            d.stop()
            d.start()
            guessers = [send_login(d, "127.4.%d.%d" % (i // 200, 1 + i % 200), "guess") for i in range(200)]
            try:
                answered = lambda: select.select(guessers, [], [], 0)[0]
                self.assertTrue(wait_until(lambda: len(answered()) >= 10, 30), "no wrong try was answered")
                for i in range(3):
                    start = time.monotonic()
                    self.assertEqual(login(d, "127.0.0.%d" % (40 + i), "velum", cookie, timeout=10)[0], 200)
                    self.assertLess(time.monotonic() - start, 5)
                # Every guess is answered, none closed silently: 401, or 429 with the seconds to
                # wait when its turn would come too late.
                for s in guessers:
                    status, headers = answer_of(s, 25)
                    self.assertIn(status, (401, 429))
                    if status == 429:
                        self.assertTrue(headers["retry-after"][0].isdigit(), headers)
            finally:
                for s in guessers:
                    s.close()

    def test_a_guesser_on_the_owners_address_gets_no_more_tries(self):
        with Portad() as d:
            set_login(d, True)
            cookie = self.first_login(d)
            took = []
            for i in range(6):
                # The owner's browser, and a client without the cookie, log in between guesses.
                self.assertEqual(login(d, self.OWNER, "velum", cookie)[0], 200)
                self.assertEqual(login(d, self.OWNER, "velum")[0], 200)
                start = time.monotonic()
                self.assertEqual(login(d, self.OWNER, "guess%d" % i)[0], 401)
                took.append(time.monotonic() - start)
            # As from an address alone: three at once, then 0.25, 0.5 and 1 s.
            self.assertGreaterEqual(took[3], 0.2)
            self.assertGreaterEqual(took[5], 0.9)

    def test_failures_are_forgotten_with_time(self):
        with Portad(env={"PORTAD_LOGIN_FAILURE_DECAY_MS": "300"}) as d:
            set_login(d, True)
            start = time.monotonic()
            for i in range(12):
                self.assertEqual(login(d, "127.0.0.11", "guess%d" % i)[0], 401)
            # Forgotten one each 0.3 s, the failures stay few and the delays short; kept, the
            # last ones would be held 5 s each (27.75 s in all).
            self.assertLess(time.monotonic() - start, 12)

    def test_a_login_that_would_wait_long_is_answered_429(self):
        with Portad(env={"PORTAD_LOGIN_MAX_WAIT_MS": "500"}) as d:
            set_login(d, True)
            source = "127.0.0.12"
            for i in range(6):  # three at once, then held 0.25, 0.5 and 1 s
                self.assertEqual(login(d, source, "guess%d" % i)[0], 401)
            # Three at once: the first is held 2 s, the others would wait longer than 0.5 s.
            tries = [send_login(d, source, "parallel%d" % i) for i in range(3)]
            try:
                self.assertTrue(wait_until(lambda: select.select(tries, [], [], 0)[0], 10))
                # A right password meanwhile waits no less: it is told when to come back.
                status, headers = login(d, source, "velum", timeout=10)
                self.assertEqual(status, 429)
                self.assertIn(headers["retry-after"][0], {"1", "2"})
                answers = sorted((answer_of(s, 10) for s in tries), key=lambda a: a[0])
                self.assertEqual([a[0] for a in answers], [401, 429, 429])
                for status, headers in answers[1:]:
                    self.assertIn(headers["retry-after"][0], {"1", "2"})
            finally:
                for s in tries:
                    s.close()
            self.assertEqual(login(d, source, "velum")[0], 200)

if __name__ == "__main__":
    unittest.main()
