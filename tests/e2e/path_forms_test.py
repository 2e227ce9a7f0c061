#!/usr/bin/env python3
"""Paths as their callers write them, end to end: each mode that takes a path runs with it as
given, with a trailing separator (as shell completion writes a folder, or a script "$dir/"),
with a doubled separator inside and with a "." part, and does what it does with the plain
path; what it logs, the log files it names and the programs it starts see the plain path
alone. PORTABLE and LAUNCHER take the archive (--archive_file), SELF_UPDATE, DO_UPDATE and
ASK_UPDATE the installation folder (--install_path); every run names its log files
(--log_file) in the same form.

Usage: path_forms_test.py <build folder>. Needs root and private namespaces, and Xvfb and
xdotool for the window modes; skipped (code 77) without the former, the window modes' cases
without the latter.
"""
import glob
import os
import shutil
import sys
import unittest

import installer_window as w
from cases import CasesEndTheirRuns, end_run
from demo_packages import RECORD_VARIABLE, wait_for_application_start, wait_for_starts
from harness import Harness
from installer_logs import logs_folder
from sandbox import skip_unless_available
from x11_session import XvfbSession

BUILD_DIR = None
# This build's own version, as the server's installer version document gives it.
INSTALLER_VERSION = "22.7248.45.0"
OLD_VERSION = "1.0"
# The started program runs detached: how long its record may take to appear.
START_LIMIT_S = 60
# The log files' name, given as a path whose last element names them.
LOG_NAME = os.path.join("runs", "forms")


def forms(path):
    """(name, `path` as a caller may write it) for each way the cases write it."""
    head, tail = os.path.split(path)
    return [("as given", path), ("trailing separator", path + "/"),
            ("doubled separator", head + "//" + tail), ("dot part", head + "/./" + tail)]


class PathFormsTest(CasesEndTheirRuns):
    @classmethod
    def setUpClass(cls):
        cls.h = Harness(BUILD_DIR)
        cls.h.start()
        try:
            cls.x = XvfbSession()
        except (OSError, RuntimeError):
            cls.x = None
        if not shutil.which("xdotool"):
            cls.x = None
        cls.app = cls.h.demo_app()
        cls.old = cls.h.demo_app(OLD_VERSION)
        cls.h.site.publish_app(cls.app)
        # A stand-in under the installer's name, at this build's version: the self-update
        # runs the installed tree's maintenance program.
        cls.h.site.publish_installer(cls.app.script, INSTALLER_VERSION)
        cls.h.start_server()
        cls.artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-path-forms")
        cls.folders = 0

    @classmethod
    def tearDownClass(cls):
        cls.h.close()
        if cls.x is not None:
            cls.x.close()

    def case_folder(self, name):
        """A fresh folder of root's for one case's files, which it returns."""
        PathFormsTest.folders += 1
        folder = os.path.join(self.h.workdir, f"case-{PathFormsTest.folders}-{name}")
        os.makedirs(folder)
        return folder

    def check_plain(self, run, given, plain, option):
        """Checks that the run logged its option `option` as the plain path and nothing as
        `given` (where that form is no part of what names the path's own files), and that it
        named its log files with the plain form of LOG_NAME."""
        logged = [line.split(f'"{option}": ', 1)[1] for line in run.lines
                  if f'"{option}": ' in line]
        self.assertEqual(logged, [plain], run)
        if given not in (plain, plain + "/"):
            self.assertFalse(any(given in line for line in run.lines), run)
        named = glob.glob(os.path.join(logs_folder(run.home), "*",
                                       "*_" + os.path.basename(LOG_NAME) + "-events*.log"))
        self.assertTrue(named, os.listdir(logs_folder(run.home)))

    def console_run(self, *args, home):
        record = os.path.join(home, "started")
        run = self.h.run_installer(*args, home=home, env={RECORD_VARIABLE: record})
        return run, record

    def portable(self, archive, log_file):
        """PORTABLE with the archive given: its copy starts."""
        home = self.h.new_home()
        run, record = self.console_run("--mode=0", "--archive_file=" + archive,
                                       "--log_file=" + log_file, home=home)
        self.assertEqual(run.code, 0, run)
        self.assertEqual(len(wait_for_application_start(record)), 1, run)
        return run

    def launcher(self, archive, log_file):
        """LAUNCHER with nothing installed and the archive given: the portable copy starts."""
        home = self.h.new_home()
        run, record = self.console_run("--mode=5", "--role=0", "--archive_file=" + archive,
                                       "--log_file=" + log_file, home=home)
        self.assertEqual(run.code, 0, run)
        starts = wait_for_application_start(record)
        self.assertEqual(len(starts), 1, run)
        self.assertIn("--portable", starts[0]["args"])
        return run

    def self_update(self, folder, given, log_file, home):
        """SELF_UPDATE of root's installation: its maintenance copy starts, told the plain
        folder."""
        shutil.copy(self.app.script, os.path.join(folder, "maintenance"))
        run, record = self.console_run("--mode=3", "--target=0", "--install_path=" + given,
                                       "--log_file=" + log_file, home=home)
        self.assertEqual(run.code, 0, run)
        starts = wait_for_starts(record, timeout=START_LIMIT_S)
        self.assertEqual(len(starts), 1, run)
        args = starts[0]["args"]
        self.assertEqual(args[args.index("--mode") + 1], "4", args)
        self.assertEqual(args[args.index("--install_path") + 1], folder, args)
        self.assertEqual(os.path.basename(starts[0]["exe"]), "maintenance", starts[0])
        return run

    def window_run(self, home, *args):
        if self.x is None:
            self.skipTest("Xvfb or xdotool is missing")
        record = os.path.join(home, "started")
        run = self.h.start_installer(*args, home=home,
                                     env={**self.x.env(), RECORD_VARIABLE: record})
        self.end_with_case(end_run, run)
        return w.InstallerWindow(self.x, run, self.artifacts), record

    def do_update(self, folder, given, log_file, home):
        """DO_UPDATE of root's installation, its finish page pressed: the new version starts
        from the plain folder."""
        window, record = self.window_run(home, "--mode=4", "--installer_mode_version=1",
                                         "--target=0", "--install_path=" + given,
                                         "--log_file=" + log_file)
        self.assertIsNotNone(window.wait_for(w.UPDATE_DONE, w.FAILED), window.run.log_tail())
        self.assertTrue(window.shows_ring(w.FINISH_BUTTON, 197), window.run.log_tail())
        self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
        run = window.run.finish()
        self.assertEqual(run.code, 0, run)
        starts = wait_for_application_start(record)
        self.assertEqual([(s["version"], s["exe"]) for s in starts],
                         [(self.app.version, os.path.join(folder, self.app.executable_name))],
                         run)
        return run

    def ask_update_declined(self, folder, given, log_file, home):
        """ASK_UPDATE declined: the installed version starts from the plain folder."""
        window, record = self.window_run(home, "--mode=6", "--installer_mode_version=1",
                                         "--target=0", "--install_path=" + given,
                                         "--log_file=" + log_file)
        self.assertIsNotNone(window.wait_for("RECEIVED EVENT: ovra::zenkard::status::RemoteVersion",
                                             w.FAILED), window.run.log_tail())
        self.assertTrue(window.shows_ring(w.UPDATE_BUTTON, 188), window.run.log_tail())
        self.assertTrue(window.request_close())
        self.assertTrue(window.shows_ring(w.CANCEL_KEEP, 188), "no cancel popup")
        self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
        run = window.run.finish()
        self.assertEqual(run.code, 0, run)
        starts = wait_for_application_start(record)
        self.assertEqual([(s["version"], s["exe"]) for s in starts],
                         [(self.old.version, os.path.join(folder, self.old.executable_name))],
                         run)
        return run

    def test_every_mode_takes_a_path_as_its_caller_means_it(self):
        """Each mode that takes a path, with each way of writing it, does what it does with
        the plain path and names nothing as written."""
        for mode in ("PORTABLE", "LAUNCHER", "SELF_UPDATE", "DO_UPDATE", "ASK_UPDATE"):
            for number, (form, log_file) in enumerate(forms(LOG_NAME)):
                with self.case(mode=mode, form=form):
                    if mode in ("PORTABLE", "LAUNCHER"):
                        plain = self.app.archive
                        given = forms(plain)[number][1]
                        run = (self.portable if mode == "PORTABLE" else self.launcher)(
                            given, log_file)
                        self.check_plain(run, given, plain, "archive_file")
                        continue
                    plain = os.path.join(self.case_folder(mode), "KvetAdmin")
                    given = forms(plain)[number][1]
                    home = self.h.new_home()
                    self.h.install_app(self.old, home, folder=plain)
                    if mode == "SELF_UPDATE":
                        run = self.self_update(plain, given, log_file, home)
                    elif mode == "DO_UPDATE":
                        run = self.do_update(plain, given, log_file, home)
                    else:
                        run = self.ask_update_declined(plain, given, log_file, home)
                    self.check_plain(run, given, plain, "install_path")


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
