#!/usr/bin/env python3
"""lumod's memory while websocket clients take frame grabs, in one run.

    bench/lumod_websocket_memory_bench.py BUILD_DIR [readers] [rounds] [stuck]

Starts lumod (BUILD_DIR/bin/lumod) on a simulated board of its own, connects `stuck` clients
(default 1) that complete the handshake and then read nothing, and `readers` clients (default
19) that each receive every grab; one of them asks for `rounds` grabs (default 20) one after
another. Prints the grab's size, lumod's RSS before, at its peak and once every client has gone,
and the time a grab takes to reach every reader.
"""
import asyncio
import os
import statistics
import sys
import time

import websockets

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
READERS = int(sys.argv[2]) if len(sys.argv) > 2 else 19
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
STUCK = int(sys.argv[4]) if len(sys.argv) > 4 else 1
os.environ.setdefault("LUMOD_BIN", os.path.join(BUILD, "bin", "lumod"))
os.environ.setdefault("KVX3SIM_BIN", os.path.join(BUILD, "bin", "kvx3sim"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "lumod", "core", "test"))
import lumod_harness as lh  # noqa: E402
from test_lumod_websocket_memory import MB, Peak, rss, stuck_client  # noqa: E402


async def grab(clients):
    await clients[0].send("FRAMEGRAB_INPUT")
    size = 0
    for c in clients:
        while True:
            m = await asyncio.wait_for(c.recv(), 120)
            if isinstance(m, bytes) and m.startswith(b'{"ancData"'):
                size = len(m)
                break
    return size


def main():
    with lh.Lumod() as lumod:
        if not lumod.wait_output(r"preview started", 60):
            sys.exit("lumod did not start its preview:\n" + lumod.output()[-3000:])
        pid = lumod.proc.pid
        url = "ws://127.0.0.1:%d/" % lumod.ws_port

        async def one():
            async with websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None) as c:
                return await grab([c])

        size = asyncio.run(one())
        time.sleep(1)
        before = rss(pid)
        stuck = [stuck_client(lumod.ws_port) for _ in range(STUCK)]
        peak = Peak(pid)

        async def storm():
            clients = [await websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None)
                       for _ in range(READERS)]
            times = []
            for _ in range(ROUNDS):
                started = time.monotonic()
                await grab(clients)
                times.append(time.monotonic() - started)
            for c in clients:
                await c.close()
            return times

        times = asyncio.run(storm())
        during = peak.stop()
        for s in stuck:
            s.close()
        lh.wait_for(lambda: rss(pid) <= before + 16 * MB, 30, step=0.5)
        after = rss(pid)
        print("grab %.1f MB to %d readers (%d not reading), %d rounds" % (size / MB, READERS, STUCK,
                                                                          ROUNDS))
        print("RSS before %.0f MB, peak %.0f MB (+%.0f), after %.0f MB (%+.0f)" % (
            before / MB, during / MB, (during - before) / MB, after / MB, (after - before) / MB))
        print("grab to every reader: median %.2f s, slowest %.2f s" % (statistics.median(times),
                                                                      max(times)))


if __name__ == "__main__":
    main()
