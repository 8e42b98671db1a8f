"""What keeps pages of other origins from acting on the appliance through the operator's
browser: state-changing requests whose Origin or Referer names another origin are refused, and
the web UI's pages carry a content policy that runs only the appliance's own script files."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import Portad  # noqa: E402


class SameOrigin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Portad().start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()

    def name(self):
        return self.d.request("GET", "/v2/system/config").json()["systemOrganizationName"]

    def test_writes_from_other_origins_are_refused_and_change_nothing(self):
        own = "http://127.0.0.1:%d" % self.d.port
        other = "http://127.0.0.1:%d" % (self.d.port + 1)
        cases = [
            # headers, allowed
            ({}, True),                                           # daemons, command-line clients
            ({"Origin": own}, True),
            ({"Origin": own.replace("http", "HTTP")}, True),
            ({"Referer": own + "/index.html#/system"}, True),
            ({"Origin": own, "Referer": other + "/"}, True),      # Origin decides when present
            ({"Origin": other}, False),
            ({"Origin": "http://localhost:%d" % self.d.port}, False),
            ({"Origin": "http://127.0.0.1"}, False),              # port 80
            ({"Origin": "https://127.0.0.1:%d" % self.d.port}, False),
            ({"Origin": "http://127.0.0.1.attacker.example:%d" % self.d.port}, False),
            ({"Origin": "null"}, False),                          # sandboxed frames, data: pages
            ({"Origin": ""}, False),
            ({"Origin": other, "Referer": own + "/"}, False),
            ({"Referer": other + "/attack.html"}, False),
            ({"Referer": "file:///tmp/attack.html"}, False),
        ]
        for i, (headers, allowed) in enumerate(cases):
            for method, path, body in [("PUT", "/v2/system/config", {"systemOrganizationName": "n%d" % i}),
                                       ("POST", "/v2/upload", b"")]:
                with self.subTest(headers=headers, method=method):
                    before = self.name()
                    r = self.d.request(method, path, body, headers=headers)
                    if allowed:
                        self.assertNotEqual(r.status, 403, r.body)
                    else:
                        self.assertEqual(r.status, 403, r.body)
                        self.assertEqual(self.name(), before)
            if allowed:
                self.assertEqual(self.name(), "n%d" % i, headers)

    def test_reading_from_another_origin_is_left_to_the_browser(self):
        # A read changes nothing; the browser keeps its answer from the other page (no CORS).
        r = self.d.request("GET", "/v2/system/config", headers={"Origin": "http://attacker.example"})
        self.assertEqual(r.status, 200)
        self.assertIsNone(r.header("Access-Control-Allow-Origin"))


class HostNames(unittest.TestCase):
    """A page on a name that the attacker points at the appliance (DNS rebinding) is its own
    origin; the server answers only names that are the appliance's."""

    def test_only_the_appliances_own_names_are_answered(self):
        import socket
        machine = socket.gethostname().split(".")[0]
        with tempfile.TemporaryDirectory() as tmp:
            resolv = os.path.join(tmp, "resolv.conf")
            with open(resolv, "w") as f:
                f.write("# from DHCP\nnameserver 192.0.2.1\ndomain studio.lan\n"
                        "search studio.lan Corp.Example. # office\n")
            with Portad(env={"PORTAD_RESOLV_CONF": resolv}) as d:
                self.check_names(d, machine, resolv)

    def check_names(self, d, machine, resolv):
        port = d.port
        r = d.request("PUT", "/v2/system/config", {"hostName": "Tintora-0042"})
        self.assertEqual(r.status, 200)
        cases = [
            ("127.0.0.1:%d" % port, True), ("127.0.0.1", True), ("[::1]:%d" % port, True),
            ("192.168.1.20:8080", True), ("[fe80::1]", True),
            ("localhost:%d" % port, True), ("LocalHost", True),
            ("tintora-0042", True), ("Tintora-0042.local:%d" % port, True),
            ("tintora-0042.local.", True), ("tintora-0042.studio.lan:%d" % port, True),
            ("TINTORA-0042.corp.example", True), (machine, True),
            (machine + ".local", True), (machine + ".studio.lan", True),
            ("evil.test:%d" % port, False), ("evil.test", False), ("localhost.evil.test", False),
            ("127.0.0.1.evil.test", False), ("x-tintora-0042.local", False),
            ("tintora-00420.local", False), ("tintora", False), ("tintora-0042:x", False),
            # The unit's own name under somebody else's domain: a rebinding page's name.
            ("tintora-0042.evil.test:%d" % port, False), (machine + ".evil.test", False),
            ("tintora-0042.lan", False), ("tintora-0042.x.studio.lan", False),
            ("tintora-0042.studio.lan.evil.test", False), ("tintora-0042.example", False),
            ("", False), ("user@127.0.0.1", False), ("127.0.0.1:%d/x" % port, False),
        ]
        for host, allowed in cases:
            with self.subTest(host=host):
                r = d.request("GET", "/v2/system/config", headers={"Host": host}, daemon=True)
                self.assertEqual(r.status, 200 if allowed else 421, r.body)
                if not allowed:
                    self.assert_refused_before_any_handler(d, host)
        # The resolver file is read at each check: a domain the network no longer gives the
        # unit is somebody else's.
        with open(resolv, "w") as f:
            f.write("search corp.example\n")
        r = d.request("GET", "/v2/status", headers={"Host": "tintora-0042.studio.lan"})
        self.assertEqual(r.status, 421)
        self.assertEqual(d.request("GET", "/v2/status", headers={"Host": "tintora-0042.corp.example"}).status, 200)
        # A client that names no host (HTTP/1.0) is answered.
        self.assertTrue(d.raw(b"GET /v2/status HTTP/1.0\r\n\r\n").startswith(b"HTTP/1.0 200"))

    def assert_refused_before_any_handler(self, d, host):
        # Refused before any handler: no upload, no change, whatever Origin says.
        origin = "http://" + host
        before = d.request("GET", "/v2/system/config").json()["systemOrganizationName"]
        r = d.request("PUT", "/v2/system/config", {"systemOrganizationName": "rebound"},
                      headers={"Host": host, "Origin": origin})
        self.assertEqual(r.status, 421)
        r = d.request("POST", "/v2/upload", b"", headers={"Host": host, "Origin": origin})
        self.assertEqual(r.status, 421)
        self.assertEqual(
            d.request("GET", "/v2/system/config").json()["systemOrganizationName"], before)

    def test_curl_through_a_rebound_name_is_refused(self):
        # As a browser on a page of the attacker's domain would send it: curl resolving the
        # domain to the appliance, with that name as Host and Origin.
        import shutil
        import socket
        if not shutil.which("curl"):
            self.skipTest("no curl")
        machine = socket.gethostname().split(".")[0]
        with Portad(env={"PORTAD_RESOLV_CONF": os.devnull}) as d:
            for name, allowed in [("tintora.evil.test", False), (machine + ".evil.test", False),
                                  (machine + ".local", True)]:
                with self.subTest(name=name):
                    url = "http://%s:%d" % (name, d.port)
                    out = subprocess.run(
                        ["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20",
                         "--resolve", "%s:%d:127.0.0.1" % (name, d.port), "-X", "PUT",
                         "-H", "Origin: " + url, "-H", "Content-Type: application/json",
                         "--data", '{"systemOrganizationName": "rebound"}',
                         url + "/v2/system/config"],
                        capture_output=True, text=True, timeout=30)
                    self.assertEqual(out.stdout, "200" if allowed else "421")


class WebPagePolicy(unittest.TestCase):
    def test_web_ui_pages_allow_only_their_own_script_files(self):
        with Portad() as d:
            for path in ["/index.html", "/api/index.html", "/js/app.js", "/css/app.css"]:
                with self.subTest(path=path):
                    r = d.request("GET", path)
                    self.assertEqual(r.status, 200)
                    self.assertEqual(r.header("X-Content-Type-Options"), "nosniff")
                    policy = r.header("Content-Security-Policy") or ""
                    directives = {p.split()[0]: p.split()[1:] for p in policy.split(";") if p.strip()}
                    self.assertEqual(directives.get("script-src"), ["'self'"], policy)
                    self.assertEqual(directives.get("object-src"), ["'none'"], policy)
                    if path.endswith(".html"):
                        # Every script of the page is a file the policy lets run.
                        scripts = re.findall(rb"<script\b([^>]*)>(.*?)</script>", r.body, re.S)
                        self.assertTrue(scripts)
                        for attributes, text in scripts:
                            self.assertIn(b"src=", attributes)
                            self.assertEqual(text.strip(), b"")
                        self.assertNotRegex(r.body, rb"\son[a-z]+=")


if __name__ == "__main__":
    unittest.main()
