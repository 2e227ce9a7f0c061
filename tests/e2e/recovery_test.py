#!/usr/bin/env python3
"""Updates that recover, end to end: DO_UPDATE installs the server's version whatever is
installed (the same version again, a newer one), and a run ended at any stage (the installer
and everything it started killed, the installer alone killed while rpm goes on, the network
cut at any byte) leaves an application that starts; the next run then finishes the job, with
exactly one version recorded by rpm and whole, starting, and a working maintenance copy.

A DO_UPDATE that fails leaves one version whole with a maintenance copy that runs, and its
exit code says which: 1 when the old version stays (the new maintenance copy, prepared before
the deployment, found no room), 44 when the new version is in place (it failed to start, or
its new maintenance copy could not be renamed into place: the earlier copy then stays).

The same holds for the other modes that change or fetch something: FULL_INSTALL killed at any
stage is finished by the next FULL_INSTALL; SELF_UPDATE killed while downloading the newer
installer, right after it or while starting it leaves the installed tree as it was and the
next SELF_UPDATE starts the new installer; PORTABLE and LAUNCHER killed while downloading,
right after it, during the injection or while starting the copy start the application on the
next run.

DO_UPDATE and FULL_INSTALL run in a window on an X server of the test's own; their cases run
for an installation as root and for a per-user one (SELF_UPDATE runs per user). The kills
wait on what the run does (its log, its requests, the rpm it starts, rpm's scripts held
through HOLD_VARIABLE), never on time.

Usage: recovery_test.py <build folder>. Needs root, private namespaces and Xvfb; skipped
(code 77) without them.
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import installer_window as w
from demo_packages import (FAIL_PREUN_VARIABLE, HELD_SCRIPTS, HOLD_VARIABLE, INSTALLER_NAME,
                           RECORD_VARIABLE, read_starts, wait_for_starts)
from harness import INSTALL_PREFIX, UNPRIVILEGED_ID, UPDATE_LOCK, Harness, start_with_x, tree
from installer_logs import logged_lines
from installer_window import FAILED, FRAME_TITLE, UPDATE_DONE
from sandbox import skip_unless_available

BUILD_DIR = None
OLD_VERSION = "1.0"
NEWER_VERSION = "22.7248.47.0"
# Newer than this build's own version: SELF_UPDATE fetches the installer published so.
NEWER_INSTALLER_VERSION = "22.7248.45.1"
# This build's own version: SELF_UPDATE then runs the installed maintenance copy.
SAME_INSTALLER_VERSION = "22.7248.45.0"
OWNERS = (("root", False), ("per-user", True))
# A failed DO_UPDATE after which the new version is in place (1: the old one stays).
UPDATE_DEPLOYED_CODE = 44


def entered(stage):
    """The end of the line a pipeline logs when it enters `stage` (a stage class)."""
    return "::" + stage + "]"


def maintenance_copy_size(build):
    """Bytes of the built installer and its libraries, which a maintenance copy holds."""
    library = os.path.join(build, "lib")
    files = [os.path.join(build, "bin", INSTALLER_NAME)] + [
        os.path.join(library, n) for n in os.listdir(library) if ".so" in n]
    return sum(os.path.getsize(f) for f in files if not os.path.islink(f))


class RecoveryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x, cls.h = start_with_x(BUILD_DIR)
        cls.app = cls.h.demo_app()
        cls.h.site.publish_app(cls.app)
        cls.h.start_server()
        # The disk of the failed-update cases holds the application and up to three
        # maintenance copies with their libraries (the one in place, the new one, one left
        # from a case before): a sanitized installer takes about a gigabyte.
        cls.disk_size = f"{max(1024, 3 * maintenance_copy_size(BUILD_DIR) // 2**20 + 256)}m"

    @classmethod
    def tearDownClass(cls):
        cls.h.close()
        cls.x.close()

    # One installation ---------------------------------------------------------------------

    def fresh_home(self, unprivileged=False):
        """A new home for a case; the folders of the cases before it go, since every case
        starts afresh (in sanitized builds they hold a gigabyte each)."""
        self.h.drop_runs()
        return self.h.new_home(unprivileged)

    def install(self, version, unprivileged):
        """A fresh home with `version` installed as an earlier run would have; returns the
        home and the application's folder."""
        self.h.site.clear_failures()
        home = self.fresh_home(unprivileged)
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
        if end is None:
            # Neither end was reached: the run's log says where it stopped.
            started.kill()
            return started.finish(), end
        window = self.x.find_visible_window(FRAME_TITLE, started.process)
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

    def test_an_installed_version_whose_uninstall_script_fails_is_replaced(self):
        """rpm records the new version and then ends with an error in the old one's %preun,
        which stays recorded too: the update still ends with the new version alone."""
        for owner, unprivileged in OWNERS:
            with self.subTest(owner=owner):
                home, folder = self.install(OLD_VERSION, unprivileged)
                run, end = self.update(home, folder, unprivileged,
                                       env={FAIL_PREUN_VARIABLE: "1"})
                self.assertEqual(run.code, 0, run)
                self.assertIn(UPDATE_DONE, end or "")
                self.assert_whole(home, folder, unprivileged, self.app.version)
                self.assert_recovers(home, folder, unprivileged)

    def test_a_run_killed_at_any_stage_is_finished_by_the_next(self):
        package = self.h.site.package_path(self.app.rpm_name)

        def downloading(started, hold):
            self.wait_for_request(package)
            started.kill()

        def held(script, alone=False):
            return lambda started, hold: self.kill_held(started, hold, script, alone)

        def at_line(*texts):
            return lambda started, hold: self.kill_at_line(started, *texts)

        def starting(started, hold):
            self.kill_while_starting(w.InstallerWindow(self.x, started, artifacts=None),
                                     UPDATE_DONE)

        # (stage, how the run is ended, whether rpm's scripts hold, the package's failure)
        cases = [
            ("while downloading", downloading, False, {"stall": 1000}),
            ("right after the download", at_line(entered("SelectDeployer")), False, None),
            ("while preparing the maintenance copy", at_line("/mlib-"), False, None),
            ("at rpm's start", held("pretrans"), True, None),
            ("inside %pre", held("pre"), True, None),
            ("inside %post", held("post"), True, None),
            ("installer alone inside %pre", held("pre", alone=True), True, None),
            ("installer alone inside %post", held("post", alone=True), True, None),
            ("right after the deployment", at_line(entered("InjectNewUpdater")), False, None),
            ("during the injection", at_line("Rename "), False, None),
            ("at the finish page", at_line(UPDATE_DONE), False, None),
            ("while starting the new version", starting, False, None),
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
                    with self.ended_if_left(started):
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

    # A failed update: either version whole, and the exit code says which ---------------------

    def install_on_a_disk_of_its_own(self, unprivileged):
        """OLD_VERSION installed on a file system of its own, with the maintenance copy an
        earlier update left there; returns the home and the application's folder."""
        self.h.site.clear_failures()
        home = self.fresh_home(unprivileged)
        folder = self.h.install_folder(home, unprivileged)
        self.h.sandbox.run(["rm", "-rf", folder])
        # Made by the user who installs, so that the folders above it are that user's.
        self.h.run_as(unprivileged, ["mkdir", "-p", folder], home)
        # The folder is the installing user's: another user's run may not lock it.
        self.h.sandbox.mount_tmpfs(folder, self.disk_size,
                                   owner=UNPRIVILEGED_ID if unprivileged else None)
        self.addCleanup(self.h.sandbox.run, ["umount", "--lazy", folder])
        self.h.install_app(self.h.demo_app(OLD_VERSION), home, unprivileged)
        run, _ = self.update(home, folder, unprivileged)
        self.assertEqual(run.code, 0, run)
        old = self.h.demo_app(OLD_VERSION).rpm
        options = ["--nodeps"] if unprivileged else []
        back = self.h.rpm(home, "--upgrade", "--oldpackage", *options, "--prefix", folder, old,
                          unprivileged=unprivileged)
        self.assertEqual(back.returncode, 0, back)
        return home, folder

    def listing(self, folder):
        """Every entry under `folder` with its checksum, as seen inside, but the update lock
        at its top."""
        listed = self.h.sandbox.run(["find", folder, "-mindepth", "1", "-not", "-path",
                                     os.path.join(folder, UPDATE_LOCK), "-exec", "sh", "-c",
                                     'for f; do printf "%s " "$f"; [ -f "$f" ] && '
                                     'sha256sum < "$f" || echo; done', "sh", "{}", "+"])
        return sorted(listed.stdout.decode(errors="replace").splitlines())

    def resize(self, folder, size):
        self.h.sandbox.run(["mount", "-o", f"remount,size={size}", folder], check=True)

    def test_a_failed_update_keeps_one_version_whole_and_its_exit_code_says_which(self):
        for owner, unprivileged in OWNERS:
            with self.subTest(owner=owner, outcome="no room for the new maintenance copy"):
                home, folder = self.install_on_a_disk_of_its_own(unprivileged)
                before = self.listing(folder)
                # Room for the package, none for a second copy of the installer.
                used = self.h.sandbox.run(["df", "-B1", "--output=used", folder], check=True)
                self.resize(folder, int(used.stdout.split()[-1]) + 256 * 1024)
                run, end = self.update(home, folder, unprivileged)
                self.assertIn(FAILED, end or "", run)
                self.assertEqual(run.code, 1, run)
                self.assertEqual(self.h.installed_versions(home, unprivileged), [OLD_VERSION])
                self.assertEqual(self.listing(folder), before)
                self.assert_whole(home, folder, unprivileged, OLD_VERSION)
                self.resize(folder, self.disk_size)
                self.assert_recovers(home, folder, unprivileged)

            with self.subTest(owner=owner, outcome="the new version is not found to start"):
                home, folder = self.install(OLD_VERSION, unprivileged)
                self.h.site.put_schema(0, {"linux": (self.app.archive_name, "NoSuchProgram"),
                                           "linux_rpm": (self.app.rpm_name, "NoSuchProgram")})
                self.addCleanup(self.h.site.publish_app, self.app)
                started = self.ended_at_the_end(self.start_update(home, folder, unprivileged))
                window = w.InstallerWindow(self.x, started, artifacts=None)
                self.assertIsNotNone(window.wait_for(UPDATE_DONE, FAILED), "no finish page")
                self.assertTrue(window.shows_ring(w.FINISH_BUTTON, 197), "no finish button")
                self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
                self.assertIsNotNone(window.wait_for(FAILED), "no failure page")
                self.assertTrue(window.request_close())
                run = started.finish()
                self.assertEqual(run.code, UPDATE_DEPLOYED_CODE, run)
                self.assertTrue(run.has("The run failed after its deployment: version "
                                        f"{self.app.version} is installed in"), run)
                self.assert_whole(home, folder, unprivileged, self.app.version)
                self.h.site.publish_app(self.app)
                self.assert_recovers(home, folder, unprivileged)

            with self.subTest(owner=owner, outcome="the new maintenance copy is not renamed"):
                home, folder = self.install_on_a_disk_of_its_own(unprivileged)

                def copies():
                    """The maintenance copies and their library folders, with checksums."""
                    return [e for e in self.listing(folder) if "maintenance" in e
                            or "/mlib-" in e]

                before = copies()
                hold = self.h.hold_folder()
                started = self.ended_at_the_end(self.start_update(
                    home, folder, unprivileged, env={HOLD_VARIABLE: hold}))
                for script in HELD_SCRIPTS[:-1]:
                    open(os.path.join(hold, script + ".go"), "w").close()
                self.assertTrue(started.wait_for_file(os.path.join(hold, "post.reached")),
                                started.log_tail())
                # The copy prepared before the deployment becomes a folder (the installing
                # user's, whose run must remove it), which rename(2) moves over no file.
                spoilt = self.h.run_as(unprivileged, [
                    "sh", "-c", 'for f in "$1"/.maintenance-*.new; do rm "$f" && mkdir "$f" '
                    '|| exit 1; done', "sh", folder], home)
                self.assertEqual(spoilt.returncode, 0, spoilt)
                open(os.path.join(hold, "post.go"), "w").close()
                window = w.InstallerWindow(self.x, started, artifacts=None)
                self.assertIsNotNone(window.wait_for(FAILED), started.log_tail())
                self.assertTrue(window.request_close())
                run = started.finish()
                self.assertEqual(run.code, UPDATE_DEPLOYED_CODE, run)
                self.assertEqual(copies(), before)
                self.assert_whole(home, folder, unprivileged, self.app.version)
                self.assert_recovers(home, folder, unprivileged)

    def used_bytes(self, folder):
        used = self.h.sandbox.run(["df", "-B1", "--output=used", folder], check=True)
        return int(used.stdout.split()[-1])

    def update_filling_up(self, home, folder, unprivileged, disk):
        """DO_UPDATE whose rpm finds no room left on the file system `disk` (a tmpfs) once
        its %pre script runs: the file system is shrunk to what it holds while the script
        holds, and given its size back once the run has ended. Returns the InstallerRun and
        the line that marked the end."""
        size = self.h.sandbox.run(["df", "-B1", "--output=size", disk], check=True)
        size = int(size.stdout.split()[-1])
        hold = self.h.hold_folder()
        started = self.ended_at_the_end(self.start_update(home, folder, unprivileged,
                                                          env={HOLD_VARIABLE: hold}))
        open(os.path.join(hold, "pretrans.go"), "w").close()
        self.assertTrue(started.wait_for_file(os.path.join(hold, "pre.reached")),
                        started.log_tail())
        # Nothing writes there while the script holds; a size below what the file system
        # holds is refused, so a write that slipped in is met by another try.
        for _ in range(10):
            shrunk = self.h.sandbox.run(["mount", "-o", f"remount,size={self.used_bytes(disk)}",
                                         disk])
            if shrunk.returncode == 0:
                break
        self.assertEqual(shrunk.returncode, 0, shrunk)
        for script in HELD_SCRIPTS[1:]:
            open(os.path.join(hold, script + ".go"), "w").close()
        end = started.wait_for_line(UPDATE_DONE, FAILED)
        window = self.x.find_visible_window(FRAME_TITLE, started.process) if end else None
        if window is not None:
            self.x.request_close(window)
        run = started.finish()
        self.resize(disk, size)
        return run, end

    def test_a_disk_that_fills_inside_rpm_fails_the_update_with_rpms_reason(self):
        """rpm's database or the application's folder without room once rpm's transaction
        has begun: the update fails with exit code 1 and rpm's own words in its first ERROR
        line, also where rpm itself ends with 0 (its database could not record the new
        version); the old version stays recorded, and the next run with room finishes the
        update."""
        for owner, unprivileged in OWNERS:
            with self.subTest(owner=owner, full="rpm database"):
                self.h.site.clear_failures()
                home = self.fresh_home(unprivileged)
                if unprivileged:
                    database = os.path.join(home, ".local", "share", "local_rpm_db")
                else:
                    evaluated = self.h.run_as(False, ["rpm", "--eval", "%_dbpath"], home)
                    database = evaluated.stdout.decode().strip()
                    self.assertTrue(database.startswith(home + os.sep), database)
                self.h.run_as(unprivileged, ["mkdir", "-p", database], home)
                self.h.sandbox.mount_tmpfs(database, "64m")
                self.addCleanup(self.h.sandbox.run, ["umount", "--lazy", database])
                made = self.h.run_as(unprivileged, ["rpmdb", "--initdb", "--dbpath", database],
                                     home)
                self.assertEqual(made.returncode, 0, made)
                folder = self.h.install_folder(home, unprivileged)
                self.h.sandbox.run(["rm", "-rf", folder])
                self.h.install_app(self.h.demo_app(OLD_VERSION), home, unprivileged)
                run, end = self.update_filling_up(home, folder, unprivileged, database)
                self.assertIn(FAILED, end or "", run)
                self.assertEqual(run.code, 1, run)
                first = run.first_error_line() or ""
                self.assertIn("rpm ended with code 0 but its database records", first, run)
                self.assertIn("error: sqlite failure", first, run)
                self.assertIn("database or disk is full", first, run)
                # No room is the disk's fault, not a refusal of the package.
                self.assertTrue(run.has(w.page_line(w.WRITE_FAILED)), run)
                self.assertEqual(self.h.installed_versions(home, unprivileged), [OLD_VERSION])
                self.assert_recovers(home, folder, unprivileged)

            with self.subTest(owner=owner, full="application folder"):
                home, folder = self.install_on_a_disk_of_its_own(unprivileged)
                run, end = self.update_filling_up(home, folder, unprivileged, folder)
                self.assertIn(FAILED, end or "", run)
                self.assertEqual(run.code, 1, run)
                first = run.first_error_line() or ""
                self.assertIn("Install finished with error 1: error: unpacking of archive "
                              "failed on file " + folder, first, run)
                self.assertIn("cpio: write failed", first, run)
                self.assertTrue(run.has(w.page_line(w.WRITE_FAILED)), run)
                self.assertEqual(self.h.installed_versions(home, unprivileged), [OLD_VERSION])
                self.assert_recovers(home, folder, unprivileged)

    # Runs at once --------------------------------------------------------------------------

    def wait_for_ends(self, home, earlier, count, timeout=300):
        """The lines of the runs in `home` that reached their end (the finish or the failure
        page) after line `earlier` of its log, once there are `count` of them (or those there
        are when the time runs out)."""
        deadline = time.monotonic() + timeout
        while True:
            ends = [line for line in logged_lines(home)[earlier:]
                    if UPDATE_DONE in line or FAILED in line]
            if len(ends) >= count or time.monotonic() > deadline:
                return ends
            # The log is a file: there is nothing to wait on but the next look.
            time.sleep(0.1)

    def close_windows(self, count, timeout=60):
        """Once `count` update windows are shown, closes them all, as their users would."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.x.run("xdotool", "search", "--onlyvisible", "--name", FRAME_TITLE)
            windows = found.stdout.split()
            if len(windows) >= count or time.monotonic() > deadline:
                break
            # xdotool has no wait for a window to appear.
            time.sleep(0.1)
        for window in windows:
            self.x.request_close(int(window))

    def start_held_update(self, unprivileged):
        """An installation updated once (its maintenance copy and library folder in place)
        and a second update started on it, held in rpm's %pretrans script; returns the home,
        the application's folder, the held run and its hold folder."""
        home, folder = self.install(OLD_VERSION, unprivileged)
        run, _ = self.update(home, folder, unprivileged)
        self.assertEqual(run.code, 0, run)
        hold = self.h.hold_folder()
        held = self.ended_at_the_end(
            self.start_update(home, folder, unprivileged, env={HOLD_VARIABLE: hold}))
        self.assertTrue(held.wait_for_file(os.path.join(hold, "pretrans.reached")),
                        held.log_tail())
        return home, folder, held, hold

    def test_two_updates_of_one_folder_at_once_leave_one_version_whole(self):
        """The second run waits until the first has renamed its maintenance copy into place
        and removed what the copy it replaced used; then it deploys again. Both succeed."""
        for owner, unprivileged in OWNERS:
            with self.subTest(owner=owner):
                home, folder, first, hold = self.start_held_update(unprivileged)
                second = self.ended_at_the_end(self.start_update(home, folder, unprivileged))
                self.assertIsNotNone(second.wait_for_line("is running, waiting for its end"),
                                     second.log_tail())
                for script in HELD_SCRIPTS:
                    open(os.path.join(hold, script + ".go"), "w").close()
                ends = self.wait_for_ends(home, first.earlier_lines, 2)
                self.assertEqual(len(ends), 2, first.log_tail())
                self.close_windows(2)
                runs = [first.finish(), second.finish()]
                self.assertEqual([r.code for r in runs], [0, 0], runs)
                self.assertFalse(any(r.has(FAILED) for r in runs), runs)
                self.assert_whole(home, folder, unprivileged, self.app.version)
                # The copies took turns (the first update's in mlib-a, then mlib-b, then
                # mlib-a): no prepared copy is left, and only the library folder in use.
                listed = self.h.sandbox.run(["ls", "-A", folder], check=True).stdout.decode()
                self.assertEqual([n for n in listed.split()
                                  if n.startswith((".maintenance", "mlib-"))], ["mlib-a"])

    def test_a_self_update_beside_an_update_copies_the_folder_whole(self):
        """The self-update's copy of the folder waits for the update's end; the maintenance
        copy it starts then updates in turn."""
        stand_in = os.path.join(self.h.workdir, "same-installer", INSTALLER_NAME)
        os.makedirs(os.path.dirname(stand_in), exist_ok=True)
        shutil.copy(self.app.script, stand_in)
        # Not newer than this build: the self-update runs the installed maintenance copy.
        self.h.site.publish_installer(stand_in, SAME_INSTALLER_VERSION)
        home, folder, update, hold = self.start_held_update(True)
        self_update = self.ended_at_the_end(self.h.start_installer(
            "--mode=3", "--target=0", "--install_path=" + folder, home=home,
            unprivileged=True, env=self.x.env()))
        self.assertIsNotNone(self_update.wait_for_line("is running, waiting for its end"),
                             self_update.log_tail())
        for script in HELD_SCRIPTS:
            open(os.path.join(hold, script + ".go"), "w").close()
        self.assertEqual(self_update.finish().code, 0, self_update.log_tail())
        # The update and the maintenance copy the self-update started, in DO_UPDATE.
        ends = self.wait_for_ends(home, update.earlier_lines, 2)
        self.assertEqual(len(ends), 2, update.log_tail())
        self.assertFalse(any(FAILED in line for line in ends), ends)
        self.close_windows(2)
        self.assertEqual(update.finish().code, 0)
        self.assert_whole(home, folder, True, self.app.version)

    def test_another_users_lock_on_the_folder_keeps_no_update_waiting(self):
        """Any user may open root's application folder and hold the kernel's lock on it;
        none but root may open the update lock inside it. Root's update goes on at once."""
        home, folder = self.install(OLD_VERSION, False)
        ready = self.h.hold_folder()
        other = self.h.sandbox.popen(
            Harness._unprivileged() + ["flock", "--shared", folder, "sh", "-c",
                                       'touch "$0/held" && exec sleep 600', ready],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

        def end_other():
            os.killpg(other.pid, signal.SIGKILL)
            other.wait()

        self.addCleanup(end_other)
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(ready, "held")):
            self.assertIsNone(other.poll(), "the other user could not lock the folder")
            self.assertLess(time.monotonic(), deadline, "the other user never held the folder")
            # A file made by another program: there is nothing to wait on but the next look.
            time.sleep(0.05)
        run, end = self.update(home, folder, False)
        self.assertIn(UPDATE_DONE, end or "", run)
        self.assertEqual(run.code, 0, run)
        self.assertFalse(run.has("is running, waiting for its end"), run)
        refused = self.h.run_as(True, ["flock", "--shared", "--nonblock",
                                       os.path.join(folder, UPDATE_LOCK), "true"], home)
        self.assertNotEqual(refused.returncode, 0, refused)
        self.assert_whole(home, folder, False, self.app.version)

    def test_a_cancel_while_rpm_runs_waits_for_it_in_a_window_still_drawn(self):
        """A cancel confirmed while rpm's scripts run: the window goes on drawing and says
        that the installation is being finished; the run ends when rpm does, with the code of
        a new version in place, and that version has its maintenance copy."""
        for mode in ("DO_UPDATE", "FULL_INSTALL"):
            with self.subTest(mode=mode):
                hold = self.h.hold_folder()
                if mode == "DO_UPDATE":
                    home, folder = self.install(OLD_VERSION, False)
                    started = self.ended_at_the_end(
                        self.start_update(home, folder, False, env={HOLD_VARIABLE: hold}))
                    window = w.InstallerWindow(self.x, started, artifacts=None)
                    self.assertIsNotNone(window.wait_for(entered("DeployToDstPath")))
                else:
                    home = self.fresh_home()
                    folder = self.h.install_folder(home)
                    self.h.sandbox.run(["rm", "-rf", folder])
                    window = self.start_full_install(home, False, {HOLD_VARIABLE: hold})
                open(os.path.join(hold, "pretrans.go"), "w").close()
                self.assertTrue(window.run.wait_for_file(os.path.join(hold, "pre.reached")),
                                window.run.log_tail())
                self.assertTrue(window.request_close())
                self.assertTrue(window.shows_ring(w.CANCEL_KEEP, 188), "no cancel popup")
                self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
                self.assertIsNotNone(window.wait_for("finishing the installation under way"),
                                     window.run.log_tail())
                first = self.x.screenshot(window.window)
                artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-window")
                os.makedirs(artifacts, exist_ok=True)
                first.write_png(os.path.join(artifacts, f"cancel_finishing_{mode.lower()}.png"))
                self.assertTrue(self.drawn_anew(window.window, first), "the window is not drawn")
                self.assertIsNone(window.run.process.poll())
                for script in HELD_SCRIPTS:
                    open(os.path.join(hold, script + ".go"), "w").close()
                run = window.run.finish()
                self.assertEqual(run.code, UPDATE_DEPLOYED_CODE, run)
                self.assertFalse(run.has(FAILED), run)
                self.assert_whole(home, folder, False, self.app.version)
                # The log names the version rpm installed, which neither mode asks the
                # server for.
                self.assertTrue(run.has(f"after its deployment: version {self.app.version} "
                                        "is installed in"), run)
                self.assertFalse(run.has("0.0.0.0"), run)

    def drawn_anew(self, window, picture, timeout=60):
        """Whether the window shows something else than `picture` within `timeout`: a window
        still drawn animates its feature list."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.x.screenshot(window).rows != picture.rows:
                return True
            # Frames are drawn on their own: there is nothing to wait on but the next look.
            time.sleep(0.2)
        return False

    def test_under_a_root_umask_of_027_other_users_run_what_is_installed(self):
        home = self.fresh_home()
        # Neither the folder nor its parent exists yet: the update makes both.
        parent = os.path.join(INSTALL_PREFIX, "umask-027")
        folder = os.path.join(parent, "KvetAdmin")
        self.h.sandbox.run(["rm", "-rf", parent], check=True)
        started = self.h.start_installer(
            "--mode=4", "--installer_mode_version=1", "--target=0", "--install_path=" + folder,
            home=home, env=self.x.env(), umask="027")
        end = started.wait_for_line(UPDATE_DONE, FAILED)
        self.close_windows(1)
        run = started.finish()
        self.assertIn(UPDATE_DONE, end or "", run)
        self.assertEqual(run.code, 0, run)
        other = self.h.new_home(unprivileged=True)
        self.assertEqual(self.h.started_version(self.executable(folder), other, True),
                         self.app.version)
        check = self.h.run_program(os.path.join(folder, "maintenance"), "--mode=2",
                                   "--cur_version=" + self.app.version, "--target=0",
                                   home=other, unprivileged=True)
        self.assertEqual(check.code, 0, check)

    # FULL_INSTALL ---------------------------------------------------------------------------

    def start_full_install(self, home, unprivileged, env=None):
        """FULL_INSTALL in a window, its preferences accepted as given; returns its
        InstallerWindow once the installation has begun."""
        started = self.ended_at_the_end(self.h.start_installer(
            "--mode=1", home=home, unprivileged=unprivileged,
            env={**self.x.env(), RECORD_VARIABLE: os.path.join(home, "starts"), **(env or {})}))
        # No pictures are kept of these windows.
        window = w.InstallerWindow(self.x, started, artifacts=None)
        self.assertIsNotNone(window.wait_for(w.PREFERENCES_SHOWN), "no preferences page")
        self.assertIsNotNone(window.window, "no window shown")
        self.assertTrue(window.shows_ring(w.INSTALL_BUTTON, 188), "no install button")
        self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
        return window

    def test_a_full_install_killed_is_finished_by_the_next(self):
        package = self.h.site.package_path(self.app.rpm_name)

        def downloading(window, hold):
            self.wait_for_request(package)
            window.run.kill()

        def held(script, alone=False):
            return lambda window, hold: self.kill_held(window.run, hold, script, alone)

        def at_line(*texts):
            return lambda window, hold: self.kill_at_line(window.run, *texts)

        def starting(window, hold):
            self.kill_while_starting(window, w.INSTALL_DONE)

        # (stage, how the run is ended, whether rpm's scripts hold, the package's failure)
        cases = [
            ("while downloading", downloading, False, {"stall": 1000}),
            ("right after the download", at_line(entered("SelectDeployer")), False, None),
            ("at rpm's start", held("pretrans"), True, None),
            ("inside %pre", held("pre"), True, None),
            ("inside %post", held("post"), True, None),
            ("installer alone inside %post", held("post", alone=True), True, None),
            ("right after the deployment", at_line(entered("InjectNewUpdater")), False, None),
            ("during the injection", at_line("/mlib-"), False, None),
            ("at the finish page", at_line(w.INSTALL_DONE), False, None),
            ("while starting the new version", starting, False, None),
        ]
        for owner, unprivileged in OWNERS:
            for stage, end_run, holds, fault in cases:
                with self.subTest(owner=owner, stage=stage):
                    self.h.site.clear_failures()
                    if fault:
                        self.h.site.fail(package, **fault)
                    home = self.fresh_home(unprivileged)
                    folder = self.h.install_folder(home, unprivileged)
                    self.h.sandbox.run(["rm", "-rf", folder])
                    hold = self.h.hold_folder()
                    self.seen = len(self.h.requests())
                    window = self.start_full_install(home, unprivileged,
                                                     {HOLD_VARIABLE: hold} if holds else None)
                    with self.ended_if_left(window.run):
                        end_run(window, hold)
                    installed = self.h.installed_versions(home, unprivileged)
                    self.assertLessEqual(len(installed), 1, installed)
                    if installed:
                        self.assertIsNotNone(self.h.started_version(self.executable(folder),
                                                                    home, unprivileged))
                    self.h.site.clear_failures()
                    again = self.start_full_install(home, unprivileged)
                    end = again.wait_for(w.INSTALL_DONE, FAILED)
                    if end is None or w.INSTALL_DONE not in end:
                        again.run.kill()
                        self.fail(f"{end}\n{again.run.finish()}")
                    self.assertTrue(again.click(w.FINISH_BUTTON, "FinishInstallClicked"))
                    run = again.run.finish()
                    self.assertEqual(run.code, 0, run)
                    self.assert_whole(home, folder, unprivileged, self.app.version)

    # SELF_UPDATE, PORTABLE, LAUNCHER ---------------------------------------------------------

    def test_a_self_update_killed_at_any_stage_leaves_the_tree_untouched(self):
        # A newer installer on the server: a stand-in that records its start.
        stand_in = os.path.join(self.h.workdir, "newer-installer", INSTALLER_NAME)
        os.makedirs(os.path.dirname(stand_in), exist_ok=True)
        shutil.copy(self.app.script, stand_in)
        self.h.site.publish_installer(stand_in, NEWER_INSTALLER_VERSION)
        package = self.h.site.package_path(INSTALLER_NAME)
        size = os.path.getsize(stand_in)

        # (stage, what the kill waits for, the package's failure, whether the new installer
        # may have started before the kill: the stages after the download take milliseconds,
        # so a kill once the run has logged reaching one may land a little later)
        cases = [
            ("downloading, nothing sent", package, {"stall": 0}, False),
            ("downloading, half sent", package, {"stall": size // 2}, False),
            ("right after the download", entered("SelectDeployer"), None, True),
            ("while starting the new version", entered("RunApp"), None, True),
        ]
        for stage, reach, fault, may_start in cases:
            with self.subTest(stage=stage):
                home, folder = self.install(OLD_VERSION, True)
                self.h.sandbox.run(["cp", self.app.script, os.path.join(folder, "maintenance")],
                                   check=True)
                before = tree(folder)
                if fault:
                    self.h.site.fail(package, **fault)
                record = os.path.join(home, "starts")
                args = ("--mode=3", "--target=0", "--install_path=" + folder)
                env = {RECORD_VARIABLE: record}
                self.seen = len(self.h.requests())
                started = self.ended_at_the_end(
                    self.h.start_installer(*args, home=home, unprivileged=True, env=env))
                if fault:
                    self.wait_for_request(package)
                else:
                    self.assertIsNotNone(started.wait_for_line(reach), reach)
                started.kill()
                self.assertEqual(tree(folder), before)
                earlier = len(wait_for_starts(record, timeout=0)) if may_start else 0
                if not may_start:
                    self.assertEqual(read_starts(record), [])
                self.h.site.clear_failures()
                run = self.h.run_installer(*args, home=home, unprivileged=True, env=env)
                self.assertEqual(run.code, 0, run)
                starts = wait_for_starts(record, earlier + 1)
                self.assertGreater(len(starts), earlier, run)
                self.assertEqual({os.path.basename(s["exe"]) for s in starts}, {INSTALLER_NAME},
                                 run)
                self.assertEqual(tree(folder), before)

    def test_a_portable_copy_killed_at_any_stage_starts_on_the_next_run(self):
        package = self.h.site.package_path(self.app.archive_name)
        # (stage, what the kill waits for, the package's failure, whether the copy may have
        # started before the kill: the stages after the download take milliseconds, so a
        # kill once the run has logged reaching one may land a little later)
        stages = [
            ("while downloading", package, {"stall": os.path.getsize(self.app.archive) // 2},
             False),
            ("right after the download", entered("SelectDeployer"), None, True),
            ("during the injection", "/mlib-", None, True),
            ("while starting the copy", entered("RunApp"), None, True),
        ]
        # (mode, its options)
        for mode, args in (("PORTABLE", ("--mode=0",)), ("LAUNCHER", ("--mode=5", "--role=0"))):
            for stage, reach, fault, may_start in stages:
                with self.subTest(mode=mode, stage=stage):
                    home = self.fresh_home()
                    # The install prefix of root runs is shared: nothing is installed for
                    # LAUNCHER.
                    self.h.sandbox.run(["rm", "-rf", self.h.install_folder(home)])
                    record = os.path.join(home, "starts")
                    env = {RECORD_VARIABLE: record}
                    self.h.site.clear_failures()
                    if fault:
                        self.h.site.fail(package, **fault)
                    self.seen = len(self.h.requests())
                    started = self.ended_at_the_end(
                        self.h.start_installer(*args, home=home, env=env))
                    if fault:
                        self.wait_for_request(package)
                    else:
                        self.assertIsNotNone(started.wait_for_line(reach), reach)
                    started.kill()
                    earlier = len(wait_for_starts(record, timeout=0)) if may_start else 0
                    if not may_start:
                        self.assertEqual(read_starts(record), [])
                    self.h.site.clear_failures()
                    run = self.h.run_installer(*args, home=home, env=env)
                    self.assertEqual(run.code, 0, run)
                    starts = wait_for_starts(record, earlier + 1)
                    self.assertGreater(len(starts), earlier, run)
                    self.assertEqual({s["version"] for s in starts}, {self.app.version}, run)
                    self.assertIn("--portable", starts[-1]["args"])

    # Ends of a run at a stage -----------------------------------------------------------------

    def kill_held(self, started, hold, script, alone=False):
        """Ends the run while rpm's `script` (one of HELD_SCRIPTS) holds (the scripts before
        it go on); `alone`: only the installer is killed, and rpm goes on to its end."""
        scripts = HELD_SCRIPTS
        for earlier in scripts[:scripts.index(script)]:
            with open(os.path.join(hold, earlier + ".go"), "w"):
                pass
        self.assertTrue(started.wait_for_file(os.path.join(hold, script + ".reached")),
                        f"rpm's %{script} script was never reached\n{started.log_tail()}")
        if not alone:
            started.kill()
            return
        started.kill_installer_alone()
        # rpm goes on (or ends on its closed output) without its installer, through this
        # script and those after it.
        for later in scripts[scripts.index(script):]:
            with open(os.path.join(hold, later + ".go"), "w"):
                pass
        self.wait_for_rpm_end()

    def kill_at_line(self, started, *texts):
        self.assertIsNotNone(started.wait_for_line(*texts), texts)
        started.kill()

    def kill_while_starting(self, window, done):
        """Presses the finish page's button, shown once `done` is logged, and ends the run
        while it starts the new version."""
        self.assertIsNotNone(window.wait_for(done), "no finish page")
        self.assertTrue(window.shows_ring(w.FINISH_BUTTON, 197), "no finish button")
        self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
        window.run.wait_for_line(entered("RunApp"))
        window.run.kill()

    @contextlib.contextmanager
    def ended_if_left(self, started):
        """Ends `started` (its whole session) if a failed step left it running, so that it
        does not go on into the next case."""
        try:
            yield
        finally:
            if started.process.poll() is None:
                started.kill()

    def ended_at_the_end(self, started):
        """`started`, which the test ends (its whole session) if a failed case left it
        running."""
        self.addCleanup(lambda: started.process.poll() is None and started.kill())
        return started

    def wait_for_request(self, path, timeout=120):
        """Waits until the server was asked for `path` since the case began (self.seen)."""
        deadline = time.monotonic() + timeout
        while not any(r["path"] == path for r in self.h.requests()[self.seen:]):
            self.assertLess(time.monotonic(), deadline, path + " was never asked for")
            # The request log is a file: there is nothing to wait on but the next look.
            time.sleep(0.05)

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
