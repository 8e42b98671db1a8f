#!/usr/bin/env python3
"""portad against an attacker with several loopback addresses, in one run.

    bench/portad_attack_bench.py BUILD_DIR [addresses...]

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

Login: wrong passwords from ever new addresses (127.1.x.y), 200 at a time for 15 s; the owner,
whose address (127.0.0.9) logged in once before, logs in once a second meanwhile, 10 times; the
script prints the wrong tries answered a second and how many of the owner's logins were answered
200 within 1 s, with the median and the longest time.
"""
import base64
import os
import select
import socket
import sys
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
COUNTS = [int(a) for a in sys.argv[2:]] or [4, 5]
os.environ.setdefault("PORTAD_BIN", os.path.join(os.path.abspath(BUILD), "bin", "portad"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "server", "rest", "test"))
from portad_harness import KEY, Portad, read_until_closed  # noqa: E402

PER_ADDRESS = 64
WRONG = b"Authorization: Basic " + base64.b64encode(b"admin:wrong") + b"\r\n"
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


def get(port, source, extra=b""):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0)) as s:
            s.sendall(b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n" % (port, extra))
            answer = read_until_closed(s, 10)
    except OSError:
        return None
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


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
    with Portad() as d:
        r = d.request("PUT", "/v2/system/config", {"authenticationEnable": True})
        assert r.status == 200, r.status
        assert get(d.port, "127.0.0.9", RIGHT) == 200  # the owner's earlier login
        counter = iter(range(10 ** 6))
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
        took = []
        for _ in range(logins):
            t0 = time.monotonic()
            status = get(d.port, "127.0.0.9", RIGHT)
            took.append(time.monotonic() - t0 if status == 200 else float("inf"))
            time.sleep(max(0.0, 1 - took[-1]))
        for t in threads:
            t.join()
        rate = refused[0] / (time.monotonic() - start)
    return rate, sorted(took)


def main():
    for count in COUNTS:
        for kind in ("slow bodies", "wrong passwords waiting"):
            (ok, n), (other_ok, other_n) = slots(kind, count)
            print("%d addresses, %s: daemon GETs answered %d of %d (%.0f %%); a client of "
                  "another address %d of %d" % (count, kind, ok, n, 100.0 * ok / n, other_ok, other_n),
                  flush=True)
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
    ok, n, took, kept = logged_in_hold()
    print("a logged-in client holding its uploads: it holds %d connections (the cap is 256); daemon "
          "GETs answered %d of %d, median %.3f s, longest %.3f s" % (kept, ok, n, took[len(took) // 2], took[-1]),
          flush=True)
    rate, took = rotating()
    print("200 rotating addresses: %.1f wrong tries answered a second; the owner logged in "
          "within 1 s %d of %d times, median %.2f s, longest %.2f s (inf: no 200)"
          % (rate, sum(t <= 1 for t in took), len(took), took[len(took) // 2], took[-1]), flush=True)


if __name__ == "__main__":
    main()
