"""lumod as a process on the simulated board: command line, card search, logs, signals."""
import glob
import os
import re
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumod_harness as lh  # noqa: E402

TAVO_3DLUT = "0x10922400"
TAVO_DIAGS = "0x10922499"


class CommandLine(unittest.TestCase):
    def test_arguments_and_boards(self):
        # (name, boards, arguments, runs, lines expected in the output)
        cases = [
            ("found", [TAVO_3DLUT], [], True, [r"found device index 0"]),
            ("not found", [], [], False, [r"device not found"]),
            # The product's card showing another design: found, to be given the product's.
            ("diagnostics design", [TAVO_DIAGS], [], True,
             [r"card 0 holds no design of the product's 0x10922499", r"found device index 0"]),
            ("-d 2 without board 2", [TAVO_3DLUT], ["-d", "2"], True,
             [r'command line argument "device" is "2"']),
            ("-d empty", [], ["-d", ""], True, [r'command line argument "device" is "0"']),
            ("-d abc", [TAVO_3DLUT], ["-d", "abc"], False, [r"invalid device index 'abc'"]),
            ("unknown option", [TAVO_3DLUT], ["--bogus"], False, [r"Unknown option 'bogus'"]),
        ]
        for name, boards, args, runs, lines in cases:
            with self.subTest(name):
                lumod = lh.Lumod(boards=boards)
                lumod.extra_env["ORVU_PLATFORM_ROOT"] = lumod.dir("root")
                try:
                    if runs:
                        lumod.start(args)
                        self.assertTrue(lumod.wait_output(r"feature initialize done"),
                                        lumod.output())
                        self.assertEqual(lumod.stop(), 0)
                        out = lumod.output()
                    else:
                        code, out = lumod.run(args)
                        self.assertEqual(code, 1, out)
                    for line in lines:
                        self.assertRegex(out, line)
                finally:
                    lumod.close()

    def test_help(self):
        lumod = lh.Lumod()
        try:
            code, out = lumod.run(["--help"])
            self.assertEqual(code, 0)
            for text in ("Device index", "Force the webserver port number.",
                         "Write qDebug etc to Log File"):
                self.assertIn(text, out)
        finally:
            lumod.close()

    def test_every_part_is_in_the_build_and_runs(self):
        with lh.Lumod() as lumod:
            self.assertTrue(lumod.wait_output(r"feature initialize done"), lumod.output())
            self.assertNotRegex(lumod.output(), r"not in this build")
            self.assertTrue(lumod.running())


class Logs(unittest.TestCase):
    def test_debug_log_file_name_and_line_format(self):
        with lh.Lumod(args=["-w"]) as lumod:
            found = lh.wait_for(lambda: glob.glob(os.path.join(lumod.log_dir, "lumod_debug_*.log")))
            self.assertTrue(found)
            name = os.path.basename(found[0])
            self.assertRegex(name, r"^lumod_debug_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}\.log$")

            def starting():
                with open(found[0]) as f:
                    return re.search(r"^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d:\d{3} \[I\] \S.* line:\d+ "
                                     r"lumod starting up$", f.read(), re.M)
            self.assertTrue(lh.wait_for(starting))
            self.assertEqual(lumod.stop(), 0)

    def test_unwritable_log_folder_keeps_the_console(self):
        lumod = lh.Lumod()
        try:
            missing = os.path.join(lumod.state, "missing", "log")
            lumod.log_dir = missing
            lumod.start(["-w"])
            self.assertTrue(lumod.wait_output(r"lumod starting up"), lumod.output())
            self.assertRegex(lumod.output(), r"Error opening log file ' .*%s/lumod_debug_" % missing)
            self.assertEqual(lumod.stop(), 0)
        finally:
            lumod.close()

    def test_eleven_crash_logs_leave_ten(self):
        lumod = lh.Lumod()
        try:
            for i in range(11):
                path = os.path.join(lumod.log_dir, "lumod_crash_2020-01-01T00-00-%02d.log" % i)
                with open(path, "w") as f:
                    f.write("old\n")
                os.utime(path, (1577836800 + i, 1577836800 + i))
            lumod.start([])
            self.assertTrue(lumod.wait_output(r"feature initialize done"))
            left = sorted(glob.glob(os.path.join(lumod.log_dir, "lumod_crash_*.log")))
            self.assertEqual(len(left), 10)
            self.assertNotIn("lumod_crash_2020-01-01T00-00-00.log", [os.path.basename(p) for p in left])
        finally:
            lumod.close()


class Signals(unittest.TestCase):
    def test_quit_signals_end_with_zero(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig.name):
                with lh.Lumod() as lumod:
                    self.assertTrue(lumod.wait_output(r"feature initialize done"))
                    self.assertEqual(lumod.stop(sig), 0)
                    self.assertIn("lumod shutting down", lumod.output())
                    self.assertIn("feature release done", lumod.output())

    def test_quit_signal_ends_the_wait_for_a_card(self):
        # Started as a shell starts a job in the background: SIGINT and SIGQUIT ignored.
        def as_background_job():
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            signal.signal(signal.SIGQUIT, signal.SIG_IGN)
        for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM):
            with self.subTest(sig.name):
                lumod = lh.Lumod()
                try:
                    lumod.board("fail", "open", "1000000")
                    lumod.start([], preexec_fn=as_background_job)
                    self.assertTrue(lumod.wait_output(r"card does not open: tried again"),
                                    lumod.output())
                    lumod.proc.send_signal(sig)
                    # Within a pause of the wait, not at the end of the search.
                    self.assertEqual(lumod.proc.wait(lh.WAIT_S), 0, lumod.output())
                    self.assertIn("quit signal while waiting for the card", lumod.output())
                finally:
                    lumod.close()

    def test_sigsegv_leaves_a_crash_log(self):
        with lh.Lumod() as lumod:
            self.assertTrue(lumod.wait_output(r"feature initialize done"))
            self.assertEqual(lumod.stop(signal.SIGSEGV), 1)
            self.assertTrue(glob.glob(os.path.join(lumod.log_dir, "lumod_crash_*.log")))

    def test_sigpipe_is_ignored(self):
        with lh.Lumod() as lumod:
            self.assertTrue(lumod.wait_output(r"feature initialize done"))
            lumod.proc.send_signal(signal.SIGPIPE)
            time.sleep(0.5)
            self.assertTrue(lumod.running())


if __name__ == "__main__":
    unittest.main()
