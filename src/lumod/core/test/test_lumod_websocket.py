"""lumod's websocket server as a process, through python3-websockets: a message over the cap
closes that client only, and polling goes on."""
import asyncio
import os
import sys
import unittest

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402

# The largest legitimate message: an "FS02" image of 4096x2160, 6 bytes a pixel.
CAP = 4 + 4096 * 2160 * 6


class MessageCap(unittest.TestCase):
    def test_oversized_message_closes_that_client_only(self):
        with lh.Lumod() as lumod:
            # See test_message_at_the_cap_is_taken.
            self.assertTrue(lumod.wait_output(r"feature initialize done"), lumod.output())
            url = "ws://127.0.0.1:%d/" % lumod.ws_port

            async def scenario():
                async with websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None) as keeper, \
                        websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None) as offender:
                    # The server may close while the message is still going out.
                    with self.assertRaises(websockets.ConnectionClosed) as closed:
                        await offender.send(b"FS02" + bytes(CAP - 4 + 1))
                        await asyncio.wait_for(offender.recv(), 60)
                    code = closed.exception.rcvd.code if closed.exception.rcvd else None
                    # The keeper is still served.
                    pong = await keeper.ping()
                    await asyncio.wait_for(pong, 20)
                    return code

            self.assertEqual(lumod.run_client(scenario()), 1009)

            async def another():
                async with websockets.connect(url, open_timeout=60, ping_interval=None) as client:
                    pong = await client.ping()
                    await asyncio.wait_for(pong, 20)
                    return True

            # The server goes on taking clients.
            self.assertTrue(lumod.run_client(another()))
            self.assertTrue(lumod.running())

    def test_message_at_the_cap_is_taken(self):
        with lh.Lumod() as lumod:
            # Once start-up has ended: a main thread still busy with it for longer than the
            # websocket's 5 s wait for the rest of a frame drops the client.
            self.assertTrue(lumod.wait_output(r"feature initialize done"), lumod.output())
            url = "ws://127.0.0.1:%d/" % lumod.ws_port

            async def scenario():
                async with websockets.connect(url, max_size=None, open_timeout=60, ping_interval=None) as client:
                    await client.send(b"FS02" + bytes(CAP - 4))
                    await client.send(b"after")
                    pong = await client.ping()
                    await asyncio.wait_for(pong, 30)
                    return client.open

            self.assertTrue(lumod.run_client(scenario()))
            self.assertTrue(lumod.wait_output(r"WebSocket incoming", count=2))


if __name__ == "__main__":
    unittest.main()
