"""The run command (scripts/run.sh) on a finished build, for the browser tests that need the real
daemons on the simulated board: its own state folder, portad's and lumod's ports held for it
(portad_harness.hold_port). Prints one JSON line {"url", "state", "board", "kvx3sim"} once the
daemons are up and lumod has written the output status; stops the run as Ctrl-C does (SIGTERM)
when standard input closes, and kills what is left of the run after a deadline.

usage: rundaemons.py BUILD_DIR"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "src", "server", "rest", "test"))
sys.path.insert(0, os.path.join(ROOT, "scripts", "test"))
import portad_harness  # noqa: E402
from run_design_loads import run_logs  # noqa: E402
from test_run_command import run_processes  # noqa: E402

STOP_S = 60


def main(build):
    state = tempfile.mkdtemp(prefix="webui-run-")
    port = portad_harness.hold_port()
    env = dict(os.environ, RUN_BUILD_DIR=build, RUN_STATE_DIR=state, PORTAD_PORT=str(port),
               LUMOD_WEBSOCKET_PORT=str(portad_harness.hold_port()))
    env.pop("PORTAD_LUMOD_WEBSOCKET_URL", None)
    env.pop("LUMOD_COLORFRONT_LUT_DIR", None)
    out = open(os.path.join(state, "run.out"), "wb")
    run = subprocess.Popen([os.path.join(ROOT, "scripts", "run.sh")], env=env, stdin=subprocess.DEVNULL,
                           stdout=out, stderr=out, start_new_session=True)
    url = "http://127.0.0.1:%d" % port

    def up():
        try:
            with open(os.path.join(state, "mnt", "daemonKey")) as f:
                key = f.read().strip()
            req = urllib.request.Request(url + "/v2/outputStatus", headers={"X-API-KEY": key})
            with urllib.request.urlopen(req, timeout=5) as r:
                return json.loads(r.read() or b"{}").get("sdiFormat") not in (None, "Unknown")
        except (OSError, ValueError):
            return False

    ready = portad_harness.wait_until(lambda: run.poll() is None and up(), 120)
    if ready:
        print(json.dumps({"url": url, "state": state, "board": os.path.join(state, "kvx3sim"),
                          "kvx3sim": os.path.join(build, "bin", "kvx3sim")}), flush=True)
        sys.stdin.read()
    else:
        sys.stderr.write("the run did not come up:\n")
        for title, path in run_logs(state):
            with open(path, errors="replace") as f:
                sys.stderr.write("--- %s\n%s\n" % (title, f.read()[-4000:]))
    if run.poll() is None:
        run.send_signal(signal.SIGTERM)
    try:
        run.wait(STOP_S)
    except subprocess.TimeoutExpired:
        pass
    for pid in run_processes(state):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    subprocess.run(["rm", "-rf", state])
    return 0 if ready else 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1]))
