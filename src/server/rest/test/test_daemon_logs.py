"""The harness shows portad's log when a case or its class set-up fails, before the state folder
with the log is removed: a set-up that raises, a case that fails inside a with block (the folder
goes while the failure is on its way out), a case that fails with the daemon removed by its
clean-up; and only then, not for a case that passes or is skipped."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = '''
import unittest
from portad_harness import Portad


class SetUpFails(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.portad = Portad().start()
        cls.addClassCleanup(cls.portad.__exit__)
        raise RuntimeError("set-up refused")

    def test_never_runs(self):
        pass


class Cases(unittest.TestCase):
    def test_fails_in_a_with_block(self):
        with Portad() as d:
            self.assertEqual(d.request("GET", "/v2/no-such-route").status, 200)

    def test_fails_with_the_daemon_in_its_clean_up(self):
        d = Portad().start()
        self.addCleanup(d.__exit__)
        self.fail("refused")

    def test_passes(self):
        with Portad():
            pass

    def test_skipped(self):
        with Portad():
            raise unittest.SkipTest("not here")
'''


class LogsOfFailedCases(unittest.TestCase):
    def test_the_log_of_each_failed_case_or_set_up_is_shown_once(self):
        with tempfile.TemporaryDirectory(prefix="daemon-logs-test-") as folder:
            with open(os.path.join(folder, "failing_cases.py"), "w") as f:
                f.write(CASES)
            env = dict(os.environ, PYTHONPATH=HERE + os.pathsep + os.environ.get("PYTHONPATH", ""))
            run = subprocess.run([sys.executable, "-m", "unittest", "-v", "failing_cases"], cwd=folder,
                                 env=env, capture_output=True, text=True, timeout=300)
        out = run.stdout + run.stderr
        self.assertNotEqual(run.returncode, 0, out)
        shown = [line for line in out.splitlines() if line.startswith("==== portad log")]
        # the with block's daemon by its failure on the way out, the others by the failed case
        for case in ["setUpClass (failing_cases.SetUpFails) failed", "removed as AssertionError",
                     "test_fails_with_the_daemon_in_its_clean_up (failing_cases.Cases."]:
            self.assertEqual(len([line for line in shown if case in line]), 1, (case, out))
        self.assertEqual(len(shown), 3, out)
        # what portad logged: its start line, in each of the three
        self.assertEqual(out.count("webserver started at: '127.0.0.1:"), 3, out)


if __name__ == "__main__":
    unittest.main()
