"""The library through a running portad: uploads sent by curl -F, the library lists and the
library-control actions over REST, a preset archive read back with tarfile."""
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tarfile
import struct
import threading
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "rest", "test"))
from portad_harness import KEY, Portad, wait_until  # noqa: E402


def cube(edge):
    lines = ["TITLE \"e2e\"", "LUT_3D_SIZE %d" % edge]
    n = edge - 1
    for b in range(edge):
        for g in range(edge):
            for r in range(edge):
                lines.append("%.6f %.6f %.6f" % ((r / n) ** 0.8, (g / n) ** 2, (b / n) ** 0.5))
    return "\n".join(lines) + "\n"


def png(width, height, trailer=b""):
    """An RGBA PNG of one colour, then `trailer` after its end (a polyglot when it is HTML)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x20\x40\x60\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"") + trailer)


SCRIPT = b"<script>fetch('/v2/system/config',{method:'PUT',body:'{\"ssdpEnable\":false}'})</script>"
SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/>'
       + SCRIPT.replace(b"<script>", b"<script><![CDATA[").replace(b"</script>", b"]]></script>") + b"</svg>")
ACTIVE_TYPES = ("text/html", "image/svg+xml", "application/xhtml+xml", "text/xml", "application/xml",
                "text/javascript", "application/javascript")


JUNK_LUT_BYTES = 40 << 20  # the body of a junk table upload, beyond its head
JUNK_LUT_BOUND_KB = (JUNK_LUT_BYTES * 3 // 2) >> 10  # see the tests below


def high_water_kb(pid):
    """The memory high-water mark of a process (VmHWM, kB)."""
    with open("/proc/%d/status" % pid) as f:
        for entry in f:
            if entry.startswith("VmHWM:"):
                return int(entry.split()[1])
    return 0


def junk_lut_upload(portad, folder, head, line):
    """Uploads `head` and JUNK_LUT_BYTES of `line` to library entry 9 as a 3D LUT with curl -F;
    answers the status, curl's output and how much portad's high-water mark rose (kB)."""
    path = os.path.join(folder, "junk.cube")
    with open(path, "wb") as f:
        f.write(head)
        block = line * (1 << 16)
        for _ in range(JUNK_LUT_BYTES // len(block)):
            f.write(block)
    before = high_water_kb(portad.proc.pid)
    out = subprocess.run(["curl", "-s", "-o", "/dev/stderr", "-w", "%{http_code}", "-H", "X-API-KEY: " + KEY,
                          "-F", "kind=lut_3d", "-F", "entry=9", "-F", "file=@" + path,
                          "http://127.0.0.1:%d/v2/upload" % portad.port], capture_output=True, timeout=60)
    return int(out.stdout or 0), out.stderr, high_water_kb(portad.proc.pid) - before


def tar_member(name, data=None, link=None):
    """The ustar blocks of one member: a file (data), a folder (name ending in "/") or a
    symbolic link (link)."""
    info = tarfile.TarInfo(name)
    if link is not None:
        info.type, info.linkname = tarfile.SYMTYPE, link
    elif data is None:
        info.type, info.mode = tarfile.DIRTYPE, 0o755
    else:
        info.size = len(data)
    return (info.tobuf(tarfile.USTAR_FORMAT, "utf-8", "surrogateescape") + (data or b"")
            + b"\0" * (-len(data or b"") % 512))


def tar_bytes(members, end=b"\0" * 10240):
    """An archive of (name, data[, link]) members, ended as Python's tarfile ends one."""
    return b"".join(tar_member(*m) for m in members) + end


PRESET_MEMBERS = [("./", None), ("./config.json", b'{"v2": {"pipelineStages": {}}}'),
                  ("./orvuPresetChecksum", b"ORVU-PRESET-V0001"), ("./pipelineMode", b"LUT")]


def old_3dl_preset(config, with_table=True):
    """A preset as the previous version stored it in LUT mode: its 3D stage uses a .3dl whose
    codes stay below 128, which that version read as 8-bit codes (edge 33, so its hardware
    table holds the file's values as they were, scaled from 255 to 65535, red fastest)."""
    lines = ["# graded before the readers changed"]
    for r in range(33):
        for g in range(33):
            for b in range(33):
                lines.append("%d %d %d" % (3 * r, 3 * g, 3 * b))
    table = bytearray()
    for b in range(33):
        for g in range(33):
            for r in range(33):
                table += struct.pack("<3H", *(round(3 * c * 65535 / 255) for c in (r, g, b)))
    config = json.loads(config)
    config["v2"]["pipelineStages"]["lut3d_1"] = {"libraryEntry": 5, "enabled": True}
    members = [("./", None), ("./config.json", json.dumps(config).encode()),
               ("./orvuPresetChecksum", b"ORVU-PRESET-V0001"), ("./pipelineMode", b"LUT"),
               ("./stage4/", None), ("./stage4/Old.3dl", ("\n".join(lines) + "\n").encode()),
               ("./stage4/info", b"3DL\n3D Lut size 33\n3DLUT Bit Depth 8\n3DLUT Size 33\n"),
               ("./stage4/username", b"Old")]
    if with_table:
        members.insert(5, ("./stage4/binary", bytes(table)))
    # That version's writer ended its archives with two zero blocks and no record padding.
    return tar_bytes(members, end=b"\0" * 1024), bytes(table)


class LibraryThroughPortad(unittest.TestCase):
    def setUp(self):
        self.portad = Portad()
        state = self.portad.state
        work = os.path.join(state, "work")
        os.makedirs(work, exist_ok=True)
        self.portad.extra_env = {
            "TMPDIR": work,
            "PORTAD_WORK_DIR": work,
            "PORTAD_UPDATE_PACKAGE": os.path.join(state, "upload.pkg"),
            "PORTAD_LUMOD_WEBSOCKET_URL": "ws://127.0.0.1:9",
            "PORTAD_DYNLUT_KEY": "tn_dynlut_e2e_%d" % os.getpid(),
        }
        self.portad.start()
        self.files = os.path.join(state, "files")
        os.makedirs(self.files, exist_ok=True)

    def tearDown(self):
        self.portad.stop()
        if self.portad.tmp is not None:
            self.portad.tmp.cleanup()

    def curl(self, *form):
        args = ["curl", "-s", "-o", "/dev/stderr", "-w", "%{http_code}", "-H", "X-API-KEY: " + KEY]
        for field in form:
            args += ["-F", field]
        args.append("http://127.0.0.1:%d/v2/upload" % self.portad.port)
        out = subprocess.run(args, capture_output=True, timeout=60)
        return int(out.stdout or 0), out.stderr

    def write(self, name, data):
        path = os.path.join(self.files, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assertServedInert(self, path, content_type, download=True):
        r = self.portad.request("GET", path)
        self.assertEqual(r.status, 200, path)
        self.assertEqual(r.header("Content-Type"), content_type, path)
        self.assertEqual(r.header("X-Content-Type-Options"), "nosniff", path)
        self.assertIn("sandbox", r.header("Content-Security-Policy") or "", path)
        self.assertEqual(r.header("Content-Disposition"), "attachment" if download else None, path)
        return r

    def get(self, path):
        r = self.portad.request("GET", path, daemon=True)
        self.assertEqual(r.status, 200, r.body)
        return r.json()

    def control(self, **fields):
        return self.portad.request("PUT", "/v2/libraryControl", fields, daemon=True)

    def test_cube_upload_lists_and_hostile_upload_keeps_it(self):
        path = os.path.join(self.files, "Sunset.cube")
        with open(path, "w") as f:
            f.write(cube(9))
        status, _ = self.curl("kind=lut_3d", "entry=5", "file=@" + path)
        self.assertEqual(status, 200)
        entry = self.get("/v2/3dLutLibrary")[4]
        self.assertEqual(entry, {"fileName": "Sunset.cube", "userName": "Sunset"})
        slot = os.path.join(self.portad.state, "library", "3d", "05")
        self.assertEqual(os.path.getsize(os.path.join(slot, "binary")), 215622)
        with open(os.path.join(slot, "info")) as f:
            self.assertEqual(f.read().split("\n")[:2], ["Cube File Type", "3D Lut size 9"])
        before = sorted(os.listdir(slot))

        for form, reason in [
            (("kind=lut_3d", "entry=5", "file=@%s;filename=../../username" % path), b"invalid file name"),
            (("kind=lut_3d", "entry=17", "file=@" + path), b"entry is out of range"),
            (("kind=amf", "entry=5", "file=@" + path), b"OpenColorIO Error"),
        ]:
            with self.subTest(form=form):
                status, body = self.curl(*form)
                self.assertEqual(status, 400)
                self.assertIn(reason, body)
                self.assertEqual(sorted(os.listdir(slot)), before)
                self.assertIn(reason.decode(), self.get("/v2/libraryControl")["errorMsg"])
        self.assertEqual(self.get("/v2/3dLutLibrary")[4]["fileName"], "Sunset.cube")

    def test_refused_uploads_keep_a_bounded_message_list_newest_first(self):
        path = os.path.join(self.files, "one.cube")
        with open(path, "w") as f:
            f.write("LUT_3D_SIZE 1\n0.5 0.5 0.5\n")
        # A cube of one point is malformed, not an all-black table.
        status, body = self.curl("kind=lut_3d", "entry=1", "file=@" + path)
        self.assertEqual(status, 400, body)
        self.assertEqual(self.get("/v2/3dLutLibrary")[0].get("fileName", ""), "")
        for i in range(70):
            self.assertEqual(self.curl("kind=nonsense%d" % i, "entry=1", "file=@" + path)[0], 400)
        messages = self.get("/v2/system/status")["updateMsg"]
        self.assertLessEqual(len(messages), 50)
        self.assertGreaterEqual(len(messages), 10)
        self.assertIn("nonsense69", messages[0])
        self.assertIn("nonsense68", messages[1])

    def test_a_first_start_lists_the_system_presets_of_the_default_mode_quietly(self):
        quiet = "Can't determine valid preset directory"
        self.assertNotIn(quiet, self.portad.read_log())
        # a first start again (no stored configuration), with a preset of the default mode there
        self.portad.stop()
        shutil.rmtree(self.portad.dir("config"))
        slot = os.path.join(self.portad.dir("presets"), "lut", "03")
        os.makedirs(slot)
        with open(os.path.join(slot, "Grade.preset"), "wb") as f:
            f.write(b"preset")
        with open(os.path.join(slot, "username"), "w") as f:
            f.write("Grade")
        self.portad.start()
        self.assertEqual(self.get("/v2/systemPresetLibrary")[2], {"fileName": "Grade.preset", "userName": "Grade"})
        self.assertNotIn(quiet, self.portad.read_log())

    def test_start_up_removes_work_folders_of_daemons_that_are_gone(self):
        work = self.portad.extra_env["PORTAD_WORK_DIR"]
        self.portad.stop()
        dead = subprocess.Popen(["true"])
        dead.wait()
        stale = os.path.join(work, "portad-%d-upload-abc123" % dead.pid)
        alive = os.path.join(work, "portad-%d-upload-def456" % os.getpid())
        other = os.path.join(work, "portad-notmine")
        # The live folder of a daemon in another process-id namespace that shares the work
        # folder: the process id in its name is none here, but its owner holds its lock.
        locked = os.path.join(work, "portad-%d-upload-ghi789" % dead.pid)
        for folder in (stale, alive, other, locked):
            os.makedirs(os.path.join(folder, "slot"))
        lock = os.open(locked, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.portad.start()
        finally:
            os.close(lock)
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.isdir(alive))
        self.assertTrue(os.path.isdir(other))
        self.assertTrue(os.path.isdir(os.path.join(locked, "slot")))

    def test_a_large_upload_is_spooled_not_held_in_memory(self):
        import socket

        size = 64 << 20
        boundary = b"----spooltest"
        head = b"".join(b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                        % (name, value) for name, value in [(b"kind", b"nonsense"), (b"entry", b"1")])
        head += (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                 b"Content-Type: application/octet-stream\r\n\r\n")
        tail = b"\r\n--" + boundary + b"--\r\n"
        length = len(head) + size + len(tail)
        before = high_water_kb(self.portad.proc.pid)
        with socket.create_connection(("127.0.0.1", self.portad.port), timeout=60) as s:
            s.sendall(b"POST /v2/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\n"
                      b"Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n\r\n"
                      % (KEY.encode(), boundary, length))
            s.sendall(head)
            chunk = b"\0" * (1 << 20)
            for _ in range(size >> 20):
                s.sendall(chunk)
            s.sendall(tail)
            answer = b""
            while True:
                data = s.recv(65536)
                if not data:
                    break
                answer += data
        self.assertIn(b" 400 ", answer.split(b"\r\n")[0])
        self.assertIn(b"unknown upload kind", answer)
        # Held in memory, the body alone would raise the mark by its 64 MB; spooled, and taken
        # from the connection a quarter MB at a time however slow portad is to come round
        # (without that bound, a loaded portad took up to its receive buffer, tens of MB, in
        # one read and copied it), the rise stays far below a quarter of it. The sanitizer's
        # allocator holds freed chunks back, so its figure says nothing here.
        if os.environ.get("ORVU_SANITIZE") != "ON":
            self.assertLess(high_water_kb(self.portad.proc.pid) - before, (size // 4) >> 10)
        import time
        work = self.portad.extra_env["PORTAD_WORK_DIR"]
        deadline = time.monotonic() + 20
        left = None
        while left != [] and time.monotonic() < deadline:
            left = [n for n in os.listdir(work) if n.startswith("portad-")]
            time.sleep(0.05)
        self.assertEqual(left, [])

    def test_an_upload_whose_client_left_before_the_answer_is_still_stored(self):
        # The table is read and converted off the event loop; the request it would answer is
        # gone by then, which must cost nothing but the answer. The table is small, so the whole
        # request is in the server's hands at its first read, before it sees the close.
        import socket
        import time
        boundary = b"----gone"
        body = b"".join(b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                        % (name, value) for name, value in [(b"kind", b"lut_3d"), (b"entry", b"7")])
        body += (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Left.cube\"\r\n"
                 b"\r\n" + cube(9).encode() + b"\r\n--" + boundary + b"--\r\n")
        with socket.create_connection(("127.0.0.1", self.portad.port), timeout=60) as s:
            s.sendall(b"POST /v2/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\n"
                      b"Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n\r\n"
                      % (KEY.encode(), boundary, len(body)) + body)
        deadline = time.monotonic() + 60
        while self.get("/v2/3dLutLibrary")[6].get("fileName") != "Left.cube" and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.get("/v2/3dLutLibrary")[6], {"fileName": "Left.cube", "userName": "Left"})
        self.assertEqual(os.path.getsize(os.path.join(self.portad.state, "library", "3d", "07", "binary")), 215622)
        self.assertEqual(self.curl("kind=lut_3d", "entry=8", "file=@" + self.write("Next.cube", cube(9).encode()))[0],
                         200)

    def test_readers_see_the_old_or_the_new_table_while_an_entry_is_replaced(self):
        # Two cubes of different sizes replace each other in entry 1 while readers fetch its
        # table: every answer is one of the two whole tables, never a missing or torn file.
        paths = []
        for edge in (9, 33):
            path = os.path.join(self.files, "Edge%d.cube" % edge)
            with open(path, "w") as f:
                f.write(cube(edge))
            paths.append(path)
        self.assertEqual(self.curl("kind=lut_3d", "entry=1", "file=@" + paths[0])[0], 200)
        binary = os.path.join(self.portad.state, "library", "3d", "01", "binary")
        with open(binary, "rb") as f:
            tables = {f.read()}

        stop = threading.Event()
        seen = []

        def reader():
            while not stop.is_set():
                r = self.portad.request("GET", "/library/3d/01/binary")
                seen.append((r.status, r.body))

        readers = [threading.Thread(target=reader) for _ in range(4)]
        for t in readers:
            t.start()
        try:
            for i in range(30):
                self.assertEqual(self.curl("kind=lut_3d", "entry=1", "file=@" + paths[(i + 1) % 2])[0], 200)
                with open(binary, "rb") as f:
                    tables.add(f.read())
        finally:
            stop.set()
            for t in readers:
                t.join()
        self.assertEqual(len(tables), 2)
        self.assertGreater(len(seen), 30)
        for status, body in seen:
            self.assertEqual(status, 200)
            self.assertIn(body, tables)

    def test_uploaded_tables_honour_the_files_input_mapping(self):
        # The slot's hardware table is OpenColorIO applying the file at the hardware's inputs
        # (33 lattice points, 4,096 codes), within one code of its depth: over the file's input
        # domain, and through a .3dl shaper line or the 1D table ahead of a .cube's 3D table.
        import numpy as np
        import PyOpenColorIO as ocio
        cube_path = os.path.join(self.files, "Extended.cube")
        with open(cube_path, "w") as f:
            f.write("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + cube(9).split("\n", 1)[1])
        spi_path = os.path.join(self.files, "Extended.spi1d")
        with open(spi_path, "w") as f:
            f.write("Version 1\nFrom -0.125 1.125\nLength 1024\nComponents 1\n{\n")
            f.write("".join("%.7f\n" % (i / 1023.0) ** 2.2 for i in range(1024)) + "}\n")
        n = 17
        grid = [(i / (n - 1.0), j / (n - 1.0), k / (n - 1.0)) for i in range(n) for j in range(n) for k in range(n)]
        shaped = {}
        # The third line is the uniform ramp as baking tools write it, no shaper to OpenColorIO.
        lines = {"Squared.3dl": [round(1023 * (i / (n - 1.0)) ** 2) for i in range(n)],
                 "Partial.3dl": [round(1023 * (0.25 + 0.5 * i / (n - 1.0))) for i in range(n)],
                 "Ramp.3dl": [min(64 * i, 1023) for i in range(n)]}
        for name, line in lines.items():
            shaped[name] = os.path.join(self.files, name)
            with open(shaped[name], "w") as f:  # blue fastest, 10-bit codes
                f.write(" ".join("%d" % v for v in line) + "\n")
                f.write("".join("%d %d %d\n" % (round(1023 * (0.8 * r + 0.2 * g)), round(1023 * g * g),
                                                 round(1023 * (0.5 * b + 0.5 * r * b))) for r, g, b in grid))
        shaped_cube = os.path.join(self.files, "Shaper.cube")
        with open(shaped_cube, "w") as f:  # the 1D table's lines, then the 3D table's
            f.write("LUT_1D_SIZE 32\nLUT_1D_INPUT_RANGE 0 1.5\nLUT_3D_SIZE %d\n" % n)
            f.write("".join("%.6f %.6f %.6f\n" % ((i / 31.0) ** 2, i / 31.0, 0.1 + 0.5 * i / 31.0) for i in range(32)))
            f.write(cube(n).split("\n", 2)[2])
        lattice = ("lut_3d", "3d", 33 ** 3, "<u2", 65535, np.arange(33) / 32.0)
        for path, (kind, slot, count, dtype, full, inputs) in [
                (cube_path, lattice), (shaped["Squared.3dl"], lattice), (shaped["Partial.3dl"], lattice),
                (shaped["Ramp.3dl"], lattice), (shaped_cube, lattice),
                (spi_path, ("lut_1d", "1d", 4096, "<i2", 4095, np.arange(4096) / 4095.0))]:
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(self.curl("kind=" + kind, "entry=4", "file=@" + path)[0], 200)
                with open(os.path.join(self.portad.state, "library", slot, "04", "info"), "rb") as f:
                    self.assertNotIn(b"Not Supported", f.read())
                with open(os.path.join(self.portad.state, "library", slot, "04", "binary"), "rb") as f:
                    table = np.frombuffer(f.read(), dtype=dtype).reshape(-1, 3).astype(np.int64)
                self.assertEqual(len(table), count)
                if kind == "lut_3d":  # red fastest
                    b, g, r = np.meshgrid(inputs, inputs, inputs, indexing="ij")
                    pixels = np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1)
                else:
                    pixels = np.stack([inputs] * 3, axis=1)
                pixels = np.ascontiguousarray(pixels, dtype=np.float32)
                transform = ocio.FileTransform(src=path, interpolation=ocio.INTERP_BEST)
                ocio.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor().applyRGB(pixels)
                expected = np.round(np.clip(pixels.astype(np.float64), 0, 1) * full)
                self.assertLessEqual(np.abs(table - expected).max(), 1)

    def test_amf_of_a_display_referred_clip_renders_its_look(self):
        # Input transform: the inverse Rec.709 output transform; a CDL look in ACEScct; the
        # Rec.709 output transform. Without the look there is nothing to render.
        import numpy as np
        import PyOpenColorIO as ocio
        urn = "urn:ampas:aces:transformId:v1.5:"
        # Indented, or on one line: white space between elements means nothing.
        look_elements = [
            "<aces:lookTransform>", "<aces:cdlWorkingSpace>", "<aces:toCdlWorkingSpace>",
            "<aces:transformId>" + urn + "ACEScsc.Academy.ACES_to_ACEScct.a1.0.3</aces:transformId>",
            "</aces:toCdlWorkingSpace>", "<aces:fromCdlWorkingSpace>",
            "<aces:transformId>" + urn + "ACEScsc.Academy.ACEScct_to_ACES.a1.0.3</aces:transformId>",
            "</aces:fromCdlWorkingSpace>", "</aces:cdlWorkingSpace>", "<cdl:SOPNode>",
            "<cdl:Slope>1.25 1.0 0.75</cdl:Slope>", "<cdl:Offset>0 0 0</cdl:Offset>", "<cdl:Power>1 1 1</cdl:Power>",
            "</cdl:SOPNode>", "<cdl:SatNode>", "<cdl:Saturation>1</cdl:Saturation>", "</cdl:SatNode>",
            "</aces:lookTransform>"]

        def amf(name, looks):
            path = os.path.join(self.files, name)
            with open(path, "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<aces:acesMetadataFile '
                        'xmlns:aces="urn:ampas:aces:amf:v2.0" xmlns:cdl="urn:ASC:CDL:v1.01" version="2.0">'
                        "<aces:clipId><aces:clipName>A001</aces:clipName></aces:clipId><aces:pipeline>"
                        "<aces:inputTransform><aces:transformId>" + urn + "InvODT.Academy.Rec709_100nits_dim.a1.0.3"
                        "</aces:transformId></aces:inputTransform>" + looks + "<aces:outputTransform>"
                        "<aces:transformId>" + urn + "ODT.Academy.Rec709_100nits_dim.a1.0.3</aces:transformId>"
                        "</aces:outputTransform></aces:pipeline></aces:acesMetadataFile>\n")
            return path

        status, body = self.curl("kind=amf", "entry=2", "file=@" + amf("plain.amf", ""))
        self.assertEqual(status, 400)
        self.assertIn(b"already applied: nothing to render", body)
        reference = os.path.join(os.path.dirname(__file__), "..", "..", "amf", "reference",
                                 "aces_reference_config.ocio")
        config = ocio.Config.CreateFromFile(reference)
        display, view = "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"
        chain = ocio.GroupTransform([
            ocio.DisplayViewTransform(src="ACES2065-1", display=display, view=view,
                                      direction=ocio.TRANSFORM_DIR_INVERSE),
            ocio.ColorSpaceTransform(src="ACES2065-1", dst="ACEScct"),
            ocio.CDLTransform(slope=[1.25, 1.0, 0.75], offset=[0, 0, 0], power=[1, 1, 1], sat=1.0),
            ocio.ColorSpaceTransform(src="ACEScct", dst="ACES2065-1"),
            ocio.DisplayViewTransform(src="ACES2065-1", display=display, view=view)])
        k = np.arange(33) / 32.0
        b, g, r = np.meshgrid(k, k, k, indexing="ij")
        pixels = np.ascontiguousarray(np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1), dtype=np.float32)
        config.getProcessor(chain).getDefaultCPUProcessor().applyRGB(pixels)
        for layout, separator in (("indented", "\n  "), ("one line", "")):
            with self.subTest(layout=layout):
                status, body = self.curl("kind=amf", "entry=2",
                                         "file=@" + amf("graded.amf", separator.join(look_elements) + separator))
                self.assertEqual(status, 200, body)
                self.assertEqual(self.get("/v2/amfLibrary")[1]["fileName"], "graded.amf")
                with open(os.path.join(self.portad.state, "library", "amf", "02", "binary"), "rb") as f:
                    table = np.frombuffer(f.read(), dtype="<u2").reshape(-1, 3) / 65535.0
                self.assertLess(np.abs(table - np.clip(pixels, 0, 1)).max(), 2e-3)

        # Over the graded entry: a word in a CDL value, an output transform the reference
        # configuration lacks. Each is refused with its reason and leaves the entry as it was.
        slot = os.path.join(self.portad.state, "library", "amf", "02")
        before = {name: open(os.path.join(slot, name), "rb").read() for name in sorted(os.listdir(slot))}
        word = separator.join(look_elements).replace("<cdl:Offset>0 0 0", "<cdl:Offset>0.05 abc 0")
        hlg = amf("hlg.amf", "")
        with open(hlg) as f:
            text = f.read().replace("<aces:outputTransform><aces:transformId>" + urn + "ODT.Academy.Rec709_100nits_dim",
                                    "<aces:outputTransform><aces:transformId>" + urn + "ODT.Academy.Rec2020_1000nits_15nits_HLG")
        text = text.replace("HLG.a1.0.3", "HLG.a1.1.0")
        with open(hlg, "w") as f:
            f.write(text)
        for path, reason in [
                (amf("word.amf", word), "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL offset '0.05 abc 0' is "
                                        "not three numbers: 'abc' is not a number"),
                (hlg, "OpenColorIO Error: The output transform " + urn + "ODT.Academy.Rec2020_1000nits_15nits_HLG."
                      "a1.1.0 is not supported: the ACES reference configuration has no such transform")]:
            with self.subTest(refused=os.path.basename(path)):
                status, body = self.curl("kind=amf", "entry=2", "file=@" + path)
                self.assertEqual((status, body), (400, ("Error: %s (kind amf, entry 2): %s\r\n"
                                                        % (os.path.basename(path), reason)).encode()))
                self.assertEqual(self.get("/v2/libraryControl")["errorMsg"], reason)
                self.assertEqual({name: open(os.path.join(slot, name), "rb").read()
                                  for name in sorted(os.listdir(slot))}, before)
                self.assertEqual(self.get("/v2/amfLibrary")[1]["fileName"], "graded.amf")

    def test_library_files_are_served_as_their_kind_never_as_active_content(self):
        # An SVG with script in the image library, a PNG overlay named as a page, and PNGs
        # that are pages as well: stored or refused, none is served as anything a browser runs.
        uploads = [
            ("image", 3, "pic.svg", SVG),
            ("overlay", 4, "logo.png.html", png(8, 8, b"<html><body>" + SCRIPT + b"</body></html>")),
            ("image", 5, "poly.html", png(8, 8, b"<html>" + SCRIPT + b"</html>")),
            ("overlay", 6, "poly.png", png(8, 8, SCRIPT)),
        ]
        for kind, entry, name, data in uploads:
            status, _ = self.curl("kind=" + kind, "entry=%d" % entry, "file=@" + self.write(name, data))
            folder = {"image": "im", "overlay": "ol"}[kind]
            with self.subTest(name=name):
                if status != 200:
                    self.assertEqual(status, 400)
                    continue
                r = self.portad.request("GET", "/library/%s/%02d/%s" % (folder, entry, name))
                self.assertNotIn(r.header("Content-Type").split(";")[0], ACTIVE_TYPES)
                self.assertServedInert("/library/%s/%02d/%s" % (folder, entry, name),
                                       "image/png" if data.startswith(b"\x89PNG") else "application/octet-stream")
                self.assertServedInert("/library/%s/%02d/info" % (folder, entry), "text/plain; charset=utf-8",
                                       download=False)
        self.assertEqual(self.get("/v2/overlayLibrary")[3].get("fileName"), "logo.png.html")
        # An overlay that is not a PNG is refused whatever its name.
        for name, data in [("page.png", b"<html>" + SCRIPT + b"</html>"), ("pic.png", SVG),
                           ("gif.png", b"GIF89a" + b"\0" * 32)]:
            with self.subTest(name=name):
                status, reason = self.curl("kind=overlay", "entry=7", "file=@" + self.write(name, data))
                self.assertEqual(status, 400, reason)
                self.assertIn(b"an overlay must be a PNG image", reason)
        self.assertEqual(self.get("/v2/overlayLibrary")[6], {})
        # Tables go out as text to save, never to show.
        self.assertEqual(self.curl("kind=lut_3d", "entry=1", "file=@" + self.write("Grade.cube", cube(5).encode()))[0], 200)
        self.assertServedInert("/library/3d/01/Grade.cube", "text/plain; charset=utf-8")
        self.assertServedInert("/library/3d/01/binary", "application/octet-stream")

    def upload_junk_lut(self, head, line):
        """Uploads `head` and 40 MB of `line` as a 3D LUT; checks that it is refused and answers
        by how much portad's memory high-water mark rose (in kB)."""
        status, reason, rise = junk_lut_upload(self.portad, self.files, head, line)
        self.assertEqual(status, 400, reason)
        self.assertEqual(self.get("/v2/3dLutLibrary")[8], {})
        return rise

    # A parser that kept what it drops held 2 to 4 times the body. One that drops the table at
    # its first line too many stays below one and a half times the body, whatever the
    # allocator keeps back and however the upload's reads fall: a portad slow to read takes
    # what its socket's receive buffer gathered meanwhile (up to tcp_rmem's 32 MB here) in one
    # read. The figure itself is measured by bench/portad_lut_memory_bench.py. The sanitizer's
    # allocator holds freed chunks back, so its figure says nothing here.
    @unittest.skipIf(os.environ.get("ORVU_SANITIZE") == "ON", "no memory figure")
    def test_a_junk_lut_is_dropped_at_its_first_line_too_many(self):
        # Data lines far beyond the 33^3 that the header declares.
        self.assertLess(self.upload_junk_lut(b"LUT_3D_SIZE 33\n", b"0 0 0\n"), JUNK_LUT_BOUND_KB)

    @unittest.skipIf(os.environ.get("ORVU_SANITIZE") == "ON", "no memory figure")
    def test_a_lut_of_comments_keeps_a_bounded_header_text(self):
        self.assertLess(self.upload_junk_lut(b"LUT_3D_SIZE 2\n", b"# a comment line of some length\n"),
                        JUNK_LUT_BOUND_KB)

    def test_preset_store_list_read_and_recall(self):
        path = os.path.join(self.files, "Look.cube")
        with open(path, "w") as f:
            f.write(cube(5))
        self.assertEqual(self.curl("kind=lut_3d", "entry=2", "file=@" + path)[0], 200)
        r = self.portad.request("PUT", "/v2/pipelineStages",
                                {"lut3d_1": {"libraryEntry": 2, "enabled": True}}, daemon=True)
        self.assertEqual(r.status, 200)
        self.assertEqual(self.control(library="systemPreset", entry=2, action="StoreEntry",
                                      data="Show").status, 200)
        presets = self.get("/v2/systemPresetLibrary")
        self.assertEqual(presets[1]["fileName"], "Show.preset")
        archive = os.path.join(self.portad.state, "presets", "lut", "02", "Show.preset")
        with tarfile.open(archive, "r:") as t:
            names = set(t.getnames())
            self.assertIn("./stage4/Look.cube", names)
            self.assertEqual(t.extractfile("./pipelineMode").read(), b"LUT")
            config = json.loads(t.extractfile("./config.json").read())
            self.assertEqual(config["v2"]["pipelineStages"]["lut3d_1"]["libraryEntry"], 2)

        # The entry goes; the recall brings it back into a free slot and points the stage at it.
        self.assertEqual(self.control(library="3D LUT", entry=2, action="DeleteEntry").status, 200)
        self.assertEqual(self.get("/v2/pipelineStages")["lut3d_1"]["libraryEntry"], 0)
        self.assertEqual(self.control(library="systemPreset", entry=2, action="RecallEntry",
                                      data="Show.preset").status, 200)
        self.assertEqual(self.get("/v2/pipelineStages")["lut3d_1"]["libraryEntry"], 1)
        self.assertEqual(self.get("/v2/3dLutLibrary")[0]["fileName"], "Look.cube")

        # A failing action answers 404 and leaves its reason in the library control.
        r = self.control(library="systemPreset", entry=11, action="StoreEntry", data="X")
        self.assertEqual(r.status, 404)
        self.assertEqual(self.get("/v2/libraryControl")["errorMsg"],
                         "Invalid preset number 11. Range is from 1 - 10")

    def test_a_successful_action_clears_the_message_of_a_failed_one(self):
        failed = "Internal problems recalling velia preset"
        self.assertEqual(self.control(library="veliaPreset", entry=1, action="StoreEntry", data="probe").status, 200)
        for success in [dict(library="veliaPreset", entry=1, action="RecallEntry", data="probe.velia"),
                        dict(library="veliaPreset", entry=1, action="StoreEntry", data="probe"),
                        dict(library="3D LUT", action="Rescan"),
                        dict(library="3D LUT", entry=3, action="DeleteEntry")]:
            with self.subTest(success=success):
                # Recalling without a file name fails and says so ...
                self.assertEqual(self.control(library="veliaPreset", entry=1, action="RecallEntry").status, 404)
                self.assertEqual(self.get("/v2/libraryControl")["errorMsg"], failed)
                # ... until an action succeeds.
                self.assertEqual(self.control(**success).status, 200)
                self.assertEqual(self.get("/v2/libraryControl").get("errorMsg", ""), "")
        # A command that carries out nothing here keeps the message for the user to read.
        self.assertEqual(self.control(library="veliaPreset", entry=1, action="RecallEntry").status, 404)
        self.assertEqual(self.control(action="Idle").status, 200)
        self.assertEqual(self.get("/v2/libraryControl")["errorMsg"], failed)

    def store_preset_using_3d_entry_2(self, file_name, preset, name):
        """Uploads a 3D LUT as file_name into entry 2, uses it in the pipeline and stores preset
        slot `preset` as name; answers the entry's hardware table."""
        self.assertEqual(self.curl("kind=lut_3d", "entry=2", "file=@" + self.write(file_name, cube(5).encode()))[0], 200)
        with open(os.path.join(self.portad.state, "library", "3d", "02", "binary"), "rb") as f:
            converted = f.read()
        r = self.portad.request("PUT", "/v2/pipelineStages",
                                {"lut3d_1": {"libraryEntry": 2, "enabled": True}}, daemon=True)
        self.assertEqual(r.status, 200)
        r = self.control(library="systemPreset", entry=preset, action="StoreEntry", data=name)
        self.assertEqual(r.status, 200, self.get("/v2/libraryControl").get("errorMsg"))
        return converted

    def test_a_recall_brings_in_only_what_passes_the_upload_check(self):
        import io
        converted = self.store_preset_using_3d_entry_2("Look.cube", 2, "Show")
        self.assertEqual(self.control(library="3D LUT", entry=2, action="DeleteEntry").status, 200)
        archive = os.path.join(self.portad.state, "presets", "lut", "02", "Show.preset")
        with tarfile.open(archive, "r:") as t:
            members = [(m, t.extractfile(m).read() if m.isfile() else None) for m in t.getmembers()]

        def rewrite(changes):
            """The stored archive with members replaced or added (name: bytes)."""
            with tarfile.open(archive, "w:") as t:
                for m, data in members:
                    if m.name in changes:
                        continue
                    t.addfile(m, io.BytesIO(data) if data is not None else None)
                for name, data in changes.items():
                    info = tarfile.TarInfo(name)
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))

        def recall():
            return self.control(library="systemPreset", entry=2, action="RecallEntry", data="Show.preset")

        # A table that fails the check of its kind, beside no hardware table of the right size
        # (see test_an_old_preset_recalls_with_the_table_it_carries): the recall is refused,
        # nothing changes.
        before = (self.get("/v2/3dLutLibrary"), self.get("/v2/pipelineStages"))
        for name, data in [("./stage4/Look.cube", SVG), ("./stage4/Look.cube", b"LUT_3D_SIZE 5\n0 0 0\n")]:
            with self.subTest(data=data[:20]):
                rewrite({name: data, "./stage4/binary": converted[:-6]})
                r = recall()
                self.assertEqual(r.status, 404)
                self.assertIn("Look.cube refused", self.get("/v2/libraryControl")["errorMsg"])
                self.assertEqual((self.get("/v2/3dLutLibrary"), self.get("/v2/pipelineStages")), before)

        # A page beside the table and a "binary" of its own stay out: the entry holds its
        # table, its name and what the check made of the table.
        rewrite({"./stage4/evil.svg": SVG, "./stage4/binary": b"\xff" * len(converted),
                 "./stage4/info": b"<html>" + SCRIPT})
        self.assertEqual(recall().status, 200)
        self.assertEqual(self.get("/v2/3dLutLibrary")[0]["fileName"], "Look.cube")
        slot = os.path.join(self.portad.state, "library", "3d", "01")
        self.assertEqual(sorted(os.listdir(slot)), ["Look.cube", "binary", "info", "username"])
        with open(os.path.join(slot, "binary"), "rb") as f:
            self.assertEqual(f.read(), converted)
        self.assertEqual(self.portad.request("GET", "/library/3d/01/evil.svg").status, 404)
        self.assertNotIn(b"<html>", self.portad.request("GET", "/library/3d/01/info").body)
        self.assertServedInert("/presets/lut/02/Show.preset", "application/octet-stream")


    # --- preset archives ---------------------------------------------------------------------
    def upload_preset(self, name, data, entry=3):
        status, answer = self.curl("kind=preset", "entry=%d" % entry, "file=@" + self.write(name, data))
        return status, answer.decode("utf-8", "replace")

    def slot_files(self, mode, entry):
        folder = os.path.join(self.portad.state, "presets", mode, "%02d" % entry)
        if not os.path.isdir(folder):
            return {}
        files = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        return files

    def assertNoWorkPath(self, *texts):
        for text in texts:
            self.assertNotIn(self.portad.state, text)
            self.assertNotIn("portad-", text)

    def assertPresetRefused(self, data, reason):
        """The upload of data into preset slot 3 is refused with reason, names no work folder,
        and the slot keeps what it held."""
        before = (self.slot_files("lut", 3), self.get("/v2/systemPresetLibrary"))
        status, answer = self.upload_preset("Evil.preset", data)
        self.assertEqual(status, 400, answer)
        self.assertIn(reason, answer)
        message = self.get("/v2/libraryControl")["errorMsg"]
        self.assertIn(reason, message)
        self.assertNoWorkPath(answer, message, *self.get("/v2/system/status").get("updateMsg", []))
        self.assertEqual((self.slot_files("lut", 3), self.get("/v2/systemPresetLibrary")), before)

    def test_hostile_tails_after_a_member_named_like_the_checks_copy_are_refused(self):
        self.assertEqual(self.upload_preset("Kept.preset", tar_bytes(PRESET_MEMBERS))[0], 200)
        self.assertIn("Kept.preset", self.slot_files("lut", 3))
        internal = "Internal problems validating preset: "
        tails = [
            ("../ member", [("./../evil", b"x")], internal + "member outside the archive folder: ./../evil"),
            ("symlink", [("./stage1", None, "/etc")], internal + "link or special file in archive: ./stage1"),
            ("too many members", [("./stage1/f%d" % i, b"x") for i in range(300)],
             internal + "more than 256 members"),
            ("too deep", [("./stage1/a/b/c/x.cube", b"x")], internal + "member deeper than 4 levels"),
            ("wrong mode", [("./pipelineMode", b"BBC")], "Switch to BBC mode to load this preset"),
            ("config not JSON", [("./config.json", b"not json")], "Unrecognized file. Unable to load this preset"),
        ]
        # The tail lies beyond what a reader holds read ahead (folders of one block each).
        padding = [("./pad%02d/" % i, None) for i in range(64)]
        for copy in ["./preset.preset", "preset.preset"]:
            for what, tail, reason in tails:
                with self.subTest(copy=copy, tail=what):
                    self.assertPresetRefused(tar_bytes(PRESET_MEMBERS + [(copy, b"")] + padding + tail), reason)
        # A recall copies the preset under its own name: a member of that name defeats nothing.
        slot = os.path.join(self.portad.state, "presets", "lut", "07")
        os.makedirs(slot)
        stages = self.get("/v2/pipelineStages")
        for what, tail, reason in tails:
            with self.subTest(recall=what):
                with open(os.path.join(slot, "Shown.preset"), "wb") as f:
                    f.write(tar_bytes(PRESET_MEMBERS + [("./Shown.preset", b"")] + padding + tail))
                r = self.control(library="systemPreset", entry=7, action="RecallEntry", data="Shown.preset")
                self.assertEqual(r.status, 404)
                message = self.get("/v2/libraryControl")["errorMsg"]
                self.assertIn(reason if not reason.startswith(internal) else "Internal problems recalling preset",
                              message)
                self.assertNoWorkPath(message)
                self.assertEqual(self.get("/v2/pipelineStages"), stages)
        self.assertFalse(os.path.exists(os.path.join(self.portad.state, "evil")))

    def test_a_preset_archive_ends_at_its_end_blocks(self):
        body = tar_bytes(PRESET_MEMBERS, end=b"")
        tail = tar_member("./pipelineMode", b"BBC")
        internal = "Internal problems validating preset: "
        for what, data, reason in [
                ("no end blocks", body, "the archive ends without its end blocks"),
                ("one zero block", body + b"\0" * 512, "the archive ends without its end blocks"),
                ("a member after the end", body + b"\0" * 1024 + tail + b"\0" * 1024,
                 "data after the end of the archive"),
                ("a member after a lone zero block", body + b"\0" * 512 + tail + b"\0" * 1024,
                 "data after the end of the archive"),
                ("cut inside a member", body + tail[:700], "truncated archive")]:
            with self.subTest(what):
                self.assertPresetRefused(data, internal + reason)
        # Ended by two zero blocks, with or without the padding of a tar record, it is taken.
        for end in [b"\0" * 1024, b"\0" * 10240]:
            self.assertEqual(self.upload_preset("Ended.preset", body + end)[0], 200)

    def test_long_library_file_names_go_through_store_and_recall(self):
        subprocess.run(["tar", "--version"], check=True, capture_output=True)
        long_name = "Show look " + "\u00e9" * 40 + "x" * 80 + ".cube"  # 171 bytes
        self.assertGreater(len(long_name.encode()), 155)
        converted = self.store_preset_using_3d_entry_2(long_name, 4, "Long")
        self.assertEqual(self.get("/v2/3dLutLibrary")[1]["fileName"], long_name)

        # GNU tar and Python's tarfile read the stored archive with the whole name.
        archive = os.path.join(self.portad.state, "presets", "lut", "04", "Long.preset")
        listed = subprocess.run(["tar", "-tf", archive], check=True, capture_output=True).stdout.decode()
        self.assertIn("./stage4/" + long_name, listed.splitlines())
        with tarfile.open(archive, "r:") as t:
            self.assertEqual(t.extractfile("./stage4/" + long_name).read(), cube(5).encode())

        # The entry goes; the recall brings it back under its whole name.
        self.assertEqual(self.control(library="3D LUT", entry=2, action="DeleteEntry").status, 200)
        r = self.control(library="systemPreset", entry=4, action="RecallEntry", data="Long.preset")
        self.assertEqual(r.status, 200, self.get("/v2/libraryControl").get("errorMsg"))
        self.assertEqual(self.get("/v2/3dLutLibrary")[0]["fileName"], long_name)
        self.assertEqual(self.get("/v2/pipelineStages")["lut3d_1"]["libraryEntry"], 1)
        with open(os.path.join(self.portad.state, "library", "3d", "01", "binary"), "rb") as f:
            self.assertEqual(f.read(), converted)

        # An archive that GNU tar writes with such a name is taken at upload as well.
        folder = os.path.join(self.files, "gnu")
        os.makedirs(os.path.join(folder, "stage4"))
        for name, data in PRESET_MEMBERS[1:] + [("./stage4/" + long_name, cube(5).encode())]:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        for fmt in ["gnu", "posix"]:
            with self.subTest(fmt=fmt):
                made = os.path.join(self.files, "Gnu-%s.preset" % fmt)
                subprocess.run(["tar", "--format=" + fmt, "-cf", made, "-C", folder, "."], check=True)
                with open(made, "rb") as f:
                    self.assertEqual(self.upload_preset("Gnu.preset", f.read(), entry=5)[0], 200)

    def config_file(self):
        folder = os.path.join(self.portad.state, "config")
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read()
            if b'"pipelineStages"' in text:
                return text
        return b""

    def test_an_old_preset_recalls_with_the_table_it_carries(self):
        r = self.portad.request("PUT", "/v2/pipelineStages", {"lut3d_1": {"enabled": False}}, daemon=True)
        self.assertEqual(r.status, 200)
        self.assertTrue(wait_until(lambda: b'"pipelineStages"' in self.config_file(), 10))
        # Stored by the previous version: the archive is in its slot, the library entry gone.
        slot = os.path.join(self.portad.state, "presets", "lut", "06")
        os.makedirs(slot)
        for with_table in [False, True]:
            archive, table = old_3dl_preset(self.config_file(), with_table)
            with open(os.path.join(slot, "Graded.preset"), "wb") as f:
                f.write(archive)
            r = self.control(library="systemPreset", entry=6, action="RecallEntry", data="Graded.preset")
            message = self.get("/v2/libraryControl").get("errorMsg", "")
            if not with_table:
                # Without its table the file alone decides, and the current reader refuses it.
                self.assertEqual(r.status, 404)
                self.assertIn("Unable to load this preset: Old.3dl refused: ", message)
                self.assertIn("largest value", message)
                self.assertNoWorkPath(message)
                self.assertFalse(self.get("/v2/3dLutLibrary")[0].get("fileName"))
                continue
            self.assertEqual(r.status, 200, message)
            self.assertEqual(self.get("/v2/3dLutLibrary")[0]["fileName"], "Old.3dl")
            self.assertEqual(self.get("/v2/pipelineStages")["lut3d_1"]["libraryEntry"], 1)
            with open(os.path.join(self.portad.state, "library", "3d", "01", "binary"), "rb") as f:
                self.assertEqual(f.read(), table)

if __name__ == "__main__":
    unittest.main()
