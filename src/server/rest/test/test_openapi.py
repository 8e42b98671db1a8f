"""The served API document passes an OpenAPI linter from npm (Redocly CLI), and every GET
answer of the running daemon validates against it (openapi-response-validator)."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import Portad  # noqa: E402
from test_operations import OPERATIONS, template_of  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.environ.get("OPENAPI_TOOLS", os.path.join(HERE, "..", "..", "..", "..", ".cache", "npm-openapi"))


class OpenApiDocument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([os.path.join(HERE, "openapi_tools.sh"), TOOLS], check=True, timeout=540)
        cls.tmp = tempfile.TemporaryDirectory()
        cls.d = Portad().start()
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
        recorded = os.path.join(self.tmp.name, "answers.json")
        with open(recorded, "w") as f:
            json.dump(answers, f)
        env = dict(os.environ, NODE_PATH=os.path.join(TOOLS, "node_modules"))
        r = subprocess.run(["node", os.path.join(HERE, "validate_answers.js"), self.doc, recorded],
                           capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
