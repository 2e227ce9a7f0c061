#!/usr/bin/env python3
"""Updates that recover, end to end: DO_UPDATE installs the server's version whatever is
installed (the same version again, a newer one), and a run ended at any stage (the installer
and everything it started killed, the installer alone killed while rpm goes on, the network
cut at any byte) leaves an application that starts; the next run then finishes the job, with
exactly one version recorded by rpm and whole, starting, and a working maintenance copy.

DO_UPDATE runs in a window on an X server of the test's own; every case runs for an
installation as root and for a per-user one. The kills wait on what the run does (its log,
its requests, rpm's scripts held through HOLD_VARIABLE), never on time.

Usage: recovery_test.py <build folder>. Needs root, private namespaces and Xvfb; skipped
(code 77) without them.
"""
import os
import shutil
import sys
import time
import unittest

from demo_packages import HOLD_VARIABLE
from harness import start_with_x
from installer_window import FAILED, FRAME_TITLE, UPDATE_DONE
from sandbox import skip_unless_available

BUILD_DIR = None
OLD_VERSION = "1.0"
NEWER_VERSION = "22.7248.47.0"
OWNERS = (("root", False), ("per-user", True))


class RecoveryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x, cls.h = start_with_x(BUILD_DIR)
        cls.app = cls.h.demo_app()
        cls.h.site.publish_app(cls.app)
        cls.h.start_server()

    @classmethod
    def tearDownClass(cls):
        cls.h.close()
        cls.x.close()

    # One installation ---------------------------------------------------------------------

    def install(self, version, unprivileged):
        """A fresh home with `version` installed as an earlier run would have; returns the
        home and the application's folder."""
        self.h.site.clear_failures()
        home = self.h.new_home(unprivileged)
        # The install prefix of root runs is shared by the class's cases.
        self.h.sandbox.run(["rm", "-rf", self.h.install_folder(home, unprivileged)])
        folder = self.h.install_app(self.h.demo_app(version), home, unprivileged)
        return home, folder

    def start_update(self, home, folder, unprivileged, env=None):
        return self.h.start_installer(
            "--mode=4", "--installer_mode_version=1", "--target=0", "--install_path=" + folder,
            home=home, unprivileged=unprivileged, env={**self.x.env(), **(env or {})})

    def update(self, home, folder, unprivileged, env=None):
        """DO_UPDATE until the window shows the run's end, which is then closed as the user
        would; returns the InstallerRun and the line that marked the end."""
        started = self.start_update(home, folder, unprivileged, env)
        end = started.wait_for_line(UPDATE_DONE, FAILED)
        window = self.x.find_visible_window(FRAME_TITLE, started.process) if end else None
        if window is not None:
            self.x.request_close(window)
        return started.finish(), end

    def executable(self, folder):
        return os.path.join(folder, self.app.executable_name)

    def assert_whole(self, home, folder, unprivileged, version):
        """`version` alone recorded, whole, starting, with a maintenance copy that runs."""
        self.assertEqual(self.h.installed_versions(home, unprivileged), [version])
        verified = self.h.verify_app(home, unprivileged)
        self.assertEqual(verified.returncode, 0, verified.stdout.decode(errors="replace"))
        self.assertEqual(self.h.started_version(self.executable(folder), home, unprivileged),
                         version)
        # The maintenance copy asks the server whether a newer version exists: none.
        check = self.h.run_program(os.path.join(folder, "maintenance"), "--mode=2",
                                   "--cur_version=" + self.app.version, "--target=0",
                                   home=home, unprivileged=unprivileged)
        self.assertEqual(check.code, 0, check)

    def assert_recovers(self, home, folder, unprivileged):
        """The application still starts, and a second run finishes the update."""
        self.assertIsNotNone(
            self.h.started_version(self.executable(folder), home, unprivileged),
            self.h.installed_versions(home, unprivileged))
        self.h.site.clear_failures()
        run, end = self.update(home, folder, unprivileged)
        self.assertIsNotNone(end, run)
        self.assertEqual(run.code, 0, run)
        self.assertIn(UPDATE_DONE, end)
        self.assert_whole(home, folder, unprivileged, self.app.version)

    # The cases ----------------------------------------------------------------------------

    def test_the_servers_version_installs_over_the_same_or_a_newer_one(self):
        for owner, unprivileged in OWNERS:
            for installed in (self.app.version, NEWER_VERSION):
                with self.subTest(owner=owner, installed=installed):
                    home, folder = self.install(installed, unprivileged)
                    run, end = self.update(home, folder, unprivileged)
                    self.assertEqual(run.code, 0, run)
                    self.assertIn(UPDATE_DONE, end or "")
                    self.assert_whole(home, folder, unprivileged, self.app.version)
                    # A repeated run repairs the installation again.
                    run, _ = self.update(home, folder, unprivileged)
                    self.assertEqual(run.code, 0, run)
                    self.assert_whole(home, folder, unprivileged, self.app.version)

    def test_a_run_killed_at_any_stage_is_finished_by_the_next(self):
        package = self.h.site.package_path(self.app.rpm_name)

        def downloading(started, hold):
            deadline = time.monotonic() + 120
            while not any(r["path"] == package for r in self.h.requests()[self.seen:]):
                self.assertLess(time.monotonic(), deadline, "the package was never asked for")
                time.sleep(0.05)
            started.kill()

        def held(script, alone=False):
            def kill(started, hold):
                # The scripts before this one go on.
                for earlier in ("pre", "post")[:("pre", "post").index(script)]:
                    with open(os.path.join(hold, earlier + ".go"), "w"):
                        pass
                self.assertTrue(started.wait_for_file(os.path.join(hold, script + ".reached")),
                                "rpm's %" + script + " script was never reached")
                if not alone:
                    started.kill()
                    return
                started.kill_installer_alone()
                # rpm goes on (or ends on its closed output) without its installer.
                with open(os.path.join(hold, script + ".go"), "w"):
                    pass
                self.wait_for_rpm_end()
            return kill

        def at_line(*texts):
            def kill(started, hold):
                self.assertIsNotNone(started.wait_for_line(*texts), texts)
                started.kill()
            return kill

        # (stage, how the run is ended, whether rpm's scripts hold, the package's failure)
        cases = [
            ("while downloading", downloading, False, {"stall": 1000}),
            ("inside %pre", held("pre"), True, None),
            ("inside %post", held("post"), True, None),
            ("installer alone inside %post", held("post", alone=True), True, None),
            ("during the injection", at_line("/mlib-", "/maintenance"), False, None),
            ("at the finish page", at_line(UPDATE_DONE), False, None),
        ]
        for owner, unprivileged in OWNERS:
            for stage, end_run, holds, fault in cases:
                with self.subTest(owner=owner, stage=stage):
                    home, folder = self.install(OLD_VERSION, unprivileged)
                    if fault:
                        self.h.site.fail(package, **fault)
                    hold = self.h.hold_folder()
                    self.seen = len(self.h.requests())
                    started = self.start_update(home, folder, unprivileged,
                                                env={HOLD_VARIABLE: hold} if holds else None)
                    end_run(started, hold)
                    self.assert_recovers(home, folder, unprivileged)

    def test_a_cut_download_keeps_the_old_version_and_the_next_run_updates(self):
        package = self.h.site.package_path(self.app.rpm_name)
        size = os.path.getsize(self.app.rpm)
        for owner, unprivileged in OWNERS:
            for cut in (0, 1, size // 2, size - 1):
                with self.subTest(owner=owner, cut=cut):
                    home, folder = self.install(OLD_VERSION, unprivileged)
                    self.h.site.fail(package, truncate=cut)
                    run, end = self.update(home, folder, unprivileged)
                    self.assertIn(FAILED, end or "", run)
                    self.assertEqual(run.code, 1, run)
                    self.assertEqual(self.h.installed_versions(home, unprivileged),
                                     [OLD_VERSION])
                    self.assert_recovers(home, folder, unprivileged)

    def wait_for_rpm_end(self, timeout=120):
        deadline = time.monotonic() + timeout
        while self.h.sandbox.run(["pgrep", "-x", "rpm"]).returncode == 0:
            self.assertLess(time.monotonic(), deadline, "rpm did not end")
            # rpm runs on its own: there is nothing to wait on but the next look.
            time.sleep(0.05)


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    if not shutil.which("Xvfb"):
        sys.exit(77)
    unittest.main()
