#!/usr/bin/env python3
"""DO_UPDATE end to end, in a window on an X server of the test's own: an installed earlier
version is replaced by the server's rpm, and the window's finish page, closed, ends the run
with 0; a failed update shows the failure page, which closed ends the run with 1, and the
earlier version stays installed and still starts.

Usage: update_test.py <build folder>. Needs root, private namespaces and Xvfb; skipped
(code 77) without them.
"""
import os
import shutil
import sys
import unittest

from harness import OTHER_USER_ID, UPDATE_LOCK, Harness
from installer_window import FAILED, FRAME_TITLE, UPDATE_DONE
from sandbox import skip_unless_available
from update_site import ENCODING_SERVERS, LABELLING_SERVERS
from x11_session import XvfbSession

BUILD_DIR = None
OLD_VERSION = "1.0"


class UpdateTest(unittest.TestCase):
    def setUp(self):
        try:
            self.x = XvfbSession()
        except (OSError, RuntimeError) as e:
            self.skipTest("Xvfb cannot be started: %s" % e)
        self.addCleanup(self.x.close)
        self.h = Harness(BUILD_DIR)
        self.h.start()
        self.addCleanup(self.h.close)
        self.app = self.h.demo_app()
        self.h.site.publish_app(self.app)

    def install_old_version(self, home):
        return self.h.install_app(self.h.demo_app(OLD_VERSION), home)

    def started_version(self, folder, home):
        """The version of the installed application, as it reports when started."""
        return self.h.started_version(os.path.join(folder, self.app.executable_name), home)

    def update(self, home, folder, env=None):
        """Runs DO_UPDATE until the window shows the run's end, then closes the window as
        the user would; returns the InstallerRun and the line that marked the end."""
        started = self.h.start_installer(
            "--mode=4", "--installer_mode_version=1", "--target=0",
            "--install_path=" + folder, home=home, env={**self.x.env(), **(env or {})})
        # What the run leaves in its temporary folder is looked at after it.
        self.temporary = started.temporary
        end = started.wait_for_line(UPDATE_DONE, FAILED)
        window = self.x.find_visible_window(FRAME_TITLE, started.process) if end else None
        if window is not None:
            self.x.request_close(window)
        return started.finish(), end

    def test_another_users_temporary_folder_and_lock_file_keep_no_update_out(self):
        """Root's TMPDIR names a folder of another user, who could exchange root's fresh
        folders in it for their own: it is not used. The application folder is open to all
        (1777) and that user put a lock file in it: root, its owner, replaces it."""
        home = self.h.new_home()
        folder = self.install_old_version(home)
        self.h.sandbox.run(["chmod", "1777", folder], check=True)
        planted = self.h.run_as_other("sh", "-c", 'umask 077 && : > "$0"',
                                      os.path.join(folder, UPDATE_LOCK))
        self.assertEqual(planted.returncode, 0, planted)
        theirs = os.path.join(self.h.workdir, "theirs")
        os.makedirs(theirs)
        os.chown(theirs, OTHER_USER_ID, OTHER_USER_ID)
        os.chmod(theirs, 0o1777)
        self.h.start_server()
        run, end = self.update(home, folder, env={"TMPDIR": theirs})
        self.assertIsNotNone(end, run)
        self.assertIn(UPDATE_DONE, end, run)
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has(f"The temporary folder {theirs} is not used"), run)
        self.assertEqual(os.listdir(theirs), [])
        self.assertEqual(self.h.installed_version(home), self.app.version)
        lock = self.h.sandbox.run(["stat", "-c", "%u %a", os.path.join(folder, UPDATE_LOCK)])
        self.assertEqual(lock.stdout.decode().split(), ["0", "600"], lock)

    def test_the_installed_version_is_replaced_by_the_servers(self):
        home = self.h.new_home()
        folder = self.install_old_version(home)
        # Stale files named like the installer's libraries, in the application's folder and
        # in the folders an earlier maintenance copy kept its libraries in: the new copy
        # loads none of them, and the application's own stay.
        libraries = [n for n in os.listdir(os.path.join(BUILD_DIR, "lib"))
                     if n.startswith("libovra-") and ".so" in n]
        self.assertTrue(libraries)
        self.h.sandbox.run(["sh", "-c", 'app=$1; shift; for d in "$app" "$app/mlib-a" '
                            '"$app/mlib-b"; do mkdir -p "$d" || exit 1; for n; do '
                            'echo stale > "$d/$n" || exit 1; done; done', "sh", folder,
                            *libraries], check=True)
        # A server that compresses what it sends, as nginx set to compress packages does.
        package = self.h.site.package_path(self.app.rpm_name)
        self.h.site.compress(package)
        self.h.start_server()
        run, end = self.update(home, folder)
        self.assertIsNotNone(end, run)
        self.assertIn(UPDATE_DONE, end, run)
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has("GetUserInfo => per_user=false"), run)
        self.assertFalse(run.has(FAILED), run)
        self.assertEqual(self.h.installed_version(home), self.app.version)
        self.assertEqual(self.started_version(folder, home), self.app.version)
        paths = [r["path"] for r in self.h.requests()]
        self.assertEqual(paths, [self.h.site.schema_path(0), package])
        # The package is asked for as it lies there: its length is then known.
        asked = {name.lower(): value for name, value in self.h.requests()[1]["headers"].items()}
        self.assertEqual(asked.get("accept-encoding"), "identity")
        # The installer leaves its maintenance copy in the tree it deployed, and it runs: it
        # asks the server whether a newer version exists (none).
        check = self.h.run_program(os.path.join(folder, "maintenance"), "--mode=2",
                                   "--cur_version=" + self.app.version, "--target=0", home=home)
        self.assertEqual(check.code, 0, check)
        stale = self.h.sandbox.run(["cat", *(os.path.join(folder, n) for n in libraries)])
        self.assertEqual(stale.stdout.decode(), "stale\n" * len(libraries))

    def test_a_package_the_server_encodes_anyway_is_installed(self):
        """Asked for as it lies there, the package may still come encoded: it is installed
        as the package it is, however it came."""
        package = self.h.site.package_path(self.app.rpm_name)
        self.h.start_server()
        for name, how in ENCODING_SERVERS:
            with self.subTest(name):
                self.h.site.compress(package, **how)
                home = self.h.new_home()
                folder = self.install_old_version(home)
                run, end = self.update(home, folder)
                self.assertIsNotNone(end, run)
                self.assertIn(UPDATE_DONE, end, run)
                self.assertEqual(run.code, 0, run)
                self.assertEqual(self.h.installed_version(home), self.app.version)
                self.assertEqual(self.started_version(folder, home), self.app.version)

    def test_a_package_from_a_server_that_labels_cuts_or_pads_it(self):
        """A label that names no encoding keeps the package as it came, and it is installed;
        a cut encoded stream, however its end came, or bytes after its end fail the download:
        the old version stays, nothing of the package is left, and the log names the cause,
        never a disk write."""
        package = self.h.site.package_path(self.app.rpm_name)
        self.h.start_server()
        for name, how, whole, logged in LABELLING_SERVERS:
            with self.subTest(name):
                self.h.site.label(package, **how)
                home = self.h.new_home()
                folder = self.install_old_version(home)
                run, end = self.update(home, folder)
                self.assertIsNotNone(end, run)
                self.assertTrue(run.has(logged), run)
                self.assertFalse(run.has("Failed writing"), run)
                if whole:
                    self.assertIn(UPDATE_DONE, end, run)
                    self.assertEqual(run.code, 0, run)
                    self.assertEqual(self.h.installed_version(home), self.app.version)
                    continue
                self.assertIn(FAILED, end, run)
                self.assertTrue(run.has("UpdatePipeline - Rollback 6 -> 0"), run)
                self.assertEqual(run.code, 1, run)
                self.assertEqual(self.h.installed_version(home), OLD_VERSION)
                self.assertEqual(self.started_version(folder, home), OLD_VERSION)
                left = [f for _, _, files in os.walk(self.temporary) for f in files]
                self.assertNotIn(self.app.rpm_name, left, run)

    def test_a_failed_update_leaves_the_old_version_installed_and_starting(self):
        package = self.h.site.package_path(self.app.rpm_name)
        # (name, failing path, how it fails, whether the server is down, download folder
        # size (a file system too small for the package), line logged)
        # The rollback line names the failing stage: 3 the schema, 6 the download, 9 the
        # deployment.
        cases = [
            ("server down", None, None, True, None, "UpdatePipeline - Rollback 3 -> 0"),
            ("truncated package", package, {"truncate": 100}, False, None,
             "UpdatePipeline - Rollback 6 -> 0"),
            ("corrupt rpm", package, {"corrupt": 100}, False, None, "Deploy to dst error"),
            ("error status", package, {"status": 503}, False, None,
             "UpdatePipeline - Rollback 6 -> 0"),
            ("disk full", None, None, False, "4k", "UpdatePipeline - Rollback 6 -> 0"),
            # Ends through the download's stall time-out (a minute).
            ("stalled server", package, {"stall": 100}, False, None,
             "UpdatePipeline - Rollback 6 -> 0"),
        ]
        for name, path, fault, down, disk, line in cases:
            with self.subTest(name):
                home = self.h.new_home()
                folder = self.install_old_version(home)
                self.h.site.clear_failures()
                if path is not None:
                    self.h.site.fail(path, **fault)
                if not down:
                    self.h.start_server()
                env = None
                if disk:
                    small = os.path.join(self.h.workdir, f"small-{name.replace(' ', '-')}")
                    self.h.sandbox.mount_tmpfs(small, disk)
                    env = {"TMPDIR": small}
                run, end = self.update(home, folder, env)
                self.h.stop_server()
                self.assertIsNotNone(end, run)
                self.assertIn(FAILED, end)
                self.assertTrue(run.has(line), run)
                # Closing the failure page does not turn the failure into a success.
                self.assertEqual(run.code, 1, run)
                self.assertFalse(run.has("PIPELINE EXIT CODE"), run)
                self.assertEqual(self.h.installed_version(home), OLD_VERSION, name)
                self.assertEqual(self.started_version(folder, home), OLD_VERSION, name)


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    if not shutil.which("Xvfb"):
        sys.exit(77)
    unittest.main()
