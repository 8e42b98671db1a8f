"""Shows the logs of a test's daemons when a case or its set-up fails, before the harness removes
them with the daemon's state folder.

A harness registers each daemon (an object whose `daemon_logs()` gives (title, path) pairs) while
its folder exists and calls `release` just before removing the folder. When unittest reports an
error or failure (of a case, a subtest, or a class or module set-up), the logs of every daemon
registered then go to standard error: unittest reports it before tear-down and clean-ups run. A
folder removed while the failure is still on its way out (a daemon in a with block, or removed
in a finally clause of the case) has its daemon's logs shown by `release`."""
import sys
import tempfile
import threading
import unittest
import weakref

TAIL = 20000  # characters of each log, from its end

_lock = threading.Lock()
_live = []  # weak references to the registered daemons, in order


def register(daemon):
    with _lock:
        if not any(ref() is daemon for ref in _live):
            _live.append(weakref.ref(daemon))


def release(daemon, exc=None):
    """Before daemon's folder goes: shows its logs when exc, or the exception being handled
    (in an except or finally clause), is a failure rather than a skip; then forgets it."""
    if exc is None:
        exc = sys.exc_info()[1]
    if exc is not None and not isinstance(exc, unittest.SkipTest):
        show(daemon, "its folder was removed as %s went by" % type(exc).__name__)
    with _lock:
        _live[:] = [ref for ref in _live if ref() is not None and ref() is not daemon]


class StateFolder(tempfile.TemporaryDirectory):
    """A daemon's temporary state folder: the daemon is registered while it exists and
    released when it is removed."""

    def __init__(self, daemon, prefix):
        super().__init__(prefix=prefix)
        self._daemon = daemon
        register(daemon)

    def cleanup(self):
        release(self._daemon)
        super().cleanup()


def show(daemon, why):
    try:
        logs = daemon.daemon_logs()
    except Exception as e:  # a harness caught half made: say so, and let the report go on
        logs = []
        sys.stderr.write("\n==== the logs of %r are not known (%r)\n" % (daemon, e))
    for title, path in logs:
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError as e:
            text = "(not read: %s)" % e
        cut = len(text) > TAIL
        sys.stderr.write("\n==== %s (%s)%s; shown because %s\n%s\n==== end of %s\n"
                         % (title, path, ", its last %d characters" % TAIL if cut else "", why,
                            text[-TAIL:], title))
    sys.stderr.flush()


def _show_all(test):
    with _lock:
        daemons = [ref() for ref in _live if ref() is not None]
    for daemon in daemons:
        show(daemon, "%s failed" % test)


def _hook(name):
    original = getattr(unittest.TestResult, name)

    def reported(self, test, *args):
        if args[-1] is not None:  # the error; None for a subtest that passed
            _show_all(args[0] if name == "addSubTest" else test)
        return original(self, test, *args)
    reported.daemon_logs_hook = True
    setattr(unittest.TestResult, name, reported)


if not getattr(unittest.TestResult.addError, "daemon_logs_hook", False):
    for _name in ("addError", "addFailure", "addSubTest"):
        _hook(_name)
