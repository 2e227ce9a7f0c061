#!/usr/bin/env python3
"""LAUNCHER end to end: the installer starts a suitable installed application, fetches and
starts a portable copy when nothing is installed and the client application is needed, and
ends with 0, 43 or 1; it starts nothing it did not find in the installed tree or unpack
itself.

Usage: launcher_test.py <build folder>. Needs root and private namespaces; skipped (code 77)
without them.
"""
import contextlib
import datetime
import grp
import itertools
import os
import shutil
import sys
import unittest

from demo_packages import RECORD_VARIABLE, read_starts, wait_for_starts
from harness import (EXCHANGE_ABOVE, ACCOUNT_ID, ACCOUNT_NAME, BOB_NAME, BOBS_GROUP_LINE,
                     DIRECTORY_ACCOUNT_ID, DIRECTORY_GROUP_REFUSALS, DOMAIN_ACCOUNT_ID,
                     DOMAIN_USERS, DOMAIN_USERS_ID, HIDDEN_ACCOUNT_ID, INSTALL_PREFIX,
                     OTHER_USER_ID, ROOT_RULE, ROOTS_HOME, SHARED_GROUP, SHARED_GROUP_ID,
                     UNPRIVILEGED_ID, UNSEEN_GROUP_REFUSALS, USERS_RANGE_REFUSAL, Harness, tree)
from installer_logs import clear_logs, logged_lines, logs_folder
from sandbox import skip_unless_available

BUILD_DIR = None
# The launched application runs detached: how long its record may take to appear.
START_TIMEOUT = 30
# Runs beside files that come and go: each met them in most runs before they were skipped.
RUNS_BESIDE_CHURN = 3


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(BUILD_DIR)
        self.h.start()
        self.addCleanup(self.h.close)
        self.client = self.h.demo_app(kind=0)
        self.operator = self.h.demo_app(kind=1)
        self.runs = 0

    def launch(self, role, home, unprivileged=False, env=None, login=None):
        """Runs the launcher (as root unless asked, with the login user id `login`); returns
        the run and the path its application starts are recorded in."""
        self.runs += 1
        record = os.path.join(home, f"starts-{self.runs}")
        run = self.h.run_installer("--mode=5", f"--role={role}", home=home,
                                   env={RECORD_VARIABLE: record, **(env or {})},
                                   unprivileged=unprivileged, login=login)
        return run, record

    def install(self, app, home, unprivileged=False):
        """Installs `app` into a folder of its own (for root) or into the user's default one
        (`unprivileged`: True for nobody, or a user id); returns the folder."""
        if unprivileged:
            return self.h.install_app(app, home, unprivileged=unprivileged)
        self.runs += 1
        return self.h.install_app(app, home, folder=os.path.join(INSTALL_PREFIX,
                                                                 f"case-{self.runs}"))

    def package_requests(self):
        return [r["path"] for r in self.h.requests() if not r["path"].startswith("/xq/products/")]

    def assert_started(self, run, record, role, exe):
        """Checks that `run` ended well having started `exe`, asked for its kind first, for
        `role`, and refused nothing."""
        self.assertEqual(run.code, 0, run)
        starts = wait_for_starts(record, 2, START_TIMEOUT)
        self.assertEqual([s["args"] for s in starts], [["--target"], ["--role", str(role)]])
        self.assertEqual(starts[1]["exe"], exe)
        self.assertFalse(run.has("another user could exchange it"), run)

    def assert_refused(self, run, record, code, fault):
        """Checks that `run` ended with `code` having started nothing, after refusing the
        program as one another user could exchange, at `fault` (the path and why)."""
        self.assertEqual(run.code, code, run)
        self.assertTrue(run.has(f"another user could exchange it, {fault}"), run)
        self.assertEqual(read_starts(record), [])

    def assert_started_unless(self, why, run, record, role, exe, at):
        """assert_started (`role`, `exe`) when `why` is None; else assert_refused at the path
        `at` for `why`, with the end the needed role gets: the client application (0) found
        unusable is an error, the operator's (1) a code."""
        if why is None:
            self.assert_started(run, record, role, exe)
        else:
            self.assert_refused(run, record, 43 if role == 1 else 1, f"{at}: {why}")

    def test_a_suitable_installed_application_is_started_with_its_command_line(self):
        self.h.site.publish_app(self.client)
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        # (installed kind, needed role, per user)
        for installed, role, unprivileged in ((self.client, 0, False), (self.operator, 1, False),
                                              (self.client, 0, True)):
            home = self.h.new_home(unprivileged)
            folder = self.install(installed, home, unprivileged)
            run, record = self.launch(role, home, unprivileged)
            case = (installed.kind, role, unprivileged)
            self.assertEqual(run.code, 0, (case, run))
            self.assertTrue(run.has("Executable already set"), run)
            self.assertTrue(run.has("PIPELINE EXIT CODE = 0"), run)
            starts = wait_for_starts(record, 2, START_TIMEOUT)
            # Asked for its kind, then started with the options passed on.
            self.assertEqual([s["args"] for s in starts], [["--target"], ["--role", str(role)]],
                             case)
            self.assertEqual(starts[1]["exe"],
                             os.path.join(folder, installed.executable_name), case)
            self.assertEqual(self.h.installed_version(home, unprivileged), installed.version,
                             case)
        self.assertEqual(self.package_requests(), [])

    def test_no_usable_installation_ends_with_43_and_starts_nothing(self):
        self.h.site.publish_app(self.client)
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        # (installed application or None, needed role, line, whether the operator's name in
        # the installed tree is a copy of the client application, which answers its kind)
        cases = [(None, 1, "Installed app not found", False),
                 (self.client, 1, "Unable to find exe path", False),
                 (self.client, 1, "Target is not suitable", True)]
        for installed, role, line, copied in cases:
            home = self.h.new_home()
            if installed:
                folder = self.install(installed, home)
            if copied:
                self.h.sandbox.run(["cp", os.path.join(folder, self.client.executable_name),
                                    os.path.join(folder, self.operator.executable_name)],
                                   check=True)
            run, record = self.launch(role, home)
            self.assertEqual(run.code, 43, run)
            self.assertTrue(run.has(line), run)
            self.assertTrue(run.has("PIPELINE EXIT CODE = 43"), run)
            self.assertFalse(run.has("Installer got error!"), run)
            # At most the kind query ran.
            expected = [["--target"]] if copied else []
            starts = wait_for_starts(record, len(expected), START_TIMEOUT)
            self.assertEqual([s["args"] for s in starts], expected)
        self.assertEqual(self.package_requests(), [])

    def test_earlier_runs_logs_go_once_old_and_other_programs_files_stay(self):
        """Each run names its log files after its start time, and the launcher runs at every
        start of the application: a later run removes the earlier runs' files whatever that
        time once their day is five days old, with the day folder when nothing else is in
        it."""
        self.h.site.publish_app(self.client)
        self.h.start_server()

        def day(age):
            return datetime.date.today() - datetime.timedelta(days=age)

        def ours(age, started, stream):
            return f"{day(age):%Y-%m-%d}_{started}_KvetAdminInstaller-{stream}.log"

        # Days well away from the limit, so that a midnight during the run changes nothing.
        old, older, recent = day(7), day(9), day(3)
        files = {
            (old, ours(7, "09-00-00", "events")): True,
            (old, ours(7, "09-00-00", "errors")): True,
            (old, ours(7, "21-30-05", "events_001")): True,
            (older, ours(9, "23-59-59", "events")): True,
            (older, f"{older:%Y-%m-%d}_OtherProgram-events.log"): False,
            (recent, ours(3, "09-00-00", "events")): False,
        }
        for unprivileged in (False, True):
            home = self.h.new_home(unprivileged)
            folder = self.install(self.client, home, unprivileged)
            logs = os.path.join(home, ".KvetAdmin", "logs")
            owner = UNPRIVILEGED_ID if unprivileged else 0
            for (date, name) in files:
                path = os.path.join(logs, f"{date:%Y%m%d}", name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write("an earlier line\n")
                for made in (path, os.path.dirname(path), logs, os.path.dirname(logs)):
                    os.chown(made, owner, owner)

            run, record = self.launch(0, home, unprivileged)
            case = ("unprivileged" if unprivileged else "root", run)
            self.assertEqual(run.code, 0, case)
            starts = wait_for_starts(record, 2, START_TIMEOUT)
            self.assertEqual(starts[1]["exe"], os.path.join(folder, self.client.executable_name),
                             case)
            for (date, name), removed in files.items():
                path = os.path.join(logs, f"{date:%Y%m%d}", name)
                self.assertEqual(not os.path.exists(path), removed, (path, case))
            self.assertFalse(os.path.exists(os.path.join(logs, f"{old:%Y%m%d}")), case)
            # The run's own files are today's.
            self.assertTrue(run.has("Program options"), case)

    def test_a_portable_copy_is_fetched_unpacked_and_started_when_nothing_is_installed(self):
        self.h.site.publish_app(self.client)
        self.h.start_server()
        home = self.h.new_home()
        run, record = self.launch(0, home)
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has("Installed app not found"), run)
        self.assertTrue(run.has("PIPELINE EXIT CODE = 0"), run)
        starts = wait_for_starts(record, 1, START_TIMEOUT)
        self.assertEqual(len(starts), 1, run)
        self.assertEqual(starts[0]["args"], ["--role", "0", "--no_update", "--portable",
                                             "--suicide"])
        # It runs from a fresh folder under the run's temporary folder, beside a copy of the
        # installer, and the downloaded package is gone.
        exe = starts[0]["exe"]
        unpacked = os.path.dirname(exe)
        self.assertTrue(exe.startswith(self.h.workdir + os.sep), exe)
        self.assertTrue(os.path.isfile(os.path.join(unpacked, "maintenance")), unpacked)
        temporary = os.path.dirname(unpacked)
        left = [name for _, _, files in os.walk(temporary) for name in files]
        self.assertNotIn(self.client.archive_name, left)
        self.assertEqual(self.package_requests(), ["/xq/" + self.client.archive_name])
        self.assertIsNone(self.h.installed_version(home))

    def test_failures_end_with_1_and_start_nothing(self):
        self.h.site.publish_app(self.client)
        package = self.h.site.package_path(self.client.archive_name)

        def unreachable():
            self.h.stop_server()

        def truncated():
            self.h.site.fail(package, truncate=100)

        def corrupt():
            self.h.site.fail(package, corrupt=50)

        def disk_full():
            # The package fits; the installer's copy (MBs) beside the unpacked application
            # not. ThreadSanitizer keeps a file of up to 512 KiB in the temporary folder too.
            small = os.path.join(self.h.workdir, "small")
            self.h.sandbox.mount_tmpfs(small, "2m")
            return {"TMPDIR": small}

        # (name, set-up, installed first, line)
        cases = [("server unreachable", unreachable, True, "Installer got error!"),
                 ("server unreachable", unreachable, False, "Installer got error!"),
                 ("truncated package", truncated, False, "Installer got error!"),
                 ("corrupt archive", corrupt, False, "Deploy to dst error"),
                 ("disk full", disk_full, False, "Inject updater error")]
        for name, fault, installed, line in cases:
            self.h.site.clear_failures()
            self.h.start_server()
            env = fault()
            home = self.h.new_home()
            if installed:
                self.install(self.client, home)
            run, record = self.launch(0, home, env=env)
            self.assertEqual(run.code, 1, (name, run))
            self.assertTrue(run.has(line), (name, run))
            self.assertFalse(run.has("PIPELINE EXIT CODE"), (name, run))
            run.assert_reported(self)
            # Without the schema not even an installed application is started.
            self.assertEqual(read_starts(record), [], name)

    def test_an_executable_the_system_cannot_run_is_never_run_through_a_shell(self):
        self.h.site.publish_app(self.client)
        self.h.start_server()
        with open(self.client.script, encoding="utf-8") as f:
            # Without its "#!" line the demo application still records its starts when a
            # shell runs it.
            headless = f.read().split("\n", 1)[1]
        with open(self.client.script, encoding="utf-8") as f:
            whole = f.read()
        # (name, content, mode, what the console names: None for the program that is not
        # executable), each for root and per user.
        cases = [("no interpreter line", headless, "755", "Exec format error"),
                 ("empty", "", "755", "Exec format error"),
                 ("no execute bit", whole, "644", None)]
        for (name, content, mode, cause), unprivileged in itertools.product(cases,
                                                                            (False, True)):
            home = self.h.new_home(unprivileged)
            folder = self.install(self.client, home, unprivileged)
            exe = os.path.join(folder, self.client.executable_name)
            # The installed tree lies in the sandbox's own mounts.
            self.h.sandbox.run(["sh", "-c", 'printf %s "$1" > "$2" && chmod "$3" "$2"', "sh",
                                content, exe, mode], check=True)
            run, record = self.launch(0, home, unprivileged)
            cause = cause or exe
            self.assertEqual(run.code, 1, (name, run))
            self.assertTrue(run.has(cause), (name, run))
            self.assertFalse(run.has("PIPELINE EXIT CODE"), (name, run))
            # The console names the cause, not a harmless query's answer before it.
            run.assert_reported(self, cause)
            self.assertEqual(read_starts(record), [], name)

    def test_a_program_outside_the_installed_tree_is_never_started(self):
        self.h.site.publish_app(self.client)
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        # (needed role, exit code): the executable counts as missing.
        for role, code in ((0, 1), (1, 43)):
            needed = self.operator if role else self.client
            outside = os.path.join(self.h.workdir, f"outside-{role}")
            os.makedirs(outside)
            program = os.path.join(outside, needed.executable_name)
            shutil.copy(needed.script, program)
            home = self.h.new_home()
            folder = self.install(self.operator, home)
            # In the installed tree the executable's name leads out of it.
            exe = os.path.join(folder, self.operator.executable_name)
            self.h.sandbox.run(["rm", exe], check=True)
            self.h.sandbox.run(["ln", "-s", program,
                                os.path.join(folder, needed.executable_name)], check=True)
            run, record = self.launch(role, home)
            self.assertEqual(run.code, code, (role, run))
            self.assertTrue(run.has("lies outside"), run)
            self.assertEqual(read_starts(record), [], role)

    def test_files_coming_and_going_in_the_application_folder_stop_no_start(self):
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        # (place, folder inside the installed tree and its mode, whose files come and go)
        places = [("the application's own journals", "data", 0o755, None),
                  ("another user's files in a folder all may write", "shared", 0o1777,
                   OTHER_USER_ID)]
        for place, name, mode, user in places:
            home = self.h.new_home()
            folder = self.install(self.operator, home)
            churned = os.path.join(folder, name)
            # The installed tree lies in the sandbox's own mounts.
            self.h.sandbox.run(["sh", "-c", 'mkdir "$1" && chmod "$2" "$1"', "sh", churned,
                                oct(mode)[2:]], check=True)
            with self.h.churning(churned, user):
                codes = [self.launch(1, home) for _ in range(RUNS_BESIDE_CHURN)]
            with self.subTest(place=place):
                for run, record in codes:
                    self.assertEqual(run.code, 0, run)
                    starts = wait_for_starts(record, 2, START_TIMEOUT)
                    self.assertEqual([s["args"] for s in starts],
                                     [["--target"], ["--role", "1"]])

    def test_a_program_another_user_could_exchange_is_never_started(self):
        self.h.site.publish_app(self.client)
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        nogroup = grp.getgrnam("nogroup").gr_gid
        # (what is changed: the application folder, its program or the folder above it; the
        # mode and group it gets; whether the program is started). Root's group is root's own,
        # also where system accounts have it as theirs; nogroup is shared by system accounts.
        # Root's installation lies in the install prefix.
        as_root = [("folder", 0o777, 0, False), ("folder", 0o1777, 0, True),
                   ("folder", 0o775, 0, True), ("folder", 0o775, nogroup, False),
                   ("program", 0o775, 0, True), ("program", 0o777, 0, False),
                   ("above", 0o777, 0, False), ("above", 0o1777, 0, True),
                   ("above", 0o775, 0, True), ("above", 0o775, nogroup, False)]
        # A user whose own group (nogroup) other accounts share, with the installation in its
        # home, which is the folder above.
        as_user = [("folder", 0o755, nogroup, True), ("folder", 0o775, nogroup, False),
                   ("above", 0o2775, nogroup, False), ("above", 0o1777, nogroup, True)]
        cases = [(False, False, *case) for case in as_root] + \
            [(True, False, *case) for case in as_root] + \
            [(False, True, *case) for case in as_user]
        for fedora, unprivileged, changed, mode, group, started in cases:
            case = ("Fedora" if fedora else "machine", unprivileged, changed, oct(mode), group)
            home = self.h.new_home(unprivileged)
            app, role = (self.client, 0) if unprivileged else (self.operator, 1)
            folder = self.install(app, home, unprivileged)
            path = {"folder": folder, "program": os.path.join(folder, app.executable_name),
                    "above": home if unprivileged else os.path.dirname(folder)}[changed]
            self.h.sandbox.run(["sh", "-c", 'chgrp "$1" "$3" && chmod "$2" "$3"', "sh",
                                str(group), oct(mode)[2:], path], check=True)
            try:
                with self.h.fedora_accounts() if fedora else contextlib.nullcontext():
                    run, record = self.launch(role, home, unprivileged)
            finally:
                if path == INSTALL_PREFIX:
                    # Every root case installs into it.
                    self.h.sandbox.run(["sh", "-c", 'chgrp 0 "$1" && chmod 755 "$1"', "sh",
                                        path], check=True)
            with self.subTest(case=case):
                if started:
                    self.assertEqual(run.code, 0, run)
                    self.assertEqual(len(wait_for_starts(record, 2, START_TIMEOUT)), 2)
                    self.assertFalse(run.has("another user could exchange it"), run)
                    continue
                # The client application found unusable is an error, the operator's a code.
                self.assertEqual(run.code, 1 if unprivileged else 43, run)
                self.assertTrue(run.has(f"another user could exchange it, {path}: "), run)
                self.assertEqual(read_starts(record), [])

    def test_a_folder_above_only_trusted_users_may_write_through_its_group_lets_it_start(self):
        """A user's home that root owns and her own group may write (her group lists no member
        and is no other account's own) lets her installation start, under either account
        database; the same home writable by a group another user acts as, or may act as (the
        own group of an account only systemd's user database knows, a group of users' range
        none of whose members can be seen), is refused, naming the home."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        nogroup = grp.getgrnam("nogroup").gr_gid
        # (group of her home, which root owns with mode 0775; why it is refused, None where
        # her program is started). Nogroup is the own group of system accounts.
        groups = [(ACCOUNT_ID, None),
                  (SHARED_GROUP_ID,
                   f"its group {SHARED_GROUP} (gid {SHARED_GROUP_ID}; members {ACCOUNT_NAME}, "
                   f"{BOB_NAME}) has the member {BOB_NAME}"),
                  (nogroup, f"its group nogroup (gid {nogroup}; no members listed) is the own "
                   "group of "),
                  *UNSEEN_GROUP_REFUSALS]
        for fedora, (group, why) in itertools.product((False, True), groups):
            case = ("Fedora" if fedora else "machine", group)
            with self.h.fedora_accounts() if fedora else contextlib.nullcontext(), \
                    self.h.alice_account(), self.h.unseen_accounts() as found:
                if group == HIDDEN_ACCOUNT_ID and not found:
                    continue
                home = self.h.new_home(ACCOUNT_ID)
                folder = self.install(self.client, home, ACCOUNT_ID)
                self.h.sandbox.run(["sh", "-c", 'chown 0:"$1" "$2" && chmod 775 "$2"', "sh",
                                    str(group), home], check=True)
                run, record = self.launch(0, home, ACCOUNT_ID)
            with self.subTest(case=case):
                self.assert_started_unless(why, run, record, 0,
                                           os.path.join(folder, self.client.executable_name),
                                           home)

    def test_a_group_whose_members_cannot_all_be_seen_above_roots_installation_is_refused(self):
        """Root's installation below a folder root owns with mode 2775 starts when the folder's
        group is root's or a system group without members (Debian's root:staff /usr/local),
        under either account database, with /etc/login.defs and without; where the group is
        the own group of an account only the system's account sources beyond the files know
        (systemd's user database; a directory that lists nothing, as sssd), a group whose
        members the directory does not list, one of users' range listing root alone, or one
        whose number a directory's group shares, it is refused, naming the folder and the
        group."""
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        staff = grp.getgrnam("staff").gr_gid
        # (group of the folder above, why it is refused (None: the program is started),
        # whether /etc/login.defs sets the range of users' groups)
        groups = [(0, None, True), (staff, None, True), (staff, None, False),
                  *[(group, why, True) for group, why in UNSEEN_GROUP_REFUSALS],
                  *[(group, why, True) for group, why in DIRECTORY_GROUP_REFUSALS],
                  (*DIRECTORY_GROUP_REFUSALS[0], False)]
        for fedora, (group, why, login_defs) in itertools.product((False, True), groups):
            case = ("Fedora" if fedora else "machine", group, login_defs)
            self.runs += 1
            home = self.h.new_home()
            above = os.path.join(INSTALL_PREFIX, f"group-{self.runs}")
            folder = self.h.install_app(self.operator, home,
                                        folder=os.path.join(above, "KvetAdmin"))
            self.h.sandbox.run(["sh", "-c", 'chown 0:"$1" "$2" && chmod 2775 "$2"', "sh",
                                str(group), above], check=True)
            with self.h.fedora_accounts() if fedora else contextlib.nullcontext(), \
                    self.h.unseen_accounts() as found, self.h.directory_accounts(), \
                    self.h.no_login_defs() if not login_defs else contextlib.nullcontext():
                if group == HIDDEN_ACCOUNT_ID and not found:
                    continue
                run, record = self.launch(1, home)
            with self.subTest(case=case):
                self.assert_started_unless(why, run, record, 1,
                                           os.path.join(folder, self.operator.executable_name),
                                           above)

    def test_an_acl_that_lets_another_user_write_refuses_roots_installation(self):
        """Root's installation is refused, naming what is at fault and the ACL's entry, where
        an access ACL (setfacl -m) lets another user, or a group other accounts have as their
        own, write the folder above the application folder or the program, though the mode
        reads 0775 root:root; an entry that only reads changes nothing."""
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        # (what gets the ACL, its entry, why it is refused; None: the program is started)
        nogroup = grp.getgrnam("nogroup").gr_gid
        cases = [("above", f"u:{OTHER_USER_ID}:rwx",
                  f"an ACL lets uid {OTHER_USER_ID} write to it without the sticky bit"),
                 ("program", f"u:{OTHER_USER_ID}:rwx",
                  f"an ACL lets uid {OTHER_USER_ID} write to it"),
                 ("above", "g:nogroup:rwx",
                  f"an ACL lets group nogroup (gid {nogroup}; no members listed), which is the "
                  "own group of "),
                 ("above", f"u:{OTHER_USER_ID}:r-x", None)]
        for number, (changed, entry, why) in enumerate(cases):
            home = self.h.new_home()
            above = os.path.join(INSTALL_PREFIX, f"acl-{number}")
            folder = self.h.install_app(self.operator, home,
                                        folder=os.path.join(above, "KvetAdmin"))
            program = os.path.join(folder, self.operator.executable_name)
            path = above if changed == "above" else program
            # Root's group may write as well: the entry alone decides.
            self.h.sandbox.run(["sh", "-c", 'chmod 775 "$2" && setfacl -m "$1" "$2"', "sh",
                                entry, path], check=True)
            run, record = self.launch(1, home)
            with self.subTest(changed=changed, entry=entry):
                self.assert_started_unless(why, run, record, 1, program, path)

    def test_accounts_only_a_directory_finds_start_their_installations(self):
        """Accounts that a directory knows and no listing shows start their own installation,
        under umask 022 and 002: one with her own private group (which may also write her
        home that root owns) and one whose own group is every domain user's, whose folders
        nobody else may write. Her home that root owns and the domain's group may write is
        refused: every user of the domain could exchange what it holds."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        # (user, owner and group of her home, its mode, the run's umask, why it is refused;
        # None: her program is started)
        cases = [(DIRECTORY_ACCOUNT_ID, None, DIRECTORY_ACCOUNT_ID, 0o755, None, None),
                 (DIRECTORY_ACCOUNT_ID, None, DIRECTORY_ACCOUNT_ID, 0o755, "002", None),
                 (DIRECTORY_ACCOUNT_ID, 0, DIRECTORY_ACCOUNT_ID, 0o775, "002", None),
                 (DOMAIN_ACCOUNT_ID, None, DOMAIN_USERS_ID, 0o755, None, None),
                 (DOMAIN_ACCOUNT_ID, None, DOMAIN_USERS_ID, 0o755, "002", None),
                 (DOMAIN_ACCOUNT_ID, 0, DOMAIN_USERS_ID, 0o775, "002",
                  f"its group {DOMAIN_USERS} (gid {DOMAIN_USERS_ID}; no members listed) "
                  f"{USERS_RANGE_REFUSAL}")]
        for user, owner, group, mode, umask, why in cases:
            case = (user, owner, group, oct(mode), umask)
            with self.h.directory_accounts():
                home = self.h.new_home(user)
                folder = self.install(self.client, home, user)
                self.h.sandbox.run(["sh", "-c", 'chown "$1:$2" "$4" && chmod "$3" "$4"', "sh",
                                    str(user if owner is None else owner), str(group),
                                    oct(mode)[2:], home], check=True)
                self.runs += 1
                record = os.path.join(home, f"starts-{self.runs}")
                run = self.h.run_installer("--mode=5", "--role=0", home=home,
                                           env={RECORD_VARIABLE: record}, unprivileged=user,
                                           umask=umask)
            with self.subTest(case=case):
                self.assert_started_unless(why, run, record, 0,
                                           os.path.join(folder, self.client.executable_name),
                                           home)

    def test_root_under_sudo_leaves_nothing_in_the_login_users_home(self):
        """Root's launcher run by a user who logged in (sudo) logs into root's own home and
        makes nothing in hers; her own next run then logs and starts as always."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        alices = self.h.new_home(ACCOUNT_ID)
        with self.h.alice_account(home=alices):
            folder = self.install(self.client, alices, ACCOUNT_ID)
            before = sorted(os.listdir(alices))
            roots = self.h.new_home()
            run, record = self.launch(0, roots, login=ACCOUNT_ID)
            self.assertEqual(run.code, 0, run)
            self.assertTrue(run.has("PIPELINE EXIT CODE = 0"), run)
            self.assertEqual(sorted(os.listdir(alices)), before)
            for place, _, names in os.walk(alices):
                for name in [place] + [os.path.join(place, n) for n in names]:
                    self.assertEqual(os.lstat(name).st_uid, ACCOUNT_ID, name)
            # Her next run, as the launcher runs at every start of the application.
            run, record = self.launch(0, alices, ACCOUNT_ID, login=ACCOUNT_ID)
            self.assert_started(run, record, 0, os.path.join(folder, self.client.executable_name))
            self.assertTrue(run.has("PIPELINE EXIT CODE = 0"), run)
            self.assertEqual(os.lstat(logs_folder(alices)).st_uid, ACCOUNT_ID)

    def test_root_with_a_home_kept_from_a_user_leaves_nothing_in_it(self):
        """Root's launcher run with the HOME of the user who started it (sudo -E, su -m, a
        pkexec-like run), with and without a login user id and SUDO_UID, logs into root's own
        home and makes nothing in hers, rpm's database included; the application it starts
        gets root's home as its HOME. Her own next run then logs and starts as always."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        roots = self.h.inside(ROOTS_HOME)
        # (login user id, SUDO_UID)
        cases = [(None, None), (None, str(ACCOUNT_ID)), (ACCOUNT_ID, None),
                 (ACCOUNT_ID, str(ACCOUNT_ID))]
        for login, sudo_uid in cases:
            alices = self.h.new_home(ACCOUNT_ID)
            with self.h.alice_account(home=alices):
                folder = self.install(self.client, alices, ACCOUNT_ID)
                before = sorted(os.listdir(alices))
                clear_logs(roots)
                # What root's run starts records its start outside her home.
                self.runs += 1
                record = os.path.join(self.h.workdir, f"root-starts-{self.runs}")
                run = self.h.run_installer("--mode=5", "--role=0", home=alices, login=login,
                                           env={RECORD_VARIABLE: record, "SUDO_UID": sudo_uid})
                after = sorted(os.listdir(alices))
                owners = {path: os.lstat(path).st_uid for place, names, files in os.walk(alices)
                          for path in [place] + [os.path.join(place, n) for n in names + files]}
                her_run, her_record = self.launch(0, alices, ACCOUNT_ID, login=login)
            with self.subTest(login=login, sudo_uid=sudo_uid):
                self.assertEqual(run.code, 0, run)
                root_lines = logged_lines(roots)
                self.assertTrue(any("PIPELINE EXIT CODE = 0" in line for line in root_lines),
                                (run, root_lines[-40:]))
                # Nothing is installed for root: a portable copy is fetched and started.
                starts = wait_for_starts(record, 1, START_TIMEOUT)
                self.assertEqual(len(starts), 1, run)
                self.assertEqual(starts[0]["env"].get("HOME"), ROOTS_HOME, starts[0])
                self.assertEqual(after, before)
                self.assertEqual({path: owner for path, owner in owners.items()
                                  if owner != ACCOUNT_ID}, {})
                self.assert_started(her_run, her_record, 0,
                                    os.path.join(folder, self.client.executable_name))
                self.assertTrue(her_run.has("PIPELINE EXIT CODE = 0"), her_run)
                self.assertEqual(os.lstat(logs_folder(alices)).st_uid, ACCOUNT_ID)

    def test_a_program_left_out_is_named_in_the_error_that_ends_the_run(self):
        """Root's launcher meets the client application's program given to another user: the
        ERROR that ends the run, and the console line, name the program and why."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        home = self.h.new_home()
        folder = self.install(self.client, home)
        exe = os.path.join(folder, self.client.executable_name)
        self.h.sandbox.run(["chown", str(OTHER_USER_ID), exe], check=True)
        run, record = self.launch(0, home)
        self.assertEqual(run.code, 1, run)
        run.assert_reported(self, f"{exe} is not started: it belongs to uid {OTHER_USER_ID}, not "
                                  "to the folder's owner root (uid 0)")
        self.assertEqual(read_starts(record), [])

    def test_a_link_on_the_way_counts_as_its_owners_only_where_its_owner_could_replace_it(self):
        """Root's installation reached through another user's link starts where only root may
        write the folder the link lies in; in a sticky folder, where the link's owner may
        replace it, it is refused, naming the link."""
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        # (mode of the root's folder the link lies in, whether the program is started)
        for mode, started in ((0o755, True), (0o1777, False)):
            self.runs += 1
            home = self.h.new_home()
            place = os.path.join(INSTALL_PREFIX, f"links-{self.runs}")
            real = os.path.join(INSTALL_PREFIX, f"real-{self.runs}")
            link = os.path.join(place, "app")
            self.h.sandbox.run(["sh", "-c", 'mkdir "$1" "$2" && chmod "$3" "$1" && '
                                'ln -s "$2" "$4"', "sh", place, real, oct(mode)[2:], link],
                               check=True)
            # The package manager records this path, and the launcher takes it from there. It
            # follows no other user's link: the link is given away once the package is in.
            folder = self.h.install_app(self.operator, home,
                                        folder=os.path.join(link, "KvetAdmin"))
            self.h.sandbox.run(["chown", "-h", str(OTHER_USER_ID), link], check=True)
            run, record = self.launch(1, home)
            with self.subTest(mode=oct(mode)):
                if started:
                    # By the path through the link.
                    self.assert_started(run, record, 1,
                                        os.path.join(folder, self.operator.executable_name))
                else:
                    # The operator's application found unusable is a code.
                    self.assert_refused(run, record, 43,
                                        f"{link}: it belongs to uid {OTHER_USER_ID}, and only "
                                        "root (uid 0) may own it")

    def test_every_refusal_names_the_program_and_what_is_at_fault(self):
        """Root's launcher refuses an installed program that is no regular file or another
        user's, each after an ERROR naming the program, what is at fault and why."""
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        name = self.operator.executable_name
        # (case, shell commands run in the application folder ($1: the program's name), the
        # path at fault relative to it, why)
        cases = [
            ("a link to another user's file", 'mv "$1" real && chown 4242 real && ln -s real "$1"',
             name, "it belongs to uid 4242, and only root (uid 0) may own it"),
            ("a link to a folder", 'rm "$1" && mkdir d && ln -s d "$1"', name,
             "it is no regular file"),
        ]
        for number, (case, change, at, why) in enumerate(cases):
            with self.subTest(case):
                home = self.h.new_home()
                folder = os.path.join(INSTALL_PREFIX, f"refusal-{number}", "KvetAdmin")
                self.h.install_app(self.operator, home, folder=folder)
                self.h.sandbox.run(["sh", "-c", f'cd "$2" && {change}', "sh", name, folder],
                                   check=True)
                record = os.path.join(home, "starts")
                run = self.h.run_installer("--mode=5", "--role=1", home=home,
                                           env={RECORD_VARIABLE: record})
                named = f"Not starting {os.path.join(folder, name)}: {os.path.join(folder, at)}: "
                self.assertEqual(run.code, 43, run)
                self.assertTrue(any(named in line and why in line and "ERROR" in line
                                    for line in run.lines), (named, run))
                self.assertEqual(read_starts(record), [])

    def test_a_run_from_a_working_folder_that_was_removed_starts_the_installation(self):
        """Root's launcher started from a working folder that was removed meanwhile (a cleaned
        portable copy, a build folder) starts the installed application: every path it goes
        by is absolute."""
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        home = self.h.new_home()
        folder = self.install(self.operator, home)
        gone = os.path.join(self.h.workdir, "gone")
        os.makedirs(gone)
        record = os.path.join(home, "starts")
        run = self.h.run_program("/bin/sh", "-c", 'cd "$1" && rmdir "$1" && shift && exec "$@"',
                                 "sh", gone, self.h.program, "--mode=5", "--role=1", home=home,
                                 env={RECORD_VARIABLE: record})
        self.assertFalse(os.path.exists(gone))
        self.assert_started(run, record, 1, os.path.join(folder, self.operator.executable_name))

    def test_whoever_may_make_roots_application_folder_is_never_trusted_above_it(self):
        """Root's installation below a folder another user may write (an ACL entry), owns, or
        may write through her own private group is refused, naming that folder; once she has
        renamed the application folder away and put one of her own with her program in its
        place, the next run refuses as well, her folder being another user's, and starts
        nothing."""
        self.h.site.publish_app(self.operator)
        self.h.start_server()
        cases = EXCHANGE_ABOVE
        name = self.operator.executable_name
        for number, (case, give, why) in enumerate(cases):
            home = self.h.new_home()
            above = os.path.join(INSTALL_PREFIX, f"exchange-{number}")
            folder = self.h.install_app(self.operator, home,
                                        folder=os.path.join(above, "KvetAdmin"))
            self.h.sandbox.run(["sh", "-c", give, "sh", above], check=True)
            with self.h.alice_account(), self.h.listed_groups(BOBS_GROUP_LINE):
                first, first_record = self.launch(1, home)
                clear_logs(home)
                exchanged = self.h.run_as_other(
                    "sh", "-c", 'mv "$1" "$1.away" && mkdir "$1" && cp "$2" "$1/$3"', "sh",
                    folder, self.operator.script, name)
                second, second_record = self.launch(1, home)
            with self.subTest(case):
                self.assert_refused(first, first_record, 43, f"{above}: {why}")
                self.assertEqual(exchanged.returncode, 0, exchanged)
                self.assertEqual(second.code, 43, second)
                # Her folder in place of root's: root's run says whose it is, and why not.
                self.assertTrue(second.has(f"Not starting {os.path.join(folder, name)}: "
                                           f"{ROOT_RULE}{folder} belongs to {BOB_NAME} "
                                           f"(uid {OTHER_USER_ID})"), second)
                self.assertEqual(read_starts(second_record), [])

    def test_a_users_run_starts_an_installation_another_account_made_where_only_root_may_change(
            self):
        """A user's launcher starts the installation a deploy account made and owns in a folder
        only root may change (/opt/KvetAdmin of a deploy account), under umask 022 and 002; in
        a folder that deploy account owns it is refused: she could exchange it meanwhile."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        # (owner of the folder above, the run's umask, why it is refused; None: started)
        cases = [(0, None, None), (0, "002", None),
                 (UNPRIVILEGED_ID, None,
                  f"it belongs to nobody (uid {UNPRIVILEGED_ID}), and only root (uid 0) or "
                  f"{ACCOUNT_NAME} (uid {ACCOUNT_ID}) may own it")]
        for number, (owner, umask, why) in enumerate(cases):
            with self.h.alice_account():
                home = self.h.new_home(ACCOUNT_ID)
                above = os.path.join(INSTALL_PREFIX, f"deploy-{number}")
                self.h.sandbox.run(["sh", "-c", 'mkdir -m 0755 "$1" && chown "$2" "$1"', "sh",
                                    above, str(ACCOUNT_ID)], check=True)
                # Recorded in her own database, as the deploy account would have put it in
                # hers; then the deploy account's alone.
                folder = self.h.install_app(self.client, home, unprivileged=ACCOUNT_ID,
                                            folder=os.path.join(above, "KvetAdmin"))
                self.h.sandbox.run(["sh", "-c", 'chown -R "$2" "$1/KvetAdmin" && chown "$3" "$1"',
                                    "sh", above, str(UNPRIVILEGED_ID), str(owner)], check=True)
                self.runs += 1
                record = os.path.join(home, f"starts-{self.runs}")
                run = self.h.run_installer("--mode=5", "--role=0", home=home,
                                           env={RECORD_VARIABLE: record},
                                           unprivileged=ACCOUNT_ID, umask=umask)
            with self.subTest(owner=owner, umask=umask):
                self.assert_started_unless(why, run, record, 0,
                                           os.path.join(folder, self.client.executable_name),
                                           above)

    def shared_home_with_his_files(self, name, mode):
        """A folder `name` of the harness's with `mode` into which OTHER_USER_ID put his
        .rpmmacros, whose every use by rpm makes the marker file, and an options file naming
        /from/his/file as the installation; returns the folder, the marker and the macros."""
        shared = os.path.join(self.h.workdir, name)
        os.makedirs(shared)
        os.chmod(shared, mode)
        marker = os.path.join(self.h.workdir, name + "-macros-ran")
        macros = os.path.join(shared, ".rpmmacros")
        options = os.path.join(shared, ".KvetAdmin", "KvetAdminInstaller.conf")
        # Every query opens the database, whose path rpm expands from its macros.
        script = ('set -e; printf "%%%%_dbpath %%%%(id -u > %s)/var/lib/rpm\\n" > "$1"; '
                  'mkdir "$2" && printf "install_path=/from/his/file\\n" > "$2/$3"')
        self.h.run_as_other("sh", "-c", script % marker, "sh", macros,
                            os.path.dirname(options), os.path.basename(options))
        return shared, marker, macros

    def test_root_keeps_to_its_own_home_where_others_may_add_to_its_home(self):
        """Root's launcher run with HOME a folder of root's that others may add to (HOME=/tmp
        of containers, units and crontabs) holding another user's .rpmmacros and options
        file: rpm, which root starts, reads none of it, the options file is not obeyed, the
        logs go to root's home by the account database and the application started gets that
        home as its HOME; his files stay as they were."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        roots = self.h.inside(ROOTS_HOME)
        for mode in (0o1777, 0o777):
            clear_logs(roots)
            shared, marker, macros = self.shared_home_with_his_files(f"shared-home-{oct(mode)}",
                                                                     mode)
            before = tree(shared)
            self.runs += 1
            record = os.path.join(self.h.workdir, f"root-starts-{self.runs}")
            run = self.h.run_installer("--mode=5", "--role=0", home=shared,
                                       env={RECORD_VARIABLE: record})
            with self.subTest(mode=oct(mode)):
                self.assertEqual(os.stat(macros).st_uid, OTHER_USER_ID)
                self.assertEqual(run.code, 0, run)
                self.assertFalse(os.path.exists(marker), "root's rpm ran her macro")
                root_lines = logged_lines(roots)
                self.assertTrue(any("PIPELINE EXIT CODE = 0" in line for line in root_lines),
                                (run, root_lines[-40:]))
                self.assertFalse(any("/from/his/file" in line for line in root_lines),
                                 root_lines)
                starts = wait_for_starts(record, 1, START_TIMEOUT)
                self.assertEqual(len(starts), 1, run)
                self.assertEqual(starts[0]["env"].get("HOME"), ROOTS_HOME, starts[0])
                self.assertEqual(tree(shared), before)

    def test_a_users_run_keeps_to_her_own_home_where_others_may_add_to_her_home(self):
        """A user's launcher run without a login name whose HOME is a folder others may add to
        (HOME=/tmp of a cron job or a unit) holding another user's .rpmmacros and options file,
        while her account's home is hers alone: her rpm reads none of it, the options file is
        not obeyed, her installation there starts with that home as its HOME; his files stay
        as they were."""
        self.h.site.publish_app(self.client)
        self.h.start_server()
        alices = self.h.new_home(ACCOUNT_ID)
        with self.h.alice_account(home=alices):
            folder = self.install(self.client, alices, ACCOUNT_ID)
            shared, marker, _ = self.shared_home_with_his_files("her-shared-home", 0o1777)
            before = tree(shared)
            self.runs += 1
            record = os.path.join(alices, f"starts-{self.runs}")
            run = self.h.run_installer("--mode=5", "--role=0", home=shared,
                                       env={RECORD_VARIABLE: record}, unprivileged=ACCOUNT_ID)
            self.assert_started(run, record, 0, os.path.join(folder, self.client.executable_name))
            self.assertFalse(os.path.exists(marker), "her rpm ran his macro")
            self.assertFalse(run.has("/from/his/file"), run)
            self.assertEqual(read_starts(record)[1]["env"].get("HOME"), alices)
            self.assertEqual(tree(shared), before)
            self.assertTrue(any("PIPELINE EXIT CODE = 0" in line
                                for line in logged_lines(alices)), run)


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
