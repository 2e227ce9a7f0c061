#!/usr/bin/env python3
"""The update check (CHECK_UPDATE) end to end: the installer asks the local update server for
the target's version by its real host name and answers with its exit code alone: 42 when the
server's version is newer, 0 when it is not, 1 when no version was obtained.

Usage: check_update_test.py <build folder>. Needs root and private namespaces; skipped (code
77) without them.
"""
import os
import shutil
import sys
import unittest

from harness import OTHER_USER_ID, ROOTS_HOME, UNPRIVILEGED_ID, Harness
from installer_logs import logged_lines
from sandbox import skip_unless_available
from update_site import LABELLING_SERVERS

BUILD_DIR = None
LOCAL_VERSION = "22.7248.45.0"


class CheckUpdateTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(BUILD_DIR)
        self.h.start()
        self.addCleanup(self.h.close)

    def check(self, *extra):
        return self.h.run_installer("--mode=2", "--cur_version=" + LOCAL_VERSION, *extra)

    def assert_asked_only_for(self, kind):
        # The check downloads nothing: the version document is all it asks for.
        paths = [r["path"] for r in self.h.requests()]
        self.assertTrue(paths, "the server was never asked")
        self.assertEqual(set(paths), {self.h.site.version_path(kind)})

    def test_answers_whether_the_server_has_a_newer_version(self):
        # The client and the operator share one version document; the installer has its own.
        cases = [  # (version document's kind, its text, --target, exit code)
            (0, "22.7248.46.0", "0", 42),
            (0, LOCAL_VERSION, "0", 0),
            (0, "22.7248.44.9", "0", 0),
            (0, "22.7248", "0", 0),  # read as 22.7248.0.0
            (1, "23.0.0.0", "1", 42),
            (2, "23.0.0.0", "2", 42),
        ]
        self.h.start_server()
        for kind, text, target, code in cases:
            with self.subTest(kind=kind, text=text, target=target):
                self.h.site.put_version(0, "1.0.0.0\n")
                self.h.site.put_version(2, "1.0.0.0\n")
                self.h.site.put_version(kind, text + "\n")
                run = self.check("--target=" + target)
                self.assertEqual(run.code, code, run)
                self.assertTrue(run.has(f"PIPELINE EXIT CODE = {code}"), run)
                self.assertFalse(run.has("Installer got error!"), run)
                self.assertEqual(run.err, "", run)
        self.assertEqual({r["host"] for r in self.h.requests()}, {self.h.hosts.version()})

    def test_a_root_run_with_an_empty_environment_keeps_to_roots_home(self):
        """Root's check run with no environment at all (a systemd unit without User=, env -i:
        no HOME, PATH, LANG nor TMPDIR) answers, logging into root's home by the account
        database; where that names no folder either, it ends with 1 and a line naming what is
        missing."""
        self.h.site.put_version(0, "22.7248.46.0\n")
        self.h.start_server()
        empty = {"HOME": None, "PATH": None, "LANG": None, "TMPDIR": None}
        # The machine's /tmp is not the sandbox's own: a private one for the run.
        with self.h.system_tmp("mode=1777"):
            run = self.h.run_installer("--mode=2", "--cur_version=" + LOCAL_VERSION,
                                       "--target=0", env=empty)
            with self.h.roots_home("/nonexistent"):
                homeless = self.h.run_installer("--mode=2", "--cur_version=" + LOCAL_VERSION,
                                                "--target=0", env=empty)
        self.assertEqual(run.code, 42, run)
        self.assertEqual(run.err, "", run)
        lines = logged_lines(self.h.inside(ROOTS_HOME))
        self.assertTrue(any("PIPELINE EXIT CODE = 42" in line for line in lines), lines[-40:])
        self.assertEqual(homeless.code, 1, homeless)
        self.assertEqual(homeless.err, "Unable to get user logs folder directory: HOME is not "
                         "set, and the home /nonexistent the account database gives user 0 is "
                         "no folder\n")

    def test_an_options_file_another_user_owns_or_may_write_is_not_read(self):
        """The options file of a run's program folder is read only when it and that folder
        are the run's user's or root's and no other user may write them: else, for root's
        run and a user's, a WARNING names it and why, and what it holds is not obeyed."""
        self.h.site.put_version(0, "22.7248.46.0\n")
        self.h.start_server()
        # (the run's user: None for root; how the program folder ($1) and its options file
        # ($2) are made, in a home of the run's user; why it is not read: None, it is)
        # Whose a file or folder is, and whom the run trusts with what it obeys.
        roots = f"it belongs to uid {OTHER_USER_ID}, and only root (uid 0) may own it"
        users = (f"it belongs to uid {OTHER_USER_ID}, and only root (uid 0) or nobody "
                 f"(uid {UNPRIVILEGED_ID}) may own it")
        cases = [(None, "", None),
                 (None, f'chown {OTHER_USER_ID} "$2"', f"$2: {roots}"),
                 (None, 'chmod 666 "$2"', "$2: others may write to it"),
                 (None, f'chown {OTHER_USER_ID} "$1"', f"$1: {roots}"),
                 (None, 'chmod 1777 "$1"', "$1: others may write to it"),
                 (UNPRIVILEGED_ID, f'chown -R {UNPRIVILEGED_ID} "$1"', None),
                 (UNPRIVILEGED_ID, f'chown -R {UNPRIVILEGED_ID} "$1" && chmod 666 "$2"',
                  "$2: others may write to it"),
                 (UNPRIVILEGED_ID, f'chown {UNPRIVILEGED_ID} "$1" && chown {OTHER_USER_ID} "$2"',
                  f"$2: {users}")]
        for user, make, why in cases:
            home = self.h.new_home(user or False)
            folder = os.path.join(home, ".KvetAdmin")
            options = os.path.join(folder, "KvetAdminInstaller.conf")
            os.makedirs(folder)
            with open(options, "w", encoding="utf-8") as f:
                f.write("install_path=/from/the/options/file\n")
            if make:
                self.h.sandbox.run(["sh", "-c", make, "sh", folder, options], check=True)
            run = self.h.run_installer("--mode=2", "--cur_version=" + LOCAL_VERSION,
                                       "--target=0", home=home, unprivileged=user or False)
            with self.subTest(user=user, make=make):
                self.assertEqual(run.code, 42, run)
                obeyed = run.has('"install_path": /from/the/options/file')
                if why is None:
                    self.assertTrue(obeyed, run)
                    self.assertFalse(run.has("is not read"), run)
                    continue
                self.assertFalse(obeyed, run)
                at = why.replace("$1", folder).replace("$2", options)
                self.assertTrue(run.has(f"WARNING <") and
                                run.has(f"The options file {options} is not read: {at}"), run)
            shutil.rmtree(home, ignore_errors=True)

    def test_a_version_document_from_a_server_that_labels_cuts_or_pads_it(self):
        """A label that names no encoding keeps the document as it came and the check
        answers; a cut encoded stream or bytes after its end fail the request, and the
        console line names the cause."""
        self.h.site.put_version(0, "22.7248.46.0\n")
        self.h.start_server()
        for name, how, whole, logged in LABELLING_SERVERS:
            with self.subTest(name):
                self.h.site.label(self.h.site.version_path(0), **how)
                run = self.check("--target=0")
                self.assertTrue(run.has(logged), run)
                if whole:
                    self.assertEqual(run.code, 42, run)
                    continue
                self.assertEqual(run.code, 1, run)
                run.assert_reported(self, logged)

    def test_a_signed_address_keeps_its_token_out_of_the_log_and_the_console(self):
        """Redirected to short-lived signed addresses, the run logs and prints them with
        their query values masked: the path and the parameter names stay."""
        path = self.h.site.version_path(0)
        host = self.h.hosts.version()
        # (name, where the version document redirects to, what the console line names)
        cases = [
            ("signed target that fails", "/xq/products/signed?sig=TOKENSECRET&e=1",
             "HTTP 503"),
            ("signed target in clear text", f"http://{host}/xq/v?sig=TOKENSECRET",
             f"Cannot follow redirect url http://{host}/xq/v?sig=***"),
        ]
        self.h.site.fail("/xq/products/signed", status=503)
        self.h.start_server()
        for name, target, cause in cases:
            with self.subTest(name):
                self.h.site.fail(path, redirect=target)
                run = self.check("--target=0")
                self.assertEqual(run.code, 1, run)
                run.assert_reported(self, cause)
                self.assertTrue(run.has("sig=***"), run)
                self.assertFalse(run.has("TOKENSECRET"), run)
                self.assertNotIn("TOKENSECRET", run.err + run.out)

    def test_a_version_not_obtained_ends_with_one(self):
        self.h.site.put_version(0, "22.7248.46.0\n")
        path = self.h.site.version_path(0)
        url = "https://" + self.h.hosts.version() + path
        # (name, fault: None for a server that is not running, "unresolvable" for a host
        # name nothing resolves, "untrusted" for a server whose certificate no trusted CA
        # signed; what the console line names besides the address, None when the request
        # itself succeeded)
        cases = [
            ("server unreachable", None, "Couldn't connect to server"),
            ("name not resolved", "unresolvable", self.h.hosts.version()),
            ("certificate refused", "untrusted", "certificate"),
            ("error status", {"status": 503}, "HTTP 503 Service Unavailable"),
            ("garbage version document", {"body": "<html>maintenance</html>"}, None),
            ("empty version document", {"body": ""}, None),
            ("connection closed", {"close": True}, "Server returned nothing"),
        ]
        for name, fault, cause in cases:
            with self.subTest(name):
                self.h.site.clear_failures()
                self.h.stop_server()
                self.h.unresolvable()
                if fault == "unresolvable":
                    self.h.unresolvable(self.h.hosts.version())
                    self.h.start_server()
                elif fault == "untrusted":
                    self.h.start_server(untrusted=True)
                elif fault is not None:
                    self.h.site.fail(path, **fault)
                    self.h.start_server()
                run = self.check("--target=0")
                self.assertEqual(run.code, 1, run)
                self.assertTrue(run.has("Installer got error!"), run)
                self.assertFalse(run.has("PIPELINE EXIT CODE"), run)
                if cause is None:
                    run.assert_reported(self)
                    continue
                # The console says which request failed, its address and why.
                run.assert_reported(self, f"Get version request failed! {url}: ")
                run.assert_reported(self, cause)
        self.h.unresolvable()
        self.assert_asked_only_for(0)

    def test_a_stalled_server_ends_with_one_instead_of_hanging(self):
        self.h.site.put_version(0, "22.7248.46.0\n")
        self.h.site.fail(self.h.site.version_path(0), stall=0)
        self.h.start_server()
        run = self.check("--target=0")
        self.assertEqual(run.code, 1, run)
        self.assertTrue(run.has("Installer got error!"), run)
        run.assert_reported(self, "Timeout was reached")


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
