#!/usr/bin/env python3
"""The window modes end to end, driven through the window's buttons as a user would, on an X
server of the test's own against the local update server: FULL_INSTALL from the preferences
page to the started application, ASK_UPDATE accepted (the update then runs in a window of its
own) and declined, the failure page, the path-issue popup and cancelling an installation;
the X server ending under the window during the download and inside rpm's transaction; the
update offer ended, each way a user or a desktop ends it, while the server's documents come
late, then answered, failed or stalled; an offer declined where the installed application
cannot be started; a package that cannot be written or is no package; the failure pages
drawn, each with the texts of what failed.

A screenshot of every page and popup reached is kept under <build>/artifacts/e2e-window/.

Usage: window_modes_test.py <build folder>. Needs root, private namespaces, Xvfb and
xdotool; skipped (code 77) without them.
"""
import os
import shutil
import sys
import time
import unittest

import installer_window as w
from demo_packages import (APP_IDENTIFIER, FAIL_PRE_TEXT, FAIL_PRE_VARIABLE, HOLD_VARIABLE,
                           INSTALLER_NAME, RECORD_VARIABLE, application_starts, read_starts,
                           wait_for_application_start)
from cases import CasesEndTheirRuns, end_run
from harness import OTHER_USER_ID, ROOT_RULE, Harness, start_with_x
from sandbox import skip_unless_available
from update_site import ENCODING_SERVERS, LABELLING_SERVERS
from x11_session import XvfbSession

BUILD_DIR = None
OLD_VERSION = "1.0"
# This build's own version, as the server's installer version document gives it.
INSTALLER_VERSION = "22.7248.45.0"


def wait_for_request(h, path, earlier, timeout=120):
    """Whether the server of `h` was asked for `path` after its first `earlier` requests."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(r["path"] == path for r in h.requests()[earlier:]):
            return True
        # The request log is a file: there is nothing to wait on but the next look.
        time.sleep(0.1)
    return False


def installer_left(h):
    """The installer processes still running in the sandbox of `h`, as pgrep lists them."""
    left = h.sandbox.run(["pgrep", "-a", "-f", INSTALLER_NAME])
    return left.stdout.decode() if left.returncode == 0 else ""


def check_failure_page(test, run, page):
    """Checks that the run's failure page is `page` (w.DOWNLOAD_FAILED, ...): the texts the
    window logged when it showed its page, once, and no other page's."""
    pages = [l for l in w.logged_lines(run.home)[run.earlier_lines:] if w.PAGE_LOGGED in l]
    test.assertEqual(len(pages), 1, run.log_tail())
    test.assertIn(w.page_line(page), pages[0])


def close_failure_page(test, window, name, page):
    """Checks that the failure page is `page` and drawn whole (its texts and button, no
    question over it), keeps its picture as `name` and presses its button."""
    run = window.run
    test.assertTrue(window.shows_ring(w.FAIL_BUTTON, 188), run.log_tail())
    test.assertTrue(window.shows_failure_texts(), run.log_tail())
    check_failure_page(test, run, page)
    test.assertFalse(window.shows_ring(w.CANCEL_KEEP, 188, timeout=0), "a question over it")
    window.save(name)
    test.assertTrue(window.click(w.FAIL_BUTTON, "CancelInstallClicked"))


def check_failed_run(test, h, run, record):
    """Waits for the run's end: 1, the failure logged, nothing started, left running or left
    behind; returns its InstallerRun."""
    # Generous: a run that ends only on a time-out fails here.
    result = run.finish(timeout=120)
    test.assertEqual(result.code, 1, result)
    test.assertTrue(result.has(w.FAILED), result)
    test.assertEqual(application_starts(record), [])
    test.assertEqual(installer_left(h), "")
    test.assertEqual(os.listdir(run.temporary), [], result)
    return result


def new_x_session(test):
    """An X server of its own for one case of `test`, closed after it; skips without one."""
    try:
        x = XvfbSession()
    except (OSError, RuntimeError) as e:
        test.skipTest("Xvfb cannot be started: %s" % e)
    test.end_with_case(x.close)
    return x


class WindowModesTest(CasesEndTheirRuns):
    @classmethod
    def setUpClass(cls):
        # One X server and one sandbox for the whole class: every run has its own home.
        cls.x, cls.h = start_with_x(BUILD_DIR)
        cls.app = cls.h.demo_app()
        cls.h.site.publish_app(cls.app)
        cls.artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-window")

    @classmethod
    def tearDownClass(cls):
        cls.h.close()
        cls.x.close()

    def setUp(self):
        self.h.site.clear_failures()
        self.addCleanup(self.h.stop_server)
        self.home = self.h.new_home()
        # The install prefix is shared by the class's runs: each starts without an installation.
        self.h.sandbox.run(["rm", "-rf", self.h.install_folder(self.home)])
        self.record = os.path.join(self.home, "started")
        # The server's request log is the class's: this test reads only what follows.
        self.earlier_requests = len(self.h.requests())

    def start(self, *args, env=None):
        """Starts the installer in a window, with `env` added to its environment; returns
        its InstallerWindow."""
        run = self.h.start_installer(
            *args, home=self.home,
            env={**self.x.env(), RECORD_VARIABLE: self.record, **(env or {})})
        self.end_with_case(self.end, run)
        return w.InstallerWindow(self.x, run, self.artifacts)

    end = staticmethod(end_run)

    def reach(self, window, line, name, button=None, width=188):
        """Waits for the page the run announces with `line`, checks that its button is
        drawn where the layout puts it, and keeps its picture."""
        found = window.wait_for(line, w.FAILED)
        self.assertIsNotNone(found, f"{name} never reached")
        self.assertIn(line, found, f"{name}: {found}")
        self.assertIsNotNone(window.window, f"{name}: no window shown")
        if button is not None:
            self.assertTrue(window.shows_ring(button, width), f"{name}: no button drawn")
        window.save(name)

    def cancel_popup(self, window, name):
        """Asks to close the window and checks the cancel question shows."""
        self.assertTrue(window.request_close(), name)
        self.assertTrue(window.shows_ring(w.CANCEL_KEEP, 188), f"{name}: no cancel popup")
        window.save(name)

    def requests(self):
        return self.h.requests()[self.earlier_requests:]

    def installed_files(self):
        found = self.h.sandbox.run(["find", self.h.install_folder(self.home), "-type", "f"])
        return found.stdout.decode().splitlines()

    def test_full_install_from_the_preferences_to_the_started_application(self):
        self.h.start_server()
        # A second FULL_INSTALL on the installed machine installs the same version again.
        for count, name in enumerate(("full_install", "full_install_again"), 1):
            window = self.start("--mode=1")
            self.reach(window, w.PREFERENCES_SHOWN, name + "_preferences", w.INSTALL_BUTTON)
            self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
            self.reach(window, w.INSTALL_DONE, name + "_finished", w.FINISH_BUTTON, 197)
            self.assertEqual(len(self.application_starts()), count - 1)
            self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
            run = window.run.finish()
            self.assertEqual(run.code, 0, run)
            self.assertEqual(self.h.installed_versions(self.home), [self.app.version])
            self.assertEqual(self.h.verify_app(self.home).returncode, 0)
            starts = self.application_starts()
            self.assertEqual(len(starts), count, read_starts(self.record))
            self.assertEqual(starts[-1]["version"], self.app.version)
            self.assertTrue(starts[-1]["exe"].startswith(self.h.install_folder(self.home)),
                            starts[-1]["exe"])

    def test_full_install_of_a_package_the_server_encodes_anyway(self):
        """Asked for as it lies there, the package may still come encoded: it is installed
        as the package it is, however it came."""
        package = self.h.site.package_path(self.app.rpm_name)
        self.h.start_server()
        for number, (name, how) in enumerate(ENCODING_SERVERS):
            with self.case(name):
                self.h.site.compress(package, **how)
                # Each case on a machine without the application.
                self.home = self.h.new_home()
                self.h.sandbox.run(["rm", "-rf", self.h.install_folder(self.home)])
                self.h.rpm(self.home, "--erase", "--allmatches", "--noscripts", APP_IDENTIFIER)
                self.record = os.path.join(self.home, "started")
                window = self.start("--mode=1")
                try:
                    self.reach(window, w.PREFERENCES_SHOWN, f"encoded_{number}_preferences",
                               w.INSTALL_BUTTON)
                    self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
                    self.reach(window, w.INSTALL_DONE, f"encoded_{number}_finished",
                               w.FINISH_BUTTON, 197)
                    self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
                    run = window.run.finish()
                finally:
                    # A failed case's window goes before the next case's comes.
                    self.end(window.run)
                self.assertEqual(run.code, 0, run)
                self.assertEqual(self.h.installed_versions(self.home), [self.app.version])
                self.assertEqual(self.h.verify_app(self.home).returncode, 0)
                starts = self.application_starts()
                self.assertEqual(len(starts), 1, read_starts(self.record))
                self.assertEqual(starts[-1]["version"], self.app.version)

    def test_full_install_of_a_package_from_a_server_that_labels_cuts_or_pads_it(self):
        """A label that names no encoding keeps the package as it came, and it is installed;
        a cut encoded stream, however its end came, or bytes after its end show the download
        page, install and start nothing, leave nothing, and the log names the cause."""
        package = self.h.site.package_path(self.app.rpm_name)
        self.h.start_server()
        for number, (name, how, whole, logged) in enumerate(LABELLING_SERVERS):
            with self.case(name):
                self.h.site.label(package, **how)
                # Each case on a machine without the application.
                self.home = self.h.new_home()
                self.h.sandbox.run(["rm", "-rf", self.h.install_folder(self.home)])
                self.h.rpm(self.home, "--erase", "--allmatches", "--noscripts", APP_IDENTIFIER)
                self.record = os.path.join(self.home, "started")
                window = self.start("--mode=1")
                try:
                    if not whole:
                        self.check_failed_install(window, f"labelled_{number}",
                                                  w.DOWNLOAD_FAILED, logged, False)
                        self.assertEqual(os.listdir(window.run.temporary), [])
                        continue
                    self.reach(window, w.PREFERENCES_SHOWN, f"labelled_{number}_preferences",
                               w.INSTALL_BUTTON)
                    self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
                    self.reach(window, w.INSTALL_DONE, f"labelled_{number}_finished",
                               w.FINISH_BUTTON, 197)
                    self.assertTrue(window.click(w.FINISH_BUTTON, "FinishInstallClicked"))
                    run = window.run.finish()
                finally:
                    self.end(window.run)
                self.assertEqual(run.code, 0, run)
                self.assertTrue(run.has(logged), run)
                self.assertEqual(self.h.installed_versions(self.home), [self.app.version])
                self.assertEqual(self.h.verify_app(self.home).returncode, 0)

    def application_starts(self):
        return application_starts(self.record)

    def test_a_failure_shows_the_failure_page_whose_button_ends_with_1(self):
        # The server is down.
        window = self.start("--mode=1")
        self.reach(window, w.PREFERENCES_SHOWN, "failure_preferences", w.INSTALL_BUTTON)
        self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
        self.reach(window, w.FAILED, "failure_page", w.FAIL_BUTTON)
        self.assertTrue(window.shows_failure_texts(), window.run.log_tail())
        check_failure_page(self, window.run, w.DOWNLOAD_FAILED)
        self.assertTrue(window.click(w.FAIL_BUTTON, "CancelInstallClicked"))
        run = window.run.finish()
        self.assertEqual(run.code, 1, run)
        self.assertIsNone(self.h.installed_version(self.home))
        self.assertEqual(read_starts(self.record), [])

    def test_a_failure_page_names_what_failed_with_the_package(self):
        """A package that cannot be written shows the data-write page and the log names the
        system's reason; a package received whole that is no package (an error page
        answered with 200, a damaged package) shows the unpacking page and the log names
        the package's file."""
        package = self.h.site.package_path(self.app.rpm_name)
        # (name, what the server does with the package, whether the temporary folder is
        # full, the page, what the log says)
        cases = [("disk_full", None, True, w.WRITE_FAILED, "No space left on device"),
                 ("no_package", {"body": "<html>502 Bad Gateway</html>"}, False,
                  w.UNPACK_FAILED, "is no package rpm can read"),
                 ("damaged_package", {"corrupt": 0}, False, w.UNPACK_FAILED,
                  "is no package rpm can read")]
        self.h.start_server()
        for count, (name, fault, full, page, logged) in enumerate(cases):
            with self.case(name):
                self.h.site.clear_failures()
                if count > 0:
                    # A run of its own, as setUp makes one.
                    self.home = self.h.new_home()
                    self.h.sandbox.run(["rm", "-rf", self.h.install_folder(self.home)])
                    self.record = os.path.join(self.home, "started")
                env = {}
                if fault:
                    self.h.site.fail(package, **fault)
                if full:
                    temporary = os.path.join(self.h.workdir, "tmp-full-window")
                    self.h.sandbox.mount_tmpfs(temporary, "4k")
                    self.h.sandbox.run(["sh", "-c", 'dd if=/dev/zero of="$1/fill" bs=4k; true',
                                        "sh", temporary], check=True)
                    env["TMPDIR"] = temporary
                window = self.start("--mode=1", env=env)
                try:
                    self.check_failed_install(window, name, page, logged, full)
                finally:
                    # A failed case's window goes with it, not at the end of the test.
                    self.end(window.run)

    def test_a_package_the_package_manager_refuses_shows_its_reason(self):
        """A package rpm read and would not install (a capability no system provides, a
        %pre that fails) names neither the disk nor the archive: the page says that the
        system's package manager refused it, with rpm's reason, which the log carries. A
        reason longer than the page's lines is cut, with full stops: every character the
        page shows is one its fonts hold, none drawn as "?"."""
        needy = self.h.demo_app("22.7248.47.0", requires="libkvet-missing.so.1")
        needier = self.h.demo_app("22.7248.48.0",
                                  requires="libQt5WebEngineCore.so.5(Qt_5_PRIVATE_API)(64bit)")
        # (name, the application published, the environment, the reason as the page and
        # the log give it, more of it the page shows, how the page's text ends when cut)
        cases = [("dependency", needy, {},
                  "Failed dependencies: libkvet-missing.so.1 is needed by "
                  f"{APP_IDENTIFIER}-{needy.version}-1.noarch", None, None),
                 ("pre_script", self.app, {FAIL_PRE_VARIABLE: "1"},
                  "lua script failed: [string", FAIL_PRE_TEXT, None),
                 ("long_dependency", needier, {},
                  "Failed dependencies: libQt5WebEngineCore.so.5(Qt_5_PRIVATE_API)",
                  None, "4bit) is needed by...")]
        self.addCleanup(self.h.site.publish_app, self.app)
        self.h.start_server()
        for count, (name, app, env, reason, more, cut) in enumerate(cases):
            with self.case(name):
                self.h.site.publish_app(app)
                if count > 0:
                    self.home = self.h.new_home()
                    self.h.sandbox.run(["rm", "-rf", self.h.install_folder(self.home)])
                    self.record = os.path.join(self.home, "started")
                window = self.start("--mode=1", env=env)
                try:
                    self.reach(window, w.PREFERENCES_SHOWN, f"refused_{name}_preferences",
                               w.INSTALL_BUTTON)
                    self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
                    self.reach(window, w.FAILED, f"refused_{name}_failure_page", w.FAIL_BUTTON)
                    self.assertTrue(window.shows_failure_texts(), window.run.log_tail())
                    check_failure_page(self, window.run, w.REFUSED)
                    page = [l for l in w.logged_lines(window.run.home)[window.run.earlier_lines:]
                            if w.PAGE_LOGGED in l][0]
                    page = page[page.index(w.PAGE_LOGGED):]
                    self.assertIn(w.page_line(w.REFUSED) + " " + reason, page)
                    if more:
                        self.assertIn(more, page)
                    if cut:
                        self.assertTrue(page.endswith(cut), page)
                    self.assertEqual(w.undrawable(page), [], page)
                    self.assertNotIn("?", page)
                    self.assertTrue(window.click(w.FAIL_BUTTON, "CancelInstallClicked"))
                    run = window.run.finish()
                finally:
                    self.end(window.run)
                self.assertEqual(run.code, 1, run)
                refused = [l for l in run.lines if "rpm refused package" in l]
                self.assertTrue(refused, run)
                self.assertIn(reason, refused[0])
                self.assertIn(app.rpm_name, refused[0])
                self.assertIsNone(self.h.installed_version(self.home))
                self.assertEqual(read_starts(self.record), [])

    def test_a_schema_whose_package_name_is_no_file_name_shows_the_download_page(self):
        """The package is saved under the name the server's schema gives: a name that is no
        file name refuses the document, as the server's fault, and the log names the field
        and its value."""
        self.addCleanup(self.h.site.publish_app, self.app)
        self.h.start_server()
        for count, name in enumerate([self.app.rpm_name + "/", "pkgs/" + self.app.rpm_name]):
            with self.case(name):
                self.h.site.put_schema(self.app.kind, {"linux_rpm": (name, "KvetAdmin")})
                if count > 0:
                    self.home = self.h.new_home()
                    self.record = os.path.join(self.home, "started")
                window = self.start("--mode=1")
                try:
                    self.reach(window, w.PREFERENCES_SHOWN, f"bad_name_{count}_preferences",
                               w.INSTALL_BUTTON)
                    self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
                    self.reach(window, w.FAILED, f"bad_name_{count}_failure_page", w.FAIL_BUTTON)
                    check_failure_page(self, window.run, w.DOWNLOAD_FAILED)
                    self.assertTrue(window.click(w.FAIL_BUTTON, "CancelInstallClicked"))
                    run = window.run.finish()
                finally:
                    self.end(window.run)
                self.assertEqual(run.code, 1, run)
                self.assertIn(f'"download_name" "{name}"', run.first_error_line() or "", run)
                self.assertFalse(any(self.app.rpm_name in r["path"] for r in self.requests()))
                self.assertIsNone(self.h.installed_version(self.home))

    def check_failed_install(self, window, name, page, logged, full):
        """Installs through the window of FULL_INSTALL `name`, which fails on `page` with
        `logged` in its log; the failure page's button ends the run with 1."""
        self.reach(window, w.PREFERENCES_SHOWN, name + "_preferences", w.INSTALL_BUTTON)
        self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
        self.reach(window, w.FAILED, name + "_failure_page", w.FAIL_BUTTON)
        self.assertTrue(window.shows_failure_texts(), window.run.log_tail())
        check_failure_page(self, window.run, page)
        self.assertTrue(window.click(w.FAIL_BUTTON, "CancelInstallClicked"))
        run = window.run.finish()
        self.assertEqual(run.code, 1, run)
        said = [l for l in run.lines if logged in l]
        self.assertTrue(said, run)
        if not full:
            self.assertIn(self.app.rpm_name, said[0])
        self.assertIsNone(self.h.installed_version(self.home))
        self.assertEqual(read_starts(self.record), [])

    def test_a_path_that_is_no_folder_raises_the_path_issue_popup(self):
        self.h.start_server()
        blocker = os.path.join(self.home, "a-file")
        with open(blocker, "w", encoding="utf-8") as f:
            f.write("not a folder\n")
        window = self.start("--mode=1", "--install_path=" + blocker)
        self.reach(window, w.PREFERENCES_SHOWN, "path_issue_preferences", w.INSTALL_BUTTON)
        before = window.count("Path does not point to a directory!")
        self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
        self.assertTrue(window.wait_for_another("Path does not point to a directory!", before))
        self.assertTrue(window.shows_ring(w.PATH_ISSUE_OK, 188), "no path-issue popup")
        window.save("path_issue_popup")
        self.assertTrue(window.click(w.PATH_ISSUE_OK, "PathIssuePopupClose"))
        # Back on the preferences page, nothing was fetched or installed.
        self.assertTrue(window.shows_ring(w.INSTALL_BUTTON, 188))
        self.assertEqual(self.requests(), [])
        self.assertTrue(os.path.isfile(blocker))
        self.cancel_popup(window, "path_issue_cancel_popup")
        self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
        window.run.finish()
        self.assertIsNone(self.h.installed_version(self.home))

    def test_cancelling_during_the_installation_ends_with_1_and_leaves_nothing(self):
        self.h.start_server()
        # The package's download stops after its first bytes, so the installation is
        # still running when the user closes the window.
        package = self.h.site.package_path(self.app.rpm_name)
        self.h.site.fail(package, stall=100)
        window = self.start("--mode=1")
        self.reach(window, w.PREFERENCES_SHOWN, "cancel_preferences", w.INSTALL_BUTTON)
        self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
        self.assertTrue(self.wait_for_request(package))
        window.save("installation_progress")
        self.cancel_popup(window, "installation_cancel_popup")
        # "Отмена" keeps installing: the popup goes, the run goes on.
        self.assertTrue(window.click(w.CANCEL_KEEP, "CancelInstallDecision<false>"))
        self.assertIsNone(window.run.process.poll())
        self.cancel_popup(window, "installation_cancel_popup_again")
        self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
        run = window.run.finish(timeout=180)
        self.assertEqual(run.code, 1, run)
        self.assertFalse(run.has(w.INSTALL_DONE), run)
        # Nothing half-installed: neither the package nor any of its files.
        self.assertIsNone(self.h.installed_version(self.home))
        self.assertEqual(self.installed_files(), [])
        self.assertEqual(read_starts(self.record), [])

    def wait_for_request(self, path, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(r["path"] == path for r in self.requests()):
                return True
            time.sleep(0.1)
        return False

    def ask_update(self):
        folder = self.h.install_app(self.h.demo_app(OLD_VERSION), self.home)
        # An earlier installation leaves this installer's maintenance copy (a single file) in
        # its tree; with no newer installer on the server, an accepted update runs that copy.
        package = self.h.installer_package()
        self.h.sandbox.run(["cp", package, os.path.join(folder, "maintenance")])
        self.h.site.publish_installer(package, INSTALLER_VERSION)
        self.h.start_server()
        window = self.start("--mode=6", "--installer_mode_version=1", "--target=0",
                            "--install_path=" + folder)
        return window, folder

    def test_ask_update_accepted_updates_in_a_window_of_its_own(self):
        window, folder = self.ask_update()
        self.reach(window, "RECEIVED EVENT: ovra::zenkard::status::RemoteVersion",
                   "new_version_page", w.UPDATE_BUTTON)
        self.assertTrue(window.click(w.UPDATE_BUTTON, "StartInstallClicked"))
        self.assertEqual(window.run.finish().code, 0)
        # The update runs in the installer started anew, in a window of its own.
        shown = self.x.find_visible_window(w.FRAME_TITLE, timeout=120)
        self.assertIsNotNone(shown, "\n".join(w.logged_lines(self.home)[-80:]))
        update = w.InstallerWindow(self.x, window.run, self.artifacts, shown, held=False)
        self.assertTrue(update.wait_for_another(w.UPDATE_DONE, 0, timeout=180))
        self.assertTrue(update.shows_ring(w.FINISH_BUTTON, 197))
        update.save("update_finished")
        self.assertTrue(update.click(w.FINISH_BUTTON, "FinishInstallClicked"))
        self.assertTrue(self.wait_for_start(self.app.version))
        self.assertEqual(self.h.installed_version(self.home), self.app.version)

    def test_ask_update_declined_starts_the_installed_version(self):
        window, folder = self.ask_update()
        self.reach(window, "RECEIVED EVENT: ovra::zenkard::status::RemoteVersion",
                   "new_version_page_declined", w.UPDATE_BUTTON)
        self.cancel_popup(window, "new_version_cancel_popup")
        self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
        run = window.run.finish()
        self.assertEqual(run.code, 0, run)
        self.assertEqual(self.h.installed_version(self.home), OLD_VERSION)
        starts = application_starts(self.record)
        self.assertEqual([s["version"] for s in starts], [OLD_VERSION])
        self.assertFalse(any(r["path"] == self.h.site.package_path(self.app.rpm_name)
                             for r in self.requests()))

    def test_ask_update_whose_version_fails_shows_the_failure_page_with_its_texts(self):
        version = self.h.site.version_path(0)
        # (what the server does with the version document: an error status, a connection
        # closed without an answer)
        for count, (name, fault) in enumerate((("status", {"status": 503}),
                                                ("closed", {"close": True}))):
            with self.case(name):
                if count > 0:
                    # A run of its own, as setUp makes one.
                    self.home = self.h.new_home()
                    self.h.sandbox.run(["rm", "-rf", self.h.install_folder(self.home)])
                    self.record = os.path.join(self.home, "started")
                self.h.site.fail(version, **fault)
                window, folder = self.ask_update()
                self.reach(window, w.FAILED, "ask_update_version_failed_" + name, w.FAIL_BUTTON)
                self.assertTrue(window.shows_failure_texts(), window.run.log_tail())
                check_failure_page(self, window.run, w.DOWNLOAD_FAILED)
                self.assertTrue(window.click(w.FAIL_BUTTON, "CancelInstallClicked"))
                run = window.run.finish()
                self.assertEqual(run.code, 1, run)
                self.assertEqual(application_starts(self.record), [])
                self.assertEqual(self.h.installed_version(self.home), OLD_VERSION)

    def wait_for_start(self, version, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(s["version"] == version and "--target" not in s["args"]
                   for s in read_starts(self.record)):
                return True
            time.sleep(0.1)
        return False


class DisplayLossTest(CasesEndTheirRuns):
    """The X server ends while the window is open, as when the desktop session ends: the run
    ends as a confirmed cancel ends it. Each case has an X server of its own, which it ends."""

    LOST = "was lost while the window was open"

    @classmethod
    def setUpClass(cls):
        cls.h = Harness(BUILD_DIR)
        cls.h.start()
        cls.app = cls.h.demo_app()
        cls.h.site.publish_app(cls.app)
        cls.h.start_server()
        cls.artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-window")

    @classmethod
    def tearDownClass(cls):
        cls.h.close()

    def rpm_running(self):
        return self.h.sandbox.run(["pgrep", "-x", "rpm"]).returncode == 0

    def test_a_lost_display_stops_the_download_or_waits_for_rpm_and_cleans_up(self):
        package = self.h.site.package_path(self.app.rpm_name)
        # (case, whether rpm's scripts hold: the display ends inside rpm's %pre; else the
        # package's download stalls and the display ends during it)
        for name, held in (("download", False), ("rpm", True)):
            with self.case(name):
                self.h.site.clear_failures()
                try:
                    x = XvfbSession()
                except (OSError, RuntimeError) as e:
                    self.skipTest("Xvfb cannot be started: %s" % e)
                self.end_with_case(x.close)
                home = self.h.new_home()
                self.h.sandbox.run(["rm", "-rf", self.h.install_folder(home)])
                hold = self.h.hold_folder()
                env = {**x.env(), RECORD_VARIABLE: os.path.join(home, "started")}
                if held:
                    env[HOLD_VARIABLE] = hold
                else:
                    self.h.site.fail(package, stall=100)
                earlier = len(self.h.requests())
                run = self.h.start_installer("--mode=1", home=home, env=env)
                self.end_with_case(WindowModesTest.end, run)
                window = w.InstallerWindow(x, run, self.artifacts)
                self.assertIsNotNone(window.wait_for(w.PREFERENCES_SHOWN, w.FAILED))
                self.assertTrue(window.click(w.INSTALL_BUTTON, "StartInstallClicked"))
                if held:
                    open(os.path.join(hold, "pretrans.go"), "w").close()
                    self.assertTrue(run.wait_for_file(os.path.join(hold, "pre.reached")),
                                    run.log_tail())
                else:
                    self.assertTrue(wait_for_request(self.h, package, earlier), run.log_tail())
                x.close()
                # The exit status tells a run that ended without a word (a signal) from one
                # that timed out.
                self.assertIsNotNone(run.wait_for_line(self.LOST),
                                     f"exit status {run.process.poll()}: {run.log_tail()}")
                if held:
                    # rpm's transaction is waited for, not left alone.
                    self.assertIsNone(run.process.poll())
                    self.assertTrue(self.rpm_running())
                    for script in ("pre", "post"):
                        open(os.path.join(hold, script + ".go"), "w").close()
                result = run.finish(timeout=180)
                self.assertFalse(self.rpm_running(), result)
                lost = [l for l in result.err.splitlines() if self.LOST in l]
                self.assertEqual(len(lost), 1, result)
                self.assertIn("Run the installer in a desktop session", lost[0])
                self.assertNotIn("X connection to", result.err)
                if held:
                    # The transaction completed: the new version is whole.
                    self.assertEqual(self.h.installed_version(home), self.app.version)
                    self.assertEqual(self.h.verify_app(home).returncode, 0)
                    self.assertEqual(result.code, 44, result)
                    # The log names the version rpm installed.
                    self.assertTrue(result.has(f"after its deployment: version "
                                               f"{self.app.version} is installed in"), result)
                    self.assertFalse(result.has("0.0.0.0"), result)
                else:
                    self.assertIsNone(self.h.installed_version(home))
                    self.assertEqual(result.code, 1, result)
                # The run's temporary files (the downloaded package's folder) are gone.
                self.assertEqual(os.listdir(run.temporary), [], result)


class OfferEndedWhileLoadingTest(CasesEndTheirRuns):
    """ASK_UPDATE ended before its offer is shown, while a document of the server has not
    come: the window leaves the screen at once and the offer is declined as on its page. The
    installed application is started as soon as the schema is known, whatever becomes of the
    version document (answered, failed or stalled); the run ends with 0 and leaves nothing
    running, and a second close of the hidden window asks nothing. A schema that fails after
    the close shows the declined road's failure page, whose button ends the run with 1. Each
    case has an X server of its own."""

    @classmethod
    def setUpClass(cls):
        cls.h = Harness(BUILD_DIR)
        cls.h.start()
        cls.app = cls.h.demo_app()
        cls.h.site.publish_app(cls.app)
        cls.folder = cls.h.install_app(cls.h.demo_app(OLD_VERSION), cls.h.new_home())
        cls.h.start_server()
        cls.artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-window")

    @classmethod
    def tearDownClass(cls):
        cls.h.close()

    def confirm_cancel(self, window):
        self.assertTrue(window.shows_ring(w.CANCEL_KEEP, 188), "no cancel popup")
        self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
        # Nothing of the window stays on the screen, while the document is still held.
        self.assertTrue(window.wait_until_unmapped(), window.run.log_tail())

    def by_window_manager(self, window, x):
        self.assertTrue(window.request_close(), window.run.log_tail())
        self.confirm_cancel(window)

    def by_close_button(self, window, x):
        self.assertTrue(window.click_close_button())
        self.confirm_cancel(window)

    def closed_twice(self, window, x):
        self.by_window_manager(window, x)
        # The hidden window's close is taken, and asks nothing.
        self.assertTrue(window.request_close(), window.run.log_tail())

    def by_x_server_end(self, window, x):
        x.close()
        self.assertIsNotNone(window.run.wait_for_line(DisplayLossTest.LOST),
                             window.run.log_tail())

    def start_held(self, held):
        """Starts ASK_UPDATE while the server holds `held` back; returns the run's window,
        its X server and the file its application's starts are recorded in."""
        x = new_x_session(self)
        self.h.site.hold(held)
        self.end_with_case(self.h.site.clear_failures)
        home = self.h.new_home()
        record = os.path.join(home, "started")
        earlier = len(self.h.requests())
        run = self.h.start_installer(
            "--mode=6", "--installer_mode_version=1", "--target=0",
            "--install_path=" + self.folder, home=home,
            env={**x.env(), RECORD_VARIABLE: record})
        self.end_with_case(WindowModesTest.end, run)
        self.assertTrue(wait_for_request(self.h, held, earlier), run.log_tail())
        shown = x.find_visible_window(w.FRAME_TITLE, run.process)
        self.assertIsNotNone(shown, run.log_tail())
        return w.InstallerWindow(x, run, self.artifacts, shown), x, record, earlier

    def test_the_offer_ended_while_loading_starts_the_installed_application(self):
        site = self.h.site
        version, schema = site.version_path(0), site.schema_path(0)
        # What the server then does with the held document.
        def answered(path):
            site.release(path)

        def failed(path):
            site.fail(path, status=503)

        def stalled(path):
            site.fail(path, stall=0)

        # (document held, how the run is ended, what then becomes of the held document)
        cases = [(version, self.by_window_manager, answered),
                 (version, self.by_close_button, failed),
                 (version, self.by_x_server_end, stalled),
                 (version, self.by_window_manager, stalled),
                 (schema, self.by_window_manager, answered),
                 (schema, self.by_close_button, answered),
                 (schema, self.by_x_server_end, answered),
                 (schema, self.closed_twice, answered)]
        for held, end, then in cases:
            with self.case(document=held, end=end.__name__, then=then.__name__):
                window, x, record, earlier = self.start_held(held)
                run = window.run
                end(window, x)
                # Ended before the offer could ask: the document is still on its way.
                self.assertEqual(window.count(w.PREFERENCES_SHOWN), 0, run.log_tail())
                then(held)
                # Generous: a run that waits for the stall limit, or for a page nobody
                # sees, ends later or not at all.
                result = run.finish(timeout=120)
                self.assertEqual(result.code, 0, result)
                starts = wait_for_application_start(record)
                self.assertEqual([s["version"] for s in starts], [OLD_VERSION], result)
                self.assertTrue(starts[0]["exe"].startswith(self.folder), starts[0]["exe"])
                self.assertIn("--no_update", starts[0]["args"])
                # The version document was not waited for, and nothing failed.
                self.assertFalse(result.has("Get version request failed!"), result)
                self.assertFalse(result.has(w.FAILED), result)
                # Neither updated nor left running.
                self.assertFalse(any(r["path"] == site.package_path(self.app.rpm_name)
                                     for r in self.h.requests()[earlier:]))
                self.assertEqual(installer_left(self.h), "")
                self.assertEqual(os.listdir(run.temporary), [], result)

    def test_a_schema_that_fails_after_the_offer_ended_shows_the_failure_page(self):
        """The page says the server failed, not the start: no start was tried, and without
        the schema the installed application cannot be found."""
        site = self.h.site
        schema = site.schema_path(0)
        # (how the run is ended, what the server then does with the schema)
        cases = [(self.by_window_manager, {"status": 503}),
                 (self.closed_twice, {"close": True}),
                 (self.by_close_button, {"close": True}),
                 (self.by_x_server_end, {"status": 503})]
        for end, fault in cases:
            with self.case(end=end.__name__, fault=fault):
                window, x, record, earlier = self.start_held(schema)
                run = window.run
                end(window, x)
                site.fail(schema, **fault)
                display_kept = end != self.by_x_server_end
                if display_kept:
                    # The window comes back with the page, its texts and its button, and
                    # no question over it.
                    self.assertIsNotNone(window.wait_for(w.FAILED), run.log_tail())
                    window.window = x.find_visible_window(w.FRAME_TITLE, run.process)
                    self.assertIsNotNone(window.window, run.log_tail())
                    close_failure_page(self, window, "offer_ended_schema_failed_" + end.__name__,
                                       w.DOWNLOAD_FAILED)
                check_failed_run(self, self.h, run, record)
                check_failure_page(self, run, w.DOWNLOAD_FAILED)


class DeclinedOfferFailsTest(CasesEndTheirRuns):
    """ASK_UPDATE declined on its page where the installed application cannot be started:
    the installed tree lost its program, the server's schema names another one, or the
    application folder is another user's, which root's run refuses to start from. With the
    display the failure page shows (with the trust rules' refusal as its reason, where they
    refused) and its button ends the run with 1; declined by the X server's end, the run ends
    with 1 by itself. Nothing is started. Each case has an X server and an installation of its
    own."""

    @classmethod
    def setUpClass(cls):
        cls.h = Harness(BUILD_DIR)
        cls.h.start()
        cls.app = cls.h.demo_app()
        cls.old = cls.h.demo_app(OLD_VERSION)
        cls.h.site.publish_app(cls.app)
        cls.h.start_server()
        cls.artifacts = os.path.join(BUILD_DIR, "artifacts", "e2e-window")

    @classmethod
    def tearDownClass(cls):
        cls.h.close()

    def lose_the_program(self, folder):
        self.h.sandbox.run(["rm", os.path.join(folder, self.old.executable_name)])

    def name_another_program(self, folder):
        site = self.h.site
        site.put_schema(0, {"linux": (self.app.archive_name, "KvetAdminRenamed"),
                            "linux_rpm": (self.app.rpm_name, "KvetAdminRenamed")})
        # The next case meets the schema as published.
        self.end_with_case(site.publish_app, self.app)

    def give_the_folder_away(self, folder):
        self.h.sandbox.run(["chown", str(OTHER_USER_ID), folder], check=True)

    def test_a_declined_offer_whose_application_cannot_start_ends_with_1(self):
        cases = [(broken, display_kept)
                 for broken in (self.lose_the_program, self.name_another_program)
                 for display_kept in (True, False)] + [(self.give_the_folder_away, True)]
        for broken, display_kept in cases:
            name = f"{broken.__name__}_{'closed' if display_kept else 'display_lost'}"
            with self.case(name):
                x = new_x_session(self)
                home = self.h.new_home()
                folder = self.h.install_app(self.old, home,
                                            folder=os.path.join(home, "KvetAdmin"))
                broken(folder)
                refused = broken == self.give_the_folder_away
                page = w.START_REFUSED if refused else w.START_FAILED
                program = os.path.join(folder, self.old.executable_name)
                record = os.path.join(home, "started")
                run = self.h.start_installer(
                    "--mode=6", "--installer_mode_version=1", "--target=0",
                    "--install_path=" + folder, home=home,
                    env={**x.env(), RECORD_VARIABLE: record})
                self.end_with_case(WindowModesTest.end, run)
                window = w.InstallerWindow(x, run, self.artifacts)
                self.assertIsNotNone(window.wait_for(
                    "RECEIVED EVENT: ovra::zenkard::status::RemoteVersion", w.FAILED))
                self.assertTrue(window.shows_ring(w.UPDATE_BUTTON, 188), run.log_tail())
                if display_kept:
                    self.assertTrue(window.request_close())
                    self.assertTrue(window.shows_ring(w.CANCEL_KEEP, 188), "no cancel popup")
                    self.assertTrue(window.click(w.CANCEL_STOP, "CancelInstallDecision<true>"))
                    self.assertIsNotNone(window.wait_for(w.FAILED), run.log_tail())
                    # The page is drawn again, not an empty frame.
                    close_failure_page(self, window, "declined_offer_failure_" + broken.__name__,
                                       page)
                else:
                    x.close()
                    self.assertIsNotNone(run.wait_for_line(DisplayLossTest.LOST),
                                         run.log_tail())
                result = check_failed_run(self, self.h, run, record)
                check_failure_page(self, run, page)
                if refused:
                    # The page gives the refusal's words, as the log and the console do.
                    reason = f"{ROOT_RULE}{folder} belongs to uid {OTHER_USER_ID}"
                    self.assertTrue(result.has(f"Not starting {program}: {reason}"), result)
                    shown = [line[line.index(w.PAGE_LOGGED):] for line in w.logged_lines(home)
                             if w.PAGE_LOGGED in line]
                    self.assertEqual(len(shown), 1, result)
                    self.assertEqual(w.undrawable(shown[0]), [], shown[0])
                    # In the page's lines: a path longer than a line is broken inside.
                    self.assertEqual(shown[0].replace(" ", ""),
                                     (w.page_line(page) + reason).replace(" ", ""))


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        sys.exit(77)
    unittest.main()
