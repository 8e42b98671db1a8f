"""Storage failures of the running portad: a full configuration disk (a small tmpfs) refuses
changes with 507 and the reason until a save succeeds again, and a Wi-Fi password that cannot
be stored is answered as an error."""
import os
import subprocess
import time
import unittest

from portad_harness import Portad, wait_until

ORG = "/v2/system/config"


def can_mount():
    if os.geteuid() != 0:
        return False
    probe = "/tmp/portad-tmpfs-probe-%d" % os.getpid()
    os.makedirs(probe, exist_ok=True)
    try:
        ok = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                            capture_output=True).returncode == 0
        if ok:
            subprocess.run(["umount", probe], check=True)
        return ok
    finally:
        os.rmdir(probe)


def fill(folder):
    """Writes a file until the disk is full; answers its path."""
    path = os.path.join(folder, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)
    return path



class FullDisk(unittest.TestCase):
    @unittest.skipUnless(can_mount(), "needs root to mount a small tmpfs for the configuration")
    def test_changes_are_refused_while_the_configuration_cannot_be_saved(self):
        d = Portad()
        config = d.dir("config")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", config], check=True)
        try:
            d.start()

            def org():
                return d.request("GET", ORG, daemon=True).json().get("systemOrganizationName")

            def put(name):
                return d.request("PUT", ORG, {"systemOrganizationName": name}, daemon=True)

            self.assertEqual(put("before").status, 200)
            filler = fill(config)
            # The change that meets the full disk was already acknowledged; the failed save
            # is logged as an error and every later change is refused with the reason.
            self.assertEqual(put("unsaved").status, 200)
            self.assertTrue(wait_until(lambda: "no space left" in d.read_log(), 15), d.read_log())
            for name in ["refused-1", "refused-2"]:
                r = put(name)
                self.assertEqual(r.status, 507, r.body)
                self.assertIn(b"no space left", r.body)
            self.assertEqual(org(), "unsaved")
            # Reads and the daemons' memory-only status go on.
            self.assertEqual(d.request("PUT", "/v2/status", {"cpuBusy": True}, daemon=True).status, 200)
            time.sleep(1.5)
            self.assertEqual(d.read_log().count("no space left"), 1)

            os.remove(filler)
            self.assertTrue(wait_until(lambda: put("after").status == 200, 15))
            self.assertTrue(wait_until(lambda: "saved again" in d.read_log(), 15), d.read_log())
            self.assertEqual(d.stop(), 0)
            again = Portad(state=d.state).start()
            try:
                r = again.request("GET", ORG, daemon=True)
                self.assertEqual(r.json().get("systemOrganizationName"), "after")
            finally:
                again.stop()
        finally:
            d.stop()
            subprocess.run(["umount", config])
            d.tmp.cleanup()


class WifiPassword(unittest.TestCase):
    def test_a_password_that_cannot_be_stored_is_an_error(self):
        with Portad() as d:
            ok = d.request("PUT", "/v2/wifiConfig", {"wifiNetwork": "net0"}, daemon=True)
            self.assertEqual(ok.status, 200)
            # A folder where the password file belongs: it cannot be written.
            os.makedirs(os.path.join(d.dir("mnt"), "wifiPass"))
            r = d.request("PUT", "/v2/wifiConfig", {"wifiPassword": "abcdefgh", "wifiNetwork": "net1"},
                          daemon=True)
            self.assertEqual(r.status, 500, r.body)
            self.assertIn(b"Wi-Fi password cannot be written", r.body)
            self.assertEqual(d.request("GET", "/v2/wifiConfig", daemon=True).json().get("wifiNetwork"), "net0")


if __name__ == "__main__":
    unittest.main()
