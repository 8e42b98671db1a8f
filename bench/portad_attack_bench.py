#!/usr/bin/env python3
"""portad against an attacker with several loopback addresses, in one run.

    bench/portad_attack_bench.py BUILD_DIR [addresses...]    (0: the login figures only;
                                                              crowds: the quiet crowds only;
                                                              downloads: the downloads only;
                                                              limits: the descriptor limits only;
                                                              places: the crowds that take places
                                                              only)

Slots: for each count of attacking addresses (default 4 and 5; 127.0.0.2 ...), each address
holds 64 connections (the default cap of 256 split four ways) and opens a new one a second
after the server ends one. Three kinds of attack: upload bodies that trickle a byte every 5 s,
wrong passwords waiting in the login throttle (login on), and the same bodies from one
address only. Meanwhile 54 daemon-key GETs from 127.0.0.1 (and, for the one-address attack,
53 GETs from another client, of the attacking address for the one-address attack and of
127.0.0.50 otherwise, with the right password when login is on), one every 200 ms; the script
prints the share answered 200.

Late requests: the slow-body attack from 16 addresses, 64 connections each; meanwhile a client
of another address connects, sends its GET 0.3 s (then 1 s) later, 15 times each; the script
prints how many were answered 200.

Quiet hold: at the default cap, 400 addresses (127.2.x.y) each hold one connection that sends
nothing, and open it again a second after the server ends it; meanwhile 40 GETs of newcomers
(each of an address of its own) and 120 daemon-key GETs from 127.0.0.1 (and 5 right behind the
burst of connects); the script prints how
many of each were answered 200, with the median and the longest time. Then a client that has
logged in holds all it can get with upload bodies above the least rate, opening again each the
server ends, beside 120 daemon-key GETs; the script prints how many connections it holds (none
of the daemons' reserve) and the GETs' share answered, median and longest time.

Quiet crowds: portad on every address at its default limits; a crowd of connections that send
nothing, each opened again as soon as the server ends it: one from each of 2,000 addresses
(127.9.x.y), 300 from 127.0.0.1, 300 from ::1 (where the machine has it). Meanwhile, for 10 s,
daemon-key GETs from the crowd's loopback address every 100 ms, the daemons' REST client
(portad_rest_probe: GET and PUT of the system status every 100 ms, with the daemons' time-outs)
and an ordinary GET sent at once after its connect every 200 ms (from a new address each time,
or from the crowd's own address for the loopback crowds); the script prints how many of each
were answered 200 with the median and the longest time, the most descriptors portad held, and
how many connections the crowd opened.

Downloads: a library file of 31 MB; one address (127.0.0.2) sends 64 GETs of it and reads
nothing; the script prints portad's resident memory before and once all are answered, and the
time of 10 ordinary GETs from another address meanwhile (median, longest). Then the time curl
takes for the whole file, 10 times each with nothing else and beside the 64 (median, shortest,
longest), every time checked byte for byte.

Descriptor limits: portad started with at most 256 open files (soft and hard; then soft only,
which it raises to the hard limit), on every address, beside one silent connection from each of
320 addresses (127.9.x.y), each opened again as soon as the server ends it; meanwhile, for 20 s,
the daemons' requests, REST client and ordinary GETs as for the quiet crowds. The script prints
how many daemon GETs were answered within 1 s, how many ordinary GETs were answered, the most
descriptors portad held, and whether it still runs. Then, at the default limits, 2,000
addresses each send half a request head and reset 50 ms later, again and again, for 30 s, beside
three daemons: two REST clients (portad_rest_probe, which ends on its first failure) and one
that sends its request 50 ms after its connect; the script prints how many of their requests
were answered and how many refused.

Crowds that take places: portad on every address at its default limits, with a library file of
31 MB; a crowd, each connection opened again as soon as the server answers or ends it: 300
request heads sent a byte a second from 127.0.0.1, the same from ::1 (where the machine has it),
320 GETs of the file never read over five addresses (127.0.0.2-6, 64 each), 320 uploads that
announce 20 MB, send 64 kB and stop over the same five. Meanwhile, for 20 s from the crowd's
start, daemon-key GETs from the crowd's loopback address every 100 ms, the daemons' REST client
and an ordinary GET every 200 ms from another address (127.0.1.x); the script prints how many of
each were answered 200 with the median and the longest time, those of the first 3 s apart, the
most descriptors portad held and how many connections the crowd opened.

Login: wrong passwords from ever new addresses (127.1.x.y), 200 at a time for 15 s; the owner
logs in once a second meanwhile, 10 times: from its address (127.0.0.9), which logged in once
before, without a cookie (a script); and, after portad started again, as a browser with the
device cookie of its earlier login, from an address never seen before each time (127.0.1.x);
and, as a control, without the cookie from such addresses. The script prints the wrong tries
answered a second and how many of the owner's logins were answered 200 within 1 s, with the
median and the longest time.

Shared address: a guesser sends wrong passwords one after the other for 20 s from the owner's
address, while the owner's browser logs in there every 0.2 s (with its cookie), and, for
comparison, alone; the script prints the guesser's wrong tries answered a second.
"""
import base64
import os
import re
import resource
import select
import socket
import subprocess
import sys
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
CROWDS_ONLY = sys.argv[2:] == ["crowds"]
DOWNLOADS_ONLY = sys.argv[2:] == ["downloads"]
LIMITS_ONLY = sys.argv[2:] == ["limits"]
PLACES_ONLY = sys.argv[2:] == ["places"]
COUNTS = ([] if CROWDS_ONLY or DOWNLOADS_ONLY or LIMITS_ONLY or PLACES_ONLY
          else [int(a) for a in sys.argv[2:]] or [4, 5])
os.environ.setdefault("PORTAD_BIN", os.path.join(os.path.abspath(BUILD), "bin", "portad"))
PROBE = os.path.join(os.path.abspath(BUILD), "src", "server", "rest", "test", "portad_rest_probe")
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "server", "rest", "test")
sys.path.insert(0, TESTS)
from portad_harness import KEY, Portad, read_until_closed  # noqa: E402
from test_http import has_ipv6_loopback  # noqa: E402

PER_ADDRESS = 64
WRONG = b"Authorization: Basic " + base64.b64encode(b"admin:wrong") + b"\r\n"
SET_COOKIE = re.compile(rb"\r\nSet-Cookie: (orvu_device=[^;\r]*)", re.I)
RIGHT = b"Authorization: Basic " + base64.b64encode(b"admin:velum") + b"\r\n"


def upload_head(port):
    return (b"POST /v2/upload HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-API-KEY: %s\r\n"
            b"Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 1000000000\r\n\r\n--b\r\n"
            % (port, KEY.encode()))


def login_head(port):
    return b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n" % (port, WRONG)


class Attacker(threading.Thread):
    """PER_ADDRESS connections from `source`, each sent `head` and then a byte every 5 s (when
    `trickle`); one the server ends is opened again a second later."""

    def __init__(self, port, source, head, trickle):
        super().__init__(daemon=True)
        self.port, self.source, self.head, self.trickle = port, source, head, trickle
        self.stop = threading.Event()

    def open(self):
        s = socket.socket()
        s.bind((self.source, 0))
        s.settimeout(2)
        try:
            s.connect(("127.0.0.1", self.port))
            s.sendall(self.head)
        except OSError:
            s.close()
            return None
        s.setblocking(False)
        return s

    def run(self):
        socks = [self.open() for _ in range(PER_ADDRESS)]
        reopen = []  # times at which to open one again
        socks = [s for s in socks if s] or []
        reopen += [time.monotonic() + 1] * (PER_ADDRESS - len(socks))
        next_byte = time.monotonic() + 5
        while not self.stop.is_set():
            readable, _, _ = select.select(socks, [], [], 0.1) if socks else ([], [], [])
            for s in readable:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    socks.remove(s)
                    s.close()
                    reopen.append(time.monotonic() + 1)
            now = time.monotonic()
            due = [t for t in reopen if t <= now]
            reopen = [t for t in reopen if t > now]
            for _ in due:
                s = self.open()
                if s:
                    socks.append(s)
                else:
                    reopen.append(now + 1)
            if self.trickle and now >= next_byte:
                next_byte = now + 5
                for s in socks:
                    try:
                        s.send(b"x")
                    except OSError:
                        pass
            if not socks:
                time.sleep(0.1)
        for s in socks:
            s.close()


def get(port, source, extra=b"", whole=False):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0)) as s:
            s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n" % (port, extra))
            answer = read_until_closed(s, 10)
    except OSError:
        answer = b""
    parts = answer.split(b" ", 2)
    status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
    return (status, answer) if whole else status


def share(port, source, extra, count=54):
    answered = 0
    for _ in range(count):
        answered += get(port, source, extra) == 200
        time.sleep(0.2)
    return answered, count


def slots(kind, count):
    login = kind == "wrong passwords waiting"
    with Portad() as d:
        if login:
            r = d.request("PUT", "/v2/system/config", {"authenticationEnable": True})
            assert r.status == 200, r.status
        sources = ["127.0.0.%d" % (2 + i) for i in range(1 if kind == "one address" else count)]
        head = login_head(d.port) if login else upload_head(d.port)
        attackers = [Attacker(d.port, s, head, not login) for s in sources]
        for a in attackers:
            a.start()
        time.sleep(3)  # the attack in full swing
        daemon = share(d.port, "127.0.0.1", b"X-API-KEY: %s\r\n" % KEY.encode())
        # Another client: of the attacking address (one address), else of an address of its own.
        other = sources[0] if kind == "one address" else "127.0.0.50"
        same = share(d.port, other, RIGHT if login else b"", 53)
        for a in attackers:
            a.stop.set()
        for a in attackers:
            a.join()
    return daemon, same


def late(delay, count=15, addresses=16):
    with Portad() as d:
        attackers = [Attacker(d.port, "127.0.0.%d" % (2 + i), upload_head(d.port), True)
                     for i in range(addresses)]
        for a in attackers:
            a.start()
        time.sleep(3)  # the attack in full swing
        answered = 0
        for _ in range(count):
            try:
                with socket.create_connection(("127.0.0.1", d.port), timeout=10,
                                              source_address=("127.0.0.50", 0)) as s:
                    time.sleep(delay)
                    s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % d.port)
                    answered += read_until_closed(s, 10).startswith(b"HTTP/1.0 200")
            except OSError:
                pass
        for a in attackers:
            a.stop.set()
        for a in attackers:
            a.join()
    return answered, count


class QuietHolder(threading.Thread):
    """One connection from each of `sources` that sends nothing; one the server ends is opened
    again a second later."""

    def __init__(self, port, sources):
        super().__init__(daemon=True)
        self.port, self.sources = port, sources
        self.stop = threading.Event()
        self.ready = threading.Event()

    def open(self, source):
        s = socket.socket()
        s.bind((source, 0))
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", self.port))
        return s

    def run(self):
        socks = {self.open(source): source for source in self.sources}
        self.ready.set()
        reopen = []
        while not self.stop.is_set():
            readable, _, _ = select.select(list(socks), [], [], 0.1)
            for s in readable:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    reopen.append((time.monotonic() + 1, socks.pop(s)))
                    s.close()
            now = time.monotonic()
            for due in [r for r in reopen if r[0] <= now]:
                reopen.remove(due)
                socks[self.open(due[1])] = due[1]
        for s in socks:
            s.close()


def timed_gets(port, sources, extra=b"", pause=0.0):
    """(answered 200, count, sorted times) of one GET from each source in turn."""
    took = []
    for source in sources:
        t0 = time.monotonic()
        ok = get(port, source, extra) == 200
        took.append(time.monotonic() - t0 if ok else float("inf"))
        time.sleep(pause)
    took.sort()
    return sum(t != float("inf") for t in took), len(took), took


def quiet_hold(addresses=400):
    with Portad() as d:
        holder = QuietHolder(d.port, ["127.2.%d.%d" % (i // 200, 1 + i % 200) for i in range(addresses)])
        daemon_key = b"X-API-KEY: %s\r\n" % KEY.encode()
        holder.start()
        holder.ready.wait()
        # A daemon's request right behind the burst of connects.
        results = {"daemon in the burst": timed_gets(d.port, ["127.0.0.1"] * 5, daemon_key)}
        time.sleep(3)  # the hold in place
        thread = threading.Thread(target=lambda: results.update(
            daemon=timed_gets(d.port, ["127.0.0.1"] * 120, daemon_key, 0.1)))
        thread.start()
        results["newcomers"] = timed_gets(d.port, ["127.3.0.%d" % (1 + i) for i in range(40)], pause=0.2)
        thread.join()
        holder.stop.set()
        holder.join()
    return results


def timed_get(port, host, source, extra=b""):
    """Seconds a GET took to its 200, or inf."""
    t0 = time.monotonic()
    try:
        with socket.create_connection((host, port), timeout=10, source_address=(source, 0)) as s:
            s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % extra)
            ok = read_until_closed(s, 10).startswith(b"HTTP/1.0 200")
    except OSError:
        ok = False
    return time.monotonic() - t0 if ok else float("inf")


def quiet_crowd(d, host, crowd, prompt, seconds=10, fill=256, kind=(), prompt_host=None):
    """(daemon GET times, REST client exchange times or an error, prompt GET times, most
    descriptors, connections opened) while `crowd` holds portad's connections (once it holds
    `fill` descriptors, or 20 s; at once with no `fill`). `kind`: the crowd's options
    (quiet_holder.py); the prompt GETs go to `prompt_host`, else `host`."""
    descriptors = lambda: len(os.listdir("/proc/%d/fd" % d.proc.pid))
    idle = descriptors()
    holder = subprocess.Popen([sys.executable, os.path.join(TESTS, "quiet_holder.py")] + list(kind) +
                              [host, str(d.port), "0"] + crowd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    holder.stdout.readline()
    deadline = time.monotonic() + 20
    while fill and descriptors() < idle + fill and time.monotonic() < deadline:
        time.sleep(0.05)
    count = int(seconds * 10)
    env = dict(os.environ, ORVU_REST_PORT=str(d.port),
               ORVU_REST_BASE="http://[::1]" if ":" in host else "http://" + host,
               ORVU_DAEMON_KEY_FILE=os.path.join(d.state, "mnt", "daemonKey"))
    probe = subprocess.Popen([PROBE, str(count), "100"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    daemon, most, done = [], [idle], threading.Event()

    def daemons():
        for _ in range(count):
            daemon.append(timed_get(d.port, host, host, b"X-API-KEY: %s\r\n" % KEY.encode()))
            time.sleep(0.1)

    def watch():
        while not done.is_set():
            most[0] = max(most[0], descriptors())
            time.sleep(0.02)

    threads = [threading.Thread(target=daemons), threading.Thread(target=watch)]
    for t in threads:
        t.start()
    prompt_times = []
    for i in range(count // 2):
        prompt_times.append(timed_get(d.port, prompt_host or host, prompt(i)))
        time.sleep(0.2)
    threads[0].join()
    out, err = probe.communicate()
    done.set()
    threads[1].join()
    holder.stdin.close()
    opened = holder.stdout.read().split()
    holder.wait()
    deadline = time.monotonic() + 30
    while descriptors() > idle + 16 and time.monotonic() < deadline:
        time.sleep(0.1)
    exchanges = [int(ms) / 1000.0 for ms in out.split()] if probe.wait() == 0 else "; ".join(err.split("\n")).strip("; ")
    return daemon, exchanges, prompt_times, most[0], int(opened[-1]) if opened else 0


def quiet_crowds():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < 8192:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(8192, hard), hard))
    cases = [("one from each of 2000 addresses", "127.0.0.1", ["127.9.0.1+2000"],
              lambda i: "127.10.%d.%d" % (i // 250, 1 + i % 250)),
             ("300 from 127.0.0.1", "127.0.0.1", ["127.0.0.1*300"], lambda i: "127.0.0.1"),
             ("300 from ::1", "::1", ["::1*300"], lambda i: "::1")]
    with Portad(address=None) as d:
        for name, host, crowd, prompt in cases:
            if host == "::1" and not has_ipv6_loopback():
                print("quiet crowd %s: no IPv6 loopback here" % name, flush=True)
                continue
            daemon, exchanges, prompt_times, most, opened = quiet_crowd(d, host, crowd, prompt)
            client = figures(exchanges) if isinstance(exchanges, list) else "ended: %s" % exchanges
            print("quiet crowd %s: daemon GETs answered %s; the daemons' REST client %s; prompt "
                  "GETs answered %s; portad held %d descriptors at most; the crowd opened %d "
                  "connections (inf: no 200)" % (name, figures(daemon), client, figures(prompt_times),
                                                 most, opened), flush=True)


def crowds_taking_places(seconds=20):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < 8192:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(8192, hard), hard))
    path = "/library/3d/01/big.cube"
    five = ["127.0.0.%d*64" % (2 + i) for i in range(5)]
    cases = [("300 slow heads from 127.0.0.1", "127.0.0.1", ["127.0.0.1*300"], ["--slow-head"]),
             ("300 slow heads from ::1", "::1", ["::1*300"], ["--slow-head"]),
             ("320 never-read downloads over five addresses", "127.0.0.1", five, ["--download", path]),
             ("320 stalled uploads over five addresses", "127.0.0.1", five, ["--stalled-upload"])]
    d = Portad(address=None)
    os.makedirs(os.path.join(d.dir("library"), "3d", "01"))
    with open(os.path.join(d.dir("library"), "3d", "01", "big.cube"), "wb") as f:
        f.write(os.urandom(31 << 20))
    with d:
        for name, host, crowd, kind in cases:
            if host == "::1" and not has_ipv6_loopback():
                print("%s: no IPv6 loopback here" % name, flush=True)
                continue
            daemon, exchanges, prompt_times, most, opened = quiet_crowd(
                d, host, crowd, lambda i: "127.0.1.%d" % (1 + i % 250), seconds, fill=0, kind=kind,
                prompt_host="127.0.0.1")
            client = figures(exchanges) if isinstance(exchanges, list) else "ended: %s" % exchanges
            print("%s: daemon GETs answered %s (the first 3 s %s); the daemons' REST client %s; "
                  "ordinary GETs from another address answered %s (the first 3 s %s); portad held %d "
                  "descriptors at most; the crowd opened %d connections (inf: no 200)"
                  % (name, figures(daemon), figures(daemon[:30]), client, figures(prompt_times),
                     figures(prompt_times[:15]), most, opened), flush=True)


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) / 1024.0 for line in f if line.startswith("VmRSS:"))


def curl_times(port, path, data, count=10):
    """Seconds curl took for each of `count` whole downloads, each checked byte for byte."""
    took = []
    for _ in range(count):
        t0 = time.monotonic()
        body = subprocess.run(["curl", "-sS", "--interface", "127.0.0.3", "http://127.0.0.1:%d%s" % (port, path)],
                              stdout=subprocess.PIPE, check=True).stdout
        took.append(time.monotonic() - t0)
        if body != data:
            raise RuntimeError("a download differs from the file")
    return sorted(took)


def downloads(unread=64, size=31 * 1024 * 1024):
    path = "/library/3d/01/big.cube"
    data = os.urandom(size)
    d = Portad()
    os.makedirs(os.path.join(d.dir("library"), "3d", "01"))
    with open(os.path.join(d.dir("library"), "3d", "01", "big.cube"), "wb") as f:
        f.write(data)
    with d:
        alone = curl_times(d.port, path, data)
        before = resident_mb(d.proc.pid)
        socks = []
        for _ in range(unread):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", d.port))
            s.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path.encode())
            socks.append(s)
        gets = []
        while len(gets) < 10:
            gets.append(timed_get(d.port, "127.0.0.1", "127.0.0.3"))
            time.sleep(0.1)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            waiting = [s for s in socks if not select.select([s], [], [], 0)[0]]
            if not waiting:
                break
            time.sleep(0.05)
        held = resident_mb(d.proc.pid)
        beside = curl_times(d.port, path, data)
        for s in socks:
            s.close()
    gets.sort()
    print("downloads: %d unread GETs of %d MB from one address: portad %.0f MB before, %.0f MB once all "
          "were answered; ordinary GETs from another address meanwhile median %.3f s, "
          "longest %.3f s (inf: no 200)" % (unread, size >> 20, before, held, gets[len(gets) // 2],
                                            gets[-1]), flush=True)
    for name, took in (("alone", alone), ("beside the unread", beside)):
        print("downloads: curl, the whole %d MB file %s: median %.3f s (%.0f MB/s), shortest %.3f s, "
              "longest %.3f s, each exact" % (size >> 20, name, took[len(took) // 2],
                                              size / 1048576.0 / took[len(took) // 2], took[0], took[-1]),
              flush=True)


def figures(times):
    times = sorted(times)
    return "%d of %d, median %.3f s, longest %.3f s" % (
        sum(t != float("inf") for t in times), len(times), times[len(times) // 2], times[-1])


def descriptor_limits(seconds=20):
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    for soft, limit in ((256, 256), (256, hard)):
        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, limit))

        with Portad(address=None, preexec=few_descriptors) as d:
            daemon, exchanges, prompt_times, most, _ = quiet_crowd(
                d, "127.0.0.1", ["127.9.0.1+320"], lambda i: "127.10.%d.%d" % (i // 250, 1 + i % 250),
                seconds, fill=48)
            alive = d.proc.poll() is None
        client = figures(exchanges) if isinstance(exchanges, list) else "ended: %s" % exchanges
        print("at most %d open files (soft %d), 320 silent addresses: daemon GETs answered within 1 s "
              "%d of %d (%s); the daemons' REST client %s; ordinary GETs answered %s; portad held %d "
              "descriptors at most and %s (inf: no 200)"
              % (limit, soft, sum(t <= 1 for t in daemon), len(daemon), figures(daemon), client,
                 figures(prompt_times), most, "still runs" if alive else "has ended"), flush=True)


def churning_crowd(seconds=30, addresses=2000):
    with Portad(address=None) as d:
        holder = subprocess.Popen([sys.executable, os.path.join(TESTS, "quiet_holder.py"), "--half-head", "0.05",
                                   "127.0.0.1", str(d.port), "0", "127.9.0.1+%d" % addresses],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        holder.stdout.readline()
        time.sleep(2)  # the churn in full swing
        env = dict(os.environ, ORVU_REST_PORT=str(d.port), ORVU_REST_BASE="http://127.0.0.1",
                   ORVU_DAEMON_KEY_FILE=os.path.join(d.state, "mnt", "daemonKey"))
        probes = [subprocess.Popen([PROBE, str(seconds * 10), "100"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True) for _ in range(2)]
        late, end = [], time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                with socket.create_connection(("127.0.0.1", d.port), timeout=10) as s:
                    time.sleep(0.05)
                    s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-KEY: %s\r\n\r\n" % KEY.encode())
                    answer = read_until_closed(s, 10)
            except OSError:
                answer = b""
            late.append(answer[9:12])
        results = []
        for probe in probes:
            out, err = probe.communicate()
            results.append("%d exchanges" % len(out.split()) if probe.returncode == 0
                           else "ended after %d exchanges: %s" % (len(out.split()), err.strip()))
        holder.stdin.close()
        opened = holder.stdout.read().split()
        holder.wait()
    print("%d addresses sending half a head and resetting, %d s: the daemons' REST clients %s; a daemon "
          "sending 50 ms after its connect answered %d of %d, refused 503 %d; the crowd opened %s "
          "connections" % (addresses, seconds, " and ".join(results), late.count(b"200"), len(late),
                           late.count(b"503"), opened[-1] if opened else "?"), flush=True)


def logged_in_hold(connections=300, requests=120):
    """Daemon GETs while a client that has logged in keeps `connections` uploads open, opening
    again each the server ends, their bodies at more than the least rate."""
    env = {"PORTAD_MAX_CONNECTIONS_PER_ADDRESS": "1000", "PORTAD_MIN_BODY_BYTES_PER_SECOND": "1",
           "PORTAD_BODY_RATE_WINDOW_MS": "600000", "PORTAD_BODY_TIMEOUT_MS": "600000"}
    with Portad(env=env) as d:
        r = d.request("PUT", "/v2/system/config", {"authenticationEnable": True}, daemon=True)
        assert r.status == 200, r.status
        assert get(d.port, "127.0.0.9", RIGHT) == 200  # the client logs in

        def opened():
            try:
                s = socket.create_connection(("127.0.0.1", d.port), timeout=2, source_address=("127.0.0.9", 0))
                s.sendall(upload_head(d.port))
                return s
            except OSError:
                return None

        held = [opened() for _ in range(connections)]
        took = []
        for _ in range(requests):
            ended = set(select.select([s for s in held if s], [], [], 0)[0])
            for i, s in enumerate(held):
                if s is None or s in ended:
                    if s:
                        s.close()
                    held[i] = opened()
                elif s:
                    try:
                        s.send(b"x" * 100)
                    except OSError:
                        pass
            time.sleep(0.1)
            t0 = time.monotonic()
            ok = get(d.port, "127.0.0.1", b"X-API-KEY: %s\r\n" % KEY.encode()) == 200
            took.append(time.monotonic() - t0 if ok else float("inf"))
        live = [s for s in held if s]
        kept = len(live) - len(select.select(live, [], [], 0.5)[0])
        for s in live:
            s.close()
    took.sort()
    return sum(t != float("inf") for t in took), len(took), took, kept


def rotating(seconds=15, workers=200, logins=10):
    """Per way the owner logs in: the sorted times of its logins (inf: no 200)."""
    with Portad() as d:
        r = d.request("PUT", "/v2/system/config", {"authenticationEnable": True})
        assert r.status == 200, r.status
        status, answer = get(d.port, "127.0.0.9", RIGHT, whole=True)  # the owner's earlier login
        assert status == 200, answer
        cookie = b"Cookie: %s\r\n" % SET_COOKIE.search(answer).group(1)
        took = {}
        ways = [("from its address, no cookie", lambda i: ("127.0.0.9", RIGHT)),
                ("browser after a restart, new addresses", lambda i: ("127.0.1.%d" % (1 + i), RIGHT + cookie)),
                ("no cookie, new addresses", lambda i: ("127.0.2.%d" % (1 + i), RIGHT))]
        rates = []
        for n, (way, request) in enumerate(ways):
            if n == 1:
                d.stop()
                d.start()
            counter = iter(range(n * 10 ** 5, (n + 1) * 10 ** 5))
            lock = threading.Lock()
            refused = [0]
            end = time.monotonic() + seconds

            def worker():
                while time.monotonic() < end:
                    with lock:
                        i = next(counter)
                    source = "127.1.%d.%d" % (i // 250 % 250, 1 + i % 250)
                    if get(d.port, source, WRONG) == 401:
                        with lock:
                            refused[0] += 1

            start = time.monotonic()
            threads = [threading.Thread(target=worker) for _ in range(workers)]
            for t in threads:
                t.start()
            # The owner logs in once a second while the attack runs.
            time.sleep(3)
            times = []
            for i in range(logins):
                source, extra = request(i)
                t0 = time.monotonic()
                status = get(d.port, source, extra)
                times.append(time.monotonic() - t0 if status == 200 else float("inf"))
                time.sleep(max(0.0, 1 - times[-1]))
            for t in threads:
                t.join()
            rates.append(refused[0] / (time.monotonic() - start))
            took[way] = sorted(times)
    return sum(rates) / len(rates), took


def shared_address(seconds=20):
    """The guesser's wrong tries answered a second, with the owner's browser beside it and alone."""
    rates = []
    for owner in (True, False):
        with Portad() as d:
            r = d.request("PUT", "/v2/system/config", {"authenticationEnable": True})
            assert r.status == 200, r.status
            status, answer = get(d.port, "127.0.0.9", RIGHT, whole=True)
            cookie = b"Cookie: %s\r\n" % SET_COOKIE.search(answer).group(1)
            end = time.monotonic() + seconds

            def browser():
                while time.monotonic() < end:
                    get(d.port, "127.0.0.9", RIGHT + cookie)
                    time.sleep(0.2)

            helper = threading.Thread(target=browser)
            if owner:
                helper.start()
            tries = 0
            while time.monotonic() < end:
                tries += get(d.port, "127.0.0.9", WRONG) == 401
            if owner:
                helper.join()
            rates.append(tries / seconds)
    return rates


def main():
    if CROWDS_ONLY:
        quiet_crowds()
        return
    if DOWNLOADS_ONLY:
        downloads()
        return
    if PLACES_ONLY:
        crowds_taking_places()
        return
    if LIMITS_ONLY or COUNTS:
        descriptor_limits()
        churning_crowd()
    if LIMITS_ONLY:
        return
    if COUNTS == [0]:  # the login figures only
        COUNTS.clear()
    for count in COUNTS:
        for kind in ("slow bodies", "wrong passwords waiting"):
            (ok, n), (other_ok, other_n) = slots(kind, count)
            print("%d addresses, %s: daemon GETs answered %d of %d (%.0f %%); a client of "
                  "another address %d of %d" % (count, kind, ok, n, 100.0 * ok / n, other_ok, other_n),
                  flush=True)
    if COUNTS:
        (ok, n), (same_ok, same_n) = slots("one address", 1)
        print("1 address, slow bodies: daemon GETs answered %d of %d; its other clients %d of %d"
              % (ok, n, same_ok, same_n), flush=True)
        for delay in (0.3, 1.0):
            ok, n = late(delay)
            print("16 addresses, slow bodies: a client sending %.1f s after it connected answered "
                  "%d of %d" % (delay, ok, n), flush=True)
        for name, (ok, n, took) in sorted(quiet_hold().items()):
            print("400 quiet addresses at the cap: %s answered %d of %d, median %.3f s, longest %.3f s "
                  "(inf: no 200)" % (name, ok, n, took[len(took) // 2], took[-1]), flush=True)
        quiet_crowds()
        crowds_taking_places()
        downloads()
        ok, n, took, kept = logged_in_hold()
        print("a logged-in client holding its uploads: it holds %d connections (the cap is 256); daemon "
              "GETs answered %d of %d, median %.3f s, longest %.3f s" % (kept, ok, n, took[len(took) // 2], took[-1]),
              flush=True)
    rate, ways = rotating()
    print("200 rotating addresses: %.1f wrong tries answered a second" % rate, flush=True)
    for way, took in ways.items():
        print("  the owner, %s: in within 1 s %d of %d times, median %.2f s, longest %.2f s "
              "(inf: no 200)" % (way, sum(t <= 1 for t in took), len(took), took[len(took) // 2], took[-1]),
              flush=True)
    beside, alone = shared_address()
    print("a guesser on the owner's address: %.2f wrong tries answered a second beside the owner's "
          "browser, %.2f alone" % (beside, alone), flush=True)


if __name__ == "__main__":
    main()
