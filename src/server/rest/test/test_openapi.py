"""The served API document passes an OpenAPI linter from npm (Redocly CLI), every GET
answer of the running daemon validates against it (openapi-response-validator), and so do
the upload answers, curl sending the kinds the document lists, with the connection layer's
refusals (cross-origin, slow body)."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import KEY, Portad  # noqa: E402
from test_operations import OPERATIONS, template_of  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.environ.get("OPENAPI_TOOLS", os.path.join(HERE, "..", "..", "..", "..", ".cache", "npm-openapi"))


class OpenApiDocument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([os.path.join(HERE, "openapi_tools.sh"), TOOLS], check=True, timeout=540)
        cls.tmp = tempfile.TemporaryDirectory()
        # A short body timeout, so that a body that never completes is answered soon.
        cls.d = Portad(env={"PORTAD_UPDATE_PACKAGE": os.path.join(cls.tmp.name, "upload.pkg"),
                            "PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:9",
                            "PORTAD_BODY_TIMEOUT_MS": "3000"}).start()
        r = cls.d.request("GET", "/api/openapi.yaml")
        assert r.status == 200
        cls.doc = os.path.join(cls.tmp.name, "openapi.yaml")
        with open(cls.doc, "wb") as f:
            f.write(r.body)

    @classmethod
    def tearDownClass(cls):
        cls.d.stop()
        cls.d.tmp.cleanup()
        cls.tmp.cleanup()

    def test_linter_accepts_the_document(self):
        redocly = os.path.join(TOOLS, "node_modules", ".bin", "redocly")
        r = subprocess.run([redocly, "lint", "--config", os.path.join(HERE, "redocly.yaml"), self.doc],
                           capture_output=True, text=True, timeout=300,
                           env=dict(os.environ, REDOCLY_TELEMETRY="off", REDOCLY_SUPPRESS_UPDATE_NOTICE="true"))
        self.assertEqual(r.returncode, 0, r.stdout[-4000:] + r.stderr[-2000:])

    def test_every_get_answer_fits_the_document(self):
        # Fill the status resources first so that their answers carry fields.
        self.d.request("PUT", "/v2/status", {"cpuBusy": True}, daemon=True)
        self.d.request("PUT", "/v2/discovers", [{"hostname": "unit-2"}], daemon=True)
        self.d.request("PUT", "/v2/calibrationPattern", {})
        answers = []
        for method, path, *_ in OPERATIONS:
            if method != "GET":
                continue
            r = self.d.request("GET", path)
            answers.append({"path": path, "template": template_of(path)[len("/v2"):],
                            "status": r.status, "body": json.loads(r.body)})
        self.assertEqual(len(answers), 37)
        self.validate(answers)

    def validate(self, answers):
        recorded = os.path.join(self.tmp.name, "answers.json")
        with open(recorded, "w") as f:
            json.dump(answers, f)
        env = dict(os.environ, NODE_PATH=os.path.join(TOOLS, "node_modules"))
        r = subprocess.run(["node", os.path.join(HERE, "validate_answers.js"), self.doc, recorded],
                           capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def upload(self, route, *form, headers=()):
        """POSTs the form with curl; answers status, Content-Type (None without) and body."""
        out = os.path.join(self.tmp.name, "answer")
        args = ["curl", "-s", "-o", out, "-w", "%{http_code} %{content_type}", "-H", "X-API-KEY: " + KEY]
        for header in headers:
            args += ["-H", header]
        for field in form:
            args += ["-F", field]
        r = subprocess.run(args + ["http://127.0.0.1:%d/v2/%s" % (self.d.port, route)],
                           capture_output=True, text=True, timeout=60)
        status, _, content_type = r.stdout.partition(" ")
        with open(out, "rb") as f:
            return int(status), content_type.split(";")[0] or None, f.read().decode("latin-1")

    def test_upload_kinds_and_answers_fit_the_document(self):
        import yaml  # python3-yaml
        with open(self.doc) as f:
            paths = yaml.safe_load(f)["paths"]
        cube = os.path.join(self.tmp.name, "grade.cube")
        with open(cube, "w") as f:
            f.write("LUT_3D_SIZE 2\n" + "".join("%d %d %d\n" % (i & 1, i >> 1 & 1, i >> 2) for i in range(8)))
        junk = os.path.join(self.tmp.name, "junk.txt")
        with open(junk, "w") as f:
            f.write("no table\n")
        answers = []
        for route, refused_kind in [("upload", "unknown upload kind"), ("uploadMultiple", "unable to get path")]:
            form = paths["/" + route]["post"]["requestBody"]["content"]["multipart/form-data"]["schema"]
            kinds = form["properties"]["kind"].get("enum", [])
            self.assertIn("lut_3d", kinds)
            # Every kind listed is one the daemon knows (the junk file then fails its check, an
            # update package is stored); one not listed is refused as unknown.
            for kind in kinds + ["lut_2d"]:
                with self.subTest(route=route, kind=kind):
                    status, content_type, body = self.upload(route, "kind=" + kind, "entry=1", "file=@" + junk)
                    self.assertEqual(refused_kind in body, kind not in kinds, body)
                    answers.append({"path": "/v2/" + route, "template": "/" + route, "method": "POST",
                                    "status": status, "contentType": content_type, "body": body})
            status, content_type, body = self.upload(route, "kind=lut_3d", "entry=2", "file=@" + cube)
            self.assertEqual((status, content_type, body), (200, None, ""))
            answers.append({"path": "/v2/" + route, "template": "/" + route, "method": "POST",
                            "status": status, "contentType": content_type, "body": body})
            # Refusals of the connection layer: a page of another origin, a body that stops.
            status, content_type, body = self.upload(route, "kind=lut_3d", "entry=2", "file=@" + cube,
                                                     headers=["Origin: http://elsewhere.example"])
            self.assertEqual(status, 403, body)
            answers.append({"path": "/v2/" + route, "template": "/" + route, "method": "POST",
                            "status": status, "contentType": content_type, "body": body})
            status, content_type, body = self.stalled_upload(route)
            self.assertEqual(status, 408, body)
            answers.append({"path": "/v2/" + route, "template": "/" + route, "method": "POST",
                            "status": status, "contentType": content_type, "body": body})
        self.validate(answers)

    def answer(self, method, path, body=None, headers=None, daemon=False):
        """One request and its answer as the validator takes it (the text of a body that is
        not JSON)."""
        r = self.d.request(method, path, body, headers=headers, daemon=daemon)
        content_type = r.header("Content-Type")
        content_type = content_type.split(";")[0] if content_type and r.body else None
        text = r.body.decode("utf-8", "replace")
        return {"path": path, "template": re.sub(r"/net/device/\d+/", "/net/device/{devIdx}/", path)[len("/v2"):],
                "method": method,
                "status": r.status, "contentType": content_type,
                "body": json.loads(text) if content_type == "application/json" else text}

    def test_error_answers_fit_the_document(self):
        # Every refusal a client can meet on the API's routes, as the daemon sends it: the
        # status writes without the daemon key, a library action that fails, a network device
        # that does not exist, a body that is not JSON or too large, and the login's refusal.
        answers = []
        for method, path, body, daemon, *_ in OPERATIONS:
            if method == "PUT" and daemon:
                answers.append(self.answer(method, path, body))
            if method == "PUT":
                answers.append(self.answer(method, path, "{not json", daemon=True))
        answers.append(self.answer("PUT", "/v2/libraryControl",
                                   {"library": "1D LUT", "action": "DeleteEntry", "entry": 99}))
        for method, path, body, *_ in OPERATIONS:
            if "/net/device/0/" in path:
                answers.append(self.answer(method, path.replace("/0/", "/5/"), body, daemon=True))
        head = ("PUT /v2/routing HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                "Content-Length: %d\r\n\r\n" % (self.d.port, 64 * 1024 * 1024)).encode()
        head, _, body = self.d.raw(head, timeout=30).partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        fields = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
        answers.append({"path": "/v2/routing", "template": "/routing", "method": "PUT",
                        "status": int(lines[0].split(" ")[1]),
                        "contentType": fields.get("content-type", "").split(";")[0] or None,
                        "body": body.decode("latin-1")})
        self.assertEqual(self.d.request("PUT", "/v2/system/config", {"authenticationEnable": True},
                                        daemon=True).status, 200)
        try:
            for method, path, body, *_ in OPERATIONS:
                if method != "POST":
                    answers.append(self.answer(method, path, body))
        finally:
            self.d.request("PUT", "/v2/system/config", {"authenticationEnable": False}, daemon=True)
        statuses = sorted({a["status"] for a in answers})
        self.assertEqual(statuses, [400, 401, 404, 413], statuses)
        self.validate(answers)

    def stalled_upload(self, route):
        """An upload whose body stops after its first bytes; answers status, Content-Type and body."""
        head = ("POST /v2/%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-API-KEY: %s\r\n"
                "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 1000\r\n\r\n--b\r\n"
                % (route, self.d.port, KEY)).encode()
        answer = self.d.raw(head, timeout=60)
        head, _, body = answer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        fields = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
        content_type = fields.get("content-type")
        return (int(lines[0].split(" ")[1]), content_type.split(";")[0] if content_type else None,
                body.decode("latin-1"))


if __name__ == "__main__":
    unittest.main()
