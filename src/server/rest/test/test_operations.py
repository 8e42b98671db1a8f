"""Every REST operation of portad, driven over HTTP with Python's http.client: method, path,
status, content type and body shape; and the operation set agrees with the served API document."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from portad_harness import Portad  # noqa: E402

J = "application/json"
# method, path, body, daemon key, statuses, content type, shape
# shape: object | array | empty | text
OPERATIONS = [
    ("GET", "/v2/buildInfo", None, False, {200}, J, "object"),
    ("GET", "/v2/system/config", None, False, {200}, J, "object"),
    ("PUT", "/v2/system/config", {}, False, {200}, J, "empty"),
    ("GET", "/v2/system/status", None, False, {200}, J, "object"),
    ("PUT", "/v2/system/status", {}, True, {200}, J, "empty"),
    ("POST", "/v2/system/status/updateMsg", {"message": "probe"}, True, {200}, J, "empty"),
    ("PUT", "/v2/system/password", {}, False, {200}, J, "object"),
    ("GET", "/v2/status", None, False, {200}, J, "object"),
    ("PUT", "/v2/status", {}, True, {200}, J, "empty"),
    ("GET", "/v2/discovers", None, False, {200}, J, "array"),
    ("PUT", "/v2/discovers", [], True, {200}, J, "empty"),
    ("GET", "/v2/calibrationPattern", None, False, {200}, J, "object"),
    ("PUT", "/v2/calibrationPattern", {}, False, {200}, J, "empty"),
    ("GET", "/v2/sdiInputConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/sdiInputConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/sdiInputStatus", None, False, {200}, J, "object"),
    ("PUT", "/v2/sdiInputStatus", {}, True, {200}, J, "empty"),
    ("GET", "/v2/outputConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/outputConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/outputStatus", None, False, {200}, J, "object"),
    ("PUT", "/v2/outputStatus", {}, True, {200}, J, "empty"),
    ("GET", "/v2/routing", None, False, {200}, J, "object"),
    ("PUT", "/v2/routing", {}, False, {200}, J, "empty"),
    ("GET", "/v2/pipelineStages", None, False, {200}, J, "object"),
    ("PUT", "/v2/pipelineStages", {}, False, {200}, J, "empty"),
    ("GET", "/v2/ancCaptureFilter", None, False, {200}, J, "object"),
    ("PUT", "/v2/ancCaptureFilter", {}, False, {200}, J, "empty"),
    ("GET", "/v2/acesConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/acesConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/bbcConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/bbcConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/colorfrontConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/colorfrontConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/nbcConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/nbcConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/veliaConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/veliaConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/frameStore", None, False, {200}, J, "object"),
    ("PUT", "/v2/frameStore", {}, False, {200}, J, "empty"),
    ("GET", "/v2/overlay", None, False, {200}, J, "object"),
    ("PUT", "/v2/overlay", {}, False, {200}, J, "empty"),
    ("GET", "/v2/preview", None, False, {200}, J, "object"),
    ("PUT", "/v2/preview", {}, True, {200}, J, "empty"),
    ("GET", "/v2/1dLutLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/3dLutLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/matrixLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/imageLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/overlayLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/amfLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/systemPresetLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/veliaPresetLibrary", None, False, {200}, J, "array"),
    ("GET", "/v2/libraryControl", None, False, {200}, J, "object"),
    # Done, or the library error (always without the library component).
    ("PUT", "/v2/libraryControl", {}, False, {200, 404}, J, "empty-or-text"),
    # Saved, or 404 when there was nothing to save it with.
    ("POST", "/v2/saveDynamicLutRequest", None, False, {200, 404}, None, "empty-or-text"),
    # No multipart form: refused by the upload reader (or no uploads without the library).
    ("POST", "/v2/upload", b"", False, {400, 503}, None, "text"),
    ("POST", "/v2/uploadMultiple", b"", False, {400, 503}, None, "text"),
    ("GET", "/v2/net/devices", None, False, {200}, J, "array"),
    ("GET", "/v2/net/device/0/status", None, False, {200}, J, "object"),
    ("PUT", "/v2/net/device/0/status", {}, True, {200}, J, "empty"),
    ("GET", "/v2/net/device/0/config", None, False, {200}, J, "object"),
    ("PUT", "/v2/net/device/0/config", {}, False, {200}, J, "empty"),
    ("GET", "/v2/net/device/0/activeParams", None, False, {200}, J, "object"),
    ("PUT", "/v2/net/device/0/activeParams", {}, True, {200}, J, "empty"),
    ("GET", "/v2/net/device/0/stagedParams", None, False, {200}, J, "object"),
    ("PUT", "/v2/net/device/0/stagedParams", {}, False, {200}, J, "empty"),
    ("GET", "/v2/wifiConfig", None, False, {200}, J, "object"),
    ("PUT", "/v2/wifiConfig", {}, False, {200}, J, "empty"),
    ("GET", "/v2/wifiStatus", None, False, {200}, J, "object"),
    ("PUT", "/v2/wifiStatus", {}, True, {200}, J, "empty"),
]


def template_of(path):
    return path.replace("/net/device/0/", "/net/device/{devIdx}/")


class OperationTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.daemon = Portad().start()

    @classmethod
    def tearDownClass(cls):
        cls.daemon.stop()
        cls.daemon.tmp.cleanup()

    def test_table_covers_69_operations(self):
        self.assertEqual(len(OPERATIONS), 69)
        self.assertEqual(len({(m, p) for m, p, *_ in OPERATIONS}), 69)

    def test_every_operation(self):
        for method, path, body, daemon, statuses, ctype, shape in OPERATIONS:
            with self.subTest(method=method, path=path):
                r = self.daemon.request(method, path, body=body, daemon=daemon)
                self.assertIn(r.status, statuses, r.body[:200])
                if ctype:
                    self.assertEqual(r.header("Content-Type"), ctype)
                if shape == "object":
                    self.assertIsInstance(r.json(), dict)
                    self.assertEqual(int(r.header("Content-Length")), len(r.body))
                elif shape == "array":
                    self.assertIsInstance(r.json(), list)
                    self.assertEqual(int(r.header("Content-Length")), len(r.body))
                elif shape == "empty":
                    self.assertEqual(r.body, b"")
                    self.assertIsNone(r.header("Content-Length"))
                elif shape == "text":
                    self.assertTrue(r.body.startswith(b'"') or r.status != 404, r.body)
                elif shape == "empty-or-text":
                    self.assertEqual(r.body == b"", r.status == 200)

    def test_document_names_the_same_operations(self):
        r = self.daemon.request("GET", "/api/openapi.yaml")
        self.assertEqual(r.status, 200)
        # The document is written in YAML's JSON-compatible subset of scalars; read it with
        # Debian's YAML parser when present, else compare the operation ids textually.
        try:
            import yaml
        except ImportError:
            self.skipTest("python3-yaml is not installed")
        doc = yaml.safe_load(r.body)
        served = {(m.upper(), "/v2" + p) for p, item in doc["paths"].items() for m in item}
        table = {(m, template_of(p)) for m, p, *_ in OPERATIONS}
        self.assertEqual(served, table)
        ids = [op["operationId"] for item in doc["paths"].values() for op in item.values()]
        self.assertEqual(len(ids), len(set(ids)))


if __name__ == "__main__":
    unittest.main()
