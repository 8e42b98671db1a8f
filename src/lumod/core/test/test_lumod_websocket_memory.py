"""lumod's memory under websocket clients, through python3-websockets: nineteen clients asking
for frame grabs and one that never reads. What waits for the clients is bounded, a grab sent to
every client is not copied per client, and the memory comes back once the clients are gone."""
import asyncio
import base64
import os
import re
import socket
import sys
import threading
import time
import unittest

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402

READERS = 19
ROUNDS = 6
MB = 1024 * 1024


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1)) * 1024


def stuck_client(port):
    """A websocket client that completes the handshake and then reads nothing."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
               % (port, key)).encode())
    head = b""
    s.settimeout(60)
    while b"\r\n\r\n" not in head:
        chunk = s.recv(1)
        if not chunk:
            raise RuntimeError("handshake refused")
        head += chunk
    assert head.startswith(b"HTTP/1.1 101"), head
    return s


class Peak:
    """Samples a process's resident size in the background."""

    def __init__(self, pid):
        self.pid, self.peak, self.done = pid, 0, False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done:
            try:
                self.peak = max(self.peak, rss(self.pid))
            except OSError:
                return
            time.sleep(0.02)

    def stop(self):
        self.done = True
        self.thread.join()
        return self.peak


class WebSocketMemory(unittest.TestCase):
    def test_grabs_for_many_clients_and_one_that_never_reads(self):
        # A sanitizer build holds freed blocks back in a quarantine; keep it small, so that the
        # figures are the program's.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = {"ASAN_OPTIONS": (asan + ":" if asan else "") + "quarantine_size_mb=8"}
        with lh.Lumod(env=env) as lumod:
            self.assertTrue(lumod.wait_output(r"web socket server created", 60), lumod.output())
            self.assertTrue(lumod.wait_output(r"preview started", 60), lumod.output())
            pid = lumod.proc.pid
            url = "ws://127.0.0.1:%d/" % lumod.ws_port

            async def grab(clients):
                # One asks; every client gets the grab.
                await clients[0].send("FRAMEGRAB_INPUT")
                sizes = []
                for c in clients:
                    while True:
                        m = await asyncio.wait_for(c.recv(), 120)
                        if isinstance(m, bytes) and m.startswith(b'{"ancData"'):
                            sizes.append(len(m))
                            break
                return sizes

            async def warm_up():
                async with websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None) as c:
                    return (await grab([c]))[0]

            grab_size = lumod.run_client(warm_up())
            self.assertGreater(grab_size, 8 * MB)  # a 1080-line raster at least
            time.sleep(1)
            before = rss(pid)

            stuck = stuck_client(lumod.ws_port)
            peak = Peak(pid)

            async def storm():
                clients = [await websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None)
                           for _ in range(READERS)]
                try:
                    for _ in range(ROUNDS):
                        sizes = await grab(clients)
                        self.assertEqual(sizes, [grab_size] * READERS)
                finally:
                    for c in clients:
                        await c.close()

            lumod.run_client(storm())
            during = peak.stop()
            stuck.close()
            # Every client gone: the queues are freed and the heap handed back.
            settled = lh.wait_for(lambda: rss(pid) <= before + 48 * MB, 60, step=0.5)
            after = rss(pid)
            figures = "grab %.1f MB, RSS before %.0f MB, peak %.0f MB, after %.0f MB" % (
                grab_size / MB, before / MB, during / MB, after / MB)
            print(figures)
            # One shared copy per grab for all readers, what the stuck client holds (at most
            # every grab of the storm) and the grabs in the making: far below a copy per client
            # (READERS + 1 copies of each grab).
            self.assertLess(during - before, (ROUNDS + 10) * grab_size + 64 * MB, figures)
            self.assertTrue(settled, figures)
            self.assertTrue(lumod.running())


if __name__ == "__main__":
    unittest.main()
