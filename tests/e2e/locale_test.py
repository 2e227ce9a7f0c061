#!/usr/bin/env python3
"""Every run mode under a locale that has no encoding for non-ASCII text (LANG=C and
LANG=POSIX), with non-ASCII letters and blanks in HOME, TMPDIR and the install path: each
run ends as it does under a UTF-8 locale and starts what it starts there, from those paths.
An update under Russian settings: rpm's scripts keep the user's character set.

Usage: locale_test.py <build folder>. Needs root and private namespaces (and Xvfb and
xdotool for the window modes); skipped (code 77) without them.
"""
import os
import shutil
import sys
import unittest

import installer_window as w
from cases import CasesEndTheirRuns, end_run
from demo_packages import (LOCALE_VARIABLE, RAW_VARIABLE, RECORD_VARIABLE, read_script_locale,
                           read_starts, wait_for_application_start, wait_for_starts)
from harness import INSTALL_PREFIX, ODD_NAME, Harness
from sandbox import skip_unless_available
from x11_session import XvfbSession

BUILD_DIR = None
INSTALLER_VERSION = "22.7248.45.0"
OLD_VERSION = "1.0"
LOCALES = ("C", "POSIX")
# Detached starts may be recorded after the run has ended.
START_LIMIT_S = 60


class LocaleTest(CasesEndTheirRuns):
    def setUp(self):
        self.h = Harness(BUILD_DIR, odd_names=True)
        self.h.start()
        self.addCleanup(self.h.close)
        self.app = self.h.demo_app()
        self.h.site.publish_app(self.app)
        self.folders = 0

    def odd_install_folder(self):
        """A folder of its own under the install prefix, named with non-ASCII letters."""
        self.folders += 1
        return os.path.join(INSTALL_PREFIX, f"{ODD_NAME} {self.folders}")

    def run_in(self, lang, *args, home=None, unprivileged=False, env=None):
        home = home or self.h.new_home(unprivileged)
        record = os.path.join(home, "starts")
        run = self.h.run_installer(*args, home=home, unprivileged=unprivileged,
                                   env={"LANG": lang, RECORD_VARIABLE: record, **(env or {})})
        return run, record

    def assert_succeeded(self, run, code=0):
        self.assertEqual(run.code, code, run)
        self.assertTrue(run.has(f"PIPELINE EXIT CODE = {code}"), run)
        self.assertFalse(run.has("codecvt"), run)
        self.assertEqual(run.err, "", run)

    def publish_this_installers_version(self):
        """A stand-in of this installer's version on the server: an update then runs the
        installed tree's maintenance copy."""
        stand_in = os.path.join(self.h.workdir, "installer", "KvetAdminInstaller_linux")
        os.makedirs(os.path.dirname(stand_in))
        shutil.copy(self.app.script, stand_in)
        self.h.site.publish_installer(stand_in, INSTALLER_VERSION)

    def test_console_modes(self):
        self.publish_this_installers_version()
        self.h.start_server()
        for lang in LOCALES:
            with self.subTest(mode="CHECK_UPDATE", lang=lang):
                run, _ = self.run_in(lang, "--mode=2", "--cur_version=" + INSTALLER_VERSION,
                                     "--target=0")
                self.assert_succeeded(run, 42)

            with self.subTest(mode="PORTABLE", lang=lang):
                run, record = self.run_in(lang, "--mode=0")
                self.assert_succeeded(run)
                starts = wait_for_starts(record, 1, START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                # Unpacked under the run's temporary folder.
                self.assertIn(ODD_NAME, starts[0]["exe"])
                self.assertIn("--portable", starts[0]["args"])

            with self.subTest(mode="LAUNCHER", lang=lang):
                home = self.h.new_home()
                folder = self.h.install_app(self.app, home, folder=self.odd_install_folder())
                run, record = self.run_in(lang, "--mode=5", "--role=0", home=home)
                self.assert_succeeded(run)
                starts = wait_for_starts(record, 2, START_LIMIT_S)
                self.assertEqual([s["args"] for s in starts], [["--target"], ["--role", "0"]])
                self.assertEqual(starts[1]["exe"],
                                 os.path.join(folder, self.app.executable_name))

            with self.subTest(mode="SELF_UPDATE", lang=lang):
                home = self.h.new_home(unprivileged=True)
                folder = self.h.install_app(self.app, home, unprivileged=True)
                self.assertIn(ODD_NAME, folder)
                self.h.sandbox.run(["cp", self.app.script, os.path.join(folder, "maintenance")],
                                   check=True)
                run, record = self.run_in(lang, "--mode=3", "--target=0",
                                          "--install_path=" + folder, home=home,
                                          unprivileged=True)
                self.assert_succeeded(run)
                self.assertTrue(run.has("proceeding with maintenance copy"), run)
                starts = wait_for_starts(record, 1, START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                args = starts[0]["args"]
                self.assertEqual(args[args.index("--install_path") + 1], folder)
                self.assertEqual(os.path.basename(starts[0]["exe"]), "maintenance")

    def start_x(self):
        """An X server for this test, or the test skipped without one."""
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            self.skipTest("Xvfb or xdotool missing")
        try:
            x = XvfbSession()
        except (OSError, RuntimeError) as e:
            self.skipTest("Xvfb cannot be started: %s" % e)
        self.addCleanup(x.close)
        return x

    def start_window(self, x, home, *args, env):
        """A window-mode run on `x` with the settings `env`; its window and the file its
        starts are recorded in."""
        record = os.path.join(home, "starts")
        started = self.h.start_installer(*args, home=home,
                                         env={**x.env(), RECORD_VARIABLE: record, **env})
        self.end_with_case(end_run, started)
        artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-locale")
        return w.InstallerWindow(x, started, artifacts), record

    def test_window_modes(self):
        x = self.start_x()
        self.publish_this_installers_version()
        self.h.start_server()

        def start(home, *args):
            return self.start_window(x, home, *args, env={"LANG": "C"})

        with self.case(mode="FULL_INSTALL"):
            home = self.h.new_home()
            folder = self.odd_install_folder()
            window, record = start(home, "--mode=1", "--install_path=" + folder)
            self.assertIn(w.PREFERENCES_SHOWN, window.wait_for(w.PREFERENCES_SHOWN, w.FAILED) or "")
            self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
            self.assertIn(w.INSTALL_DONE, window.wait_for(w.INSTALL_DONE, w.FAILED) or "")
            self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
            run = window.run.finish()
            self.assertEqual(run.code, 0, run)
            self.assertEqual(self.h.installed_version(home), self.app.version)
            starts = wait_for_application_start(record, START_LIMIT_S)
            self.assertEqual(len(starts), 1, read_starts(record))
            self.assertTrue(starts[0]["exe"].startswith(folder + os.sep), starts[0]["exe"])

        with self.case(mode="DO_UPDATE"):
            home = self.h.new_home()
            folder = self.h.install_app(self.h.demo_app(OLD_VERSION), home,
                                        folder=self.odd_install_folder())
            window, _ = start(home, "--mode=4", "--installer_mode_version=1", "--target=0",
                              "--install_path=" + folder)
            self.assertIn(w.UPDATE_DONE, window.wait_for(w.UPDATE_DONE, w.FAILED) or "")
            x.request_close(window.window)
            run = window.run.finish()
            self.assertEqual(run.code, 0, run)
            self.assertEqual(self.h.installed_version(home), self.app.version)

        with self.case(mode="ASK_UPDATE"):
            # Declined: the installed version is started.
            home = self.h.new_home()
            old = self.h.demo_app(OLD_VERSION)
            folder = self.h.install_app(old, home, folder=self.odd_install_folder())
            self.h.sandbox.run(["cp", old.script, os.path.join(folder, "maintenance")],
                               check=True)
            window, record = start(home, "--mode=6", "--installer_mode_version=1",
                                   "--target=0", "--install_path=" + folder)
            shown = "RECEIVED EVENT: ovra::zenkard::status::RemoteVersion"
            self.assertIn(shown, window.wait_for(shown, w.FAILED) or "")
            self.assertTrue(window.request_close())
            self.assertTrue(window.shows_ring(w.CANCEL_KEEP, 188))
            self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
            run = window.run.finish()
            self.assertEqual(run.code, 0, run)
            starts = wait_for_application_start(record, START_LIMIT_S)
            self.assertEqual([(s["version"], s["exe"]) for s in starts],
                             [(OLD_VERSION, os.path.join(folder, old.executable_name))])

    def test_rpm_scripts_keep_the_users_locale(self):
        """An update under Russian settings, set in more than one way: rpm's verdict is
        right, and the package's scripts run in the user's character set (rpm's and their
        messages in English) and get the environment byte for byte."""
        x = self.start_x()
        self.publish_this_installers_version()
        self.h.start_server()
        raw = b"\xff\xfe-\xd0 end"
        rows = (("LANG=ru_RU.UTF-8", {"LANG": "ru_RU.UTF-8"}),
                ("LC_ALL=C.UTF-8, LANGUAGE=ru",
                 {"LANG": "ru_RU.UTF-8", "LC_ALL": "C.UTF-8", "LANGUAGE": "ru"}))
        for name, settings in rows:
            with self.case(settings=name):
                home = self.h.new_home()
                folder = self.h.install_app(self.h.demo_app(OLD_VERSION), home,
                                            folder=self.odd_install_folder())
                seen = os.path.join(home, "script-locale")
                window, _ = self.start_window(
                    x, home, "--mode=4", "--installer_mode_version=1", "--target=0",
                    "--install_path=" + folder,
                    env={**settings, LOCALE_VARIABLE: seen, RAW_VARIABLE: os.fsdecode(raw)})
                self.assertIn(w.UPDATE_DONE, window.wait_for(w.UPDATE_DONE, w.FAILED) or "")
                x.request_close(window.window)
                run = window.run.finish()
                self.assertEqual(run.code, 0, run)
                self.assertEqual(self.h.installed_version(home), self.app.version)
                self.assertEqual(read_script_locale(seen),
                                 {"charmap": "UTF-8", "chars": "2", "LC_ALL": "unset",
                                  "LC_MESSAGES": "C", "LANGUAGE": "unset", RAW_VARIABLE: raw})


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
