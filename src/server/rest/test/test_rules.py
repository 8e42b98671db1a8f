"""What portad does beyond the plain operations: merging PUTs, the daemon-key rule, routing by
method and path, bad bodies, the network-device index, the password change, the stamped
calibration pattern, the status messages added in one step and the exact wire form of
answers."""
import json
import os
import re
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import BENT_KEYS, KEY, Portad  # noqa: E402

REFUSAL = b'"Not available for public modification\n"'
STATUS_WRITES = [
    ("/v2/sdiInputStatus", {}), ("/v2/outputStatus", {}), ("/v2/net/device/0/status", {}),
    ("/v2/net/device/0/activeParams", {}), ("/v2/wifiStatus", {}), ("/v2/system/status", {}),
    ("/v2/discovers", []), ("/v2/status", {}), ("/v2/preview", {}),
]


class Rules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Portad().start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()

    def test_partial_put_merges(self):
        before = self.d.request("GET", "/v2/routing").json()
        self.assertIn("previewTap", before)
        r = self.d.request("PUT", "/v2/routing", {"pipelineBypassUser": not before["pipelineBypassUser"]})
        self.assertEqual(r.status, 200)
        after = self.d.request("GET", "/v2/routing").json()
        expected = dict(before, pipelineBypassUser=not before["pipelineBypassUser"])
        self.assertEqual(after, expected)
        # A daemon's status write that sets one field leaves the others.
        status = self.d.request("GET", "/v2/status").json()
        self.assertEqual(self.d.request("PUT", "/v2/status", {"cpuBusy": True}, daemon=True).status, 200)
        now = self.d.request("GET", "/v2/status").json()
        self.assertTrue(now["cpuBusy"])
        self.assertEqual(now["systemOsName"], status["systemOsName"])

    def test_status_writes_need_the_daemon_key(self):
        wrong = [{}, {"X-API-KEY": KEY.lower()}, {"X-API-KEY": KEY[:-1]},
                 {"X-API-KEY": ""}]
        for path, body in STATUS_WRITES:
            for headers in wrong:
                with self.subTest(path=path, headers=headers):
                    r = self.d.request("PUT", path, body, headers=headers)
                    self.assertEqual((r.status, r.reason), (404, "NOT FOUND"))
                    self.assertEqual(r.body, REFUSAL)
                    self.assertEqual(len(r.body), 40)
                    self.assertEqual(r.header("Content-Type"), "text/plain")
                    self.assertIsNone(r.header("Content-Length"))
            with self.subTest(path=path, headers="lower-case name"):
                r = self.d.request("PUT", path, body, headers={"x-api-key": KEY})
                self.assertEqual(r.status, 200)

    def test_daemon_key_matches_the_raw_header_value_exactly(self):
        status, answer = self.d.raw_keyed("PUT", "/v2/status", KEY.encode(), b'{"cpuBusy": true}')
        self.assertEqual(status, 200, answer)
        for key in BENT_KEYS:
            with self.subTest(key=key):
                status, answer = self.d.raw_keyed("PUT", "/v2/status", key, b'{"cpuBusy": false}')
                self.assertEqual(status, 404, answer)
                self.assertTrue(answer.endswith(b"\r\n\r\n" + REFUSAL), answer)
        self.assertEqual(self.d.request("GET", "/v2/status").json()["cpuBusy"], True)

    def test_a_blank_before_the_colon_is_a_bad_request(self):
        for path, body in STATUS_WRITES:
            for line in [b"X-API-KEY : ", b"X-API-KEY\t: ", b"X-API-KEY  :"]:
                with self.subTest(path=path, line=line):
                    body_bytes = json.dumps(body).encode()
                    answer = self.d.raw(b"PUT %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s%s\r\n"
                                        b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n%s"
                                        % (path.encode(), line, KEY.encode(), len(body_bytes), body_bytes))
                    self.assertTrue(answer.startswith(b"HTTP/1.0 400"), answer[:60])

    def test_status_messages_are_added_in_one_step(self):
        path = "/v2/system/status/updateMsg"

        def shown():
            return self.d.request("GET", "/v2/system/status").json().get("updateMsg", [])

        def texts():
            return [re.sub(r" \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\)$", "", m) for m in shown()]

        self.assertEqual(self.d.request("PUT", "/v2/system/status", {"updateMsg": []}, daemon=True).status, 200)
        r = self.d.request("POST", path, {"message": "intruder"})
        self.assertEqual((r.status, r.body), (404, REFUSAL))
        for body in ({}, {"message": ""}, {"replaces": "k: "}):
            with self.subTest(body=body):
                r = self.d.request("POST", path, body, daemon=True)
                self.assertEqual((r.status, r.body), (404, b'"A status message needs a text\n"'))
        self.assertEqual(shown(), [])
        # Newest first, each with the time it was added; one of a kind replaces the newest only
        # when that is of its kind.
        for body in ({"message": "a"}, {"message": "k: 1", "replaces": "k: "}, {"message": "b"},
                     {"message": "k: 2", "replaces": "k: "}, {"message": "k: 3", "replaces": "k: "}):
            self.assertEqual(self.d.request("POST", path, body, daemon=True).status, 200, body)
        self.assertEqual(texts(), ["k: 3", "b", "k: 1", "a"])
        self.assertTrue(all(re.search(r" \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\)$", m) for m in shown()))
        # Two writers at once, each in order: nothing lost.
        self.d.request("PUT", "/v2/system/status", {"updateMsg": []}, daemon=True)

        def writer(name):
            for i in range(20):
                self.assertEqual(self.d.request("POST", path, {"message": "%s%d" % (name, i)}, daemon=True).status, 200)
        threads = [threading.Thread(target=writer, args=(name,)) for name in "xy"]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        kept = list(reversed(texts()))
        for name in "xy":
            self.assertEqual([m for m in kept if m.startswith(name)], ["%s%d" % (name, i) for i in range(20)])
        # The oldest are dropped beyond fifty.
        for i in range(20):
            self.d.request("POST", path, {"message": "z%d" % i}, daemon=True)
        self.assertEqual(len(shown()), 50)
        self.assertEqual(texts()[0], "z19")

    def test_refused_write_stores_nothing(self):
        self.d.request("PUT", "/v2/preview", {"imageType": "kept"}, daemon=True)
        self.d.request("PUT", "/v2/preview", {"imageType": "intruder"})
        self.assertEqual(self.d.request("GET", "/v2/preview").json().get("imageType"), "kept")

    def test_preview_put_replaces_whole(self):
        self.d.request("PUT", "/v2/preview", {"imageType": "jpg", "userData1": "a"}, daemon=True)
        self.d.request("PUT", "/v2/preview", {"imageType": "png"}, daemon=True)
        preview = self.d.request("GET", "/v2/preview").json()
        self.assertEqual(preview.get("imageType"), "png")
        self.assertNotIn("userData1", preview)

    def test_routing_of_method_and_path(self):
        cases = [
            ("GET", "/v2/Routing", 200), ("GET", "/v2/OutputCONFIG", 200),
            ("GET", "/v2/1dlutlibrary", 200), ("GET", "/v2/3dlutlibrary", 200),
            ("GET", "/v2/status?x=1", 200), ("GET", "/v2/%73tatus", 200),
            ("GET", "/v2/status/", 404), ("GET", "/V2/status", 404),
            ("GET", "/v2/net/device/0/status/", 200), ("GET", "/v2/net/device/0/status//", 404),
            ("GET", "/v2/net/device//status", 404), ("GET", "/v2/net/device/0/1/status", 404),
            ("GET", "/v2/net/devices/0/status", 404), ("GET", "/v2/system/password", 404),
            ("GET", "/v2/saveDynamicLutRequest", 404), ("GET", "/v2/upload", 404),
            ("POST", "/v2/status", 404), ("PUT", "/v2/net/devices", 404), ("PUT", "/v2/buildInfo", 404),
            ("HEAD", "/v2/status", 404), ("DELETE", "/v2/routing", 404), ("OPTIONS", "/v2/status", 404),
        ]
        for method, path, status in cases:
            with self.subTest(method=method, path=path):
                body = b"{}" if method in ("PUT", "POST") else None
                self.assertEqual(self.d.request(method, path, body).status, status)

    def test_unmatched_api_request_wire_form(self):
        answer = self.d.raw(b"GET /v2/nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertEqual(answer, b"HTTP/1.0 404 NOT FOUND\r\n\r\n")

    def test_bodies_that_are_not_json(self):
        before = self.d.request("GET", "/v2/routing").json()
        for body in [b"", b"{", b"42", b'"text"', b"null"]:
            with self.subTest(body=body):
                r = self.d.request("PUT", "/v2/routing", body)
                self.assertEqual((r.status, r.reason), (400, "BAD REQUEST"))
        self.assertEqual(self.d.request("GET", "/v2/routing").json(), before)
        # An array where an object belongs is a body with no field set.
        self.assertEqual(self.d.request("PUT", "/v2/routing", []).status, 200)
        self.assertEqual(self.d.request("GET", "/v2/routing").json(), before)

    def test_discovers_list_body(self):
        put = lambda body: self.d.request("PUT", "/v2/discovers", body, daemon=True).status
        self.assertEqual(put([1, {}]), 200)
        self.assertEqual(len(self.d.request("GET", "/v2/discovers").json()), 2)
        self.assertEqual(put({}), 200)
        self.assertEqual(self.d.request("GET", "/v2/discovers").json(), [])

    def test_network_device_index(self):
        count = len(self.d.request("GET", "/v2/net/devices").json())
        self.assertGreater(count, 0)
        for index in [str(count), "-1", "abc", "99999999999"]:
            for leaf in ["status", "config", "activeParams", "stagedParams"]:
                path = "/v2/net/device/%s/%s" % (index, leaf)
                with self.subTest(path=path):
                    r = self.d.request("GET", path)
                    self.assertEqual(r.status, 404)
                    self.assertEqual(r.body, b'"No network device with that index\n"')
                    r = self.d.request("PUT", path, {}, daemon=True)
                    self.assertEqual(r.status, 404)
        staged = self.d.request("GET", "/v2/net/device/0/stagedParams").json()
        r = self.d.request("PUT", "/v2/net/device/%d/stagedParams" % count, {"address": "10.9.8.7"})
        self.assertEqual(self.d.request("GET", "/v2/net/device/0/stagedParams").json(), staged)
        self.d.request("PUT", "/v2/net/device/0/stagedParams", {"address": "10.9.8.7"})
        self.assertEqual(self.d.request("GET", "/v2/net/device/0/stagedParams").json()["address"],
                         "10.9.8.7")

    def test_password_change_answers(self):
        put = lambda body: self.d.request("PUT", "/v2/system/password", body)
        r = put({"newPassword": "x"})
        self.assertEqual(r.status, 200)
        self.assertEqual(r.json(), {"successful": False,
                                    "message": "Missing param, either current or new password missing."})
        r = put({"currentPassword": "wrong", "newPassword": "x"})
        self.assertEqual(r.json()["message"], "Incorrect password, please try again.")
        self.assertFalse(r.json()["successful"])

    def test_failed_library_action(self):
        r = self.d.request("PUT", "/v2/libraryControl",
                           {"library": "3D LUT", "entry": 99, "action": "DeleteEntry"})
        self.assertEqual((r.status, r.reason), (404, "NOT FOUND"))
        self.assertEqual(r.body, b'"Problems encountered with the library control call\n"')
        self.assertEqual(len(r.body), 53)
        control = self.d.request("GET", "/v2/libraryControl").json()
        self.assertTrue(control["errorMsg"])

    def test_calibration_pattern_is_stamped_by_the_server(self):
        self.d.request("PUT", "/v2/calibrationPattern", {"stamp": "client"})
        stamp = self.d.request("GET", "/v2/calibrationPattern").json()["stamp"]
        self.assertRegex(stamp, r"^\d{4}-\d\d-\d\dT\d\d\.\d\d\.\d\d\.\d{3}$")

    def test_status_carries_the_moment(self):
        self.d.request("PUT", "/v2/status", {"systemDate": "old", "systemTime": "old"}, daemon=True)
        status = self.d.request("GET", "/v2/status").json()
        self.assertRegex(status["systemTime"], r"^\d\d:\d\d:\d\d$")
        self.assertNotEqual(status["systemDate"], "old")
        self.assertTrue(re.match(r"^(\d+days \d+hrs |\d+hrs )?\d+m \d+s$", status["systemUptime"]))

    def test_answer_wire_forms(self):
        answer = self.d.raw(b"GET /v2/routing HTTP/1.1\r\n\r\n")
        head, _, body = answer.partition(b"\r\n\r\n")
        self.assertEqual(head.split(b"\r\n"), [
            b"HTTP/1.0 200 OK", b"Content-Length: %d" % len(body), b"Content-Type: application/json"])
        self.assertEqual(body, json.dumps(json.loads(body), indent=4).encode() + b"\n")
        answer = self.d.raw(b"PUT /v2/routing HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")
        self.assertEqual(answer, b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n")

    def test_body_arriving_in_pieces(self):
        import socket
        import time
        body = json.dumps({"pipelineBypassButton": True, "pad": "x" * 900}).encode()
        with socket.create_connection(("127.0.0.1", self.d.port), timeout=5) as s:
            s.sendall(b"PUT /v2/routing HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body))
            for i in range(0, len(body), 300):
                time.sleep(0.05)
                s.sendall(body[i:i + 300])
            answer = s.recv(4096)
        self.assertTrue(answer.startswith(b"HTTP/1.0 200 OK"), answer)
        self.assertTrue(self.d.request("GET", "/v2/routing").json()["pipelineBypassButton"])


class Files(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Portad()
        os.makedirs(os.path.join(cls.d.dir("library"), "3d", "01"))
        with open(os.path.join(cls.d.dir("library"), "3d", "01", "info"), "w") as f:
            f.write("entry info")
        with open(os.path.join(cls.d.state, "secret"), "w") as f:
            f.write("outside")
        os.symlink(os.path.join(cls.d.state, "secret"), os.path.join(cls.d.dir("library"), "link"))
        cls.d.start()

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()

    def test_files_and_redirects(self):
        r = self.d.request("GET", "/library/3d/01/info")
        self.assertEqual((r.status, r.body), (200, b"entry info"))
        for path, target in [("/", "/index.html"), ("//", "/index.html"), ("/api", "/api/index.html"),
                             ("/api/", "/api/index.html"),
                             ("/tintora_upnp_ssdp_1.xml", "/files/tintora_upnp_ssdp_1.xml")]:
            with self.subTest(path=path):
                r = self.d.request("GET", path)
                self.assertEqual((r.status, r.header("Location")), (302, target))
        for path in ["/index.html", "/robots.txt", "/api/index.html", "/api/openapi.yaml",
                     "/api/swagger-ui-bundle.js", "/api/swagger-ui.css"]:
            with self.subTest(path=path):
                self.assertEqual(self.d.request("GET", path).status, 200)

    def test_no_listing_and_no_escape(self):
        for path in ["/library/", "/library/3d", "/library/3d/", "/library/3d/01", "/api/",
                     "/library/../secret", "/library/%2e%2e/secret", "/library/3d/..%2f..%2fsecret",
                     "/library/3d/01/%2E%2E/%2E%2E/%2E%2E/secret", "/library/link", "/nothing",
                     "/library/3d/01/info%00", "/library//etc/passwd", "/library/.%2e/secret"]:
            with self.subTest(path=path):
                r = self.d.request("GET", path)
                self.assertIn(r.status, (302, 404), path)
                self.assertNotIn(b"outside", r.body)
                self.assertNotIn(b"<li>", r.body)
        raw = self.d.raw(b"GET /library/../secret HTTP/1.0\r\n\r\n")
        self.assertNotIn(b"outside", raw)


if __name__ == "__main__":
    unittest.main()
