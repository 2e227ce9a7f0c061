#!/usr/bin/env python3
"""SELF_UPDATE end to end: the installer compares its own version with the server's
installer version and starts either a maintenance copy of the installed tree or the newer
installer it downloads, in DO_UPDATE; a failure ends the run with 1 and starts nothing.

The programs the run starts are stand-ins that record how they were started (the demo
application's script under the names the installer looks for), so that what was started,
from where and with which options can be checked.

What the runs leave in the shared temporary folder is their user's alone: another local user
(OTHER_USER_ID) can neither replace the started copy's program (whatever the umask), nor read
the application's private files in it, nor keep an ended run's copy by holding its mark; a
later run removes the copies and downloads of ended runs, never a copy a run still works
from, however the temporary folder is reached.

Usage: self_update_test.py <build folder>. Needs root and private namespaces; skipped
(code 77) without them.
"""
import contextlib
import grp
import os
import shutil
import signal
import sys
import time
import unittest

from demo_packages import INSTALLER_NAME, RECORD_VARIABLE, read_starts, wait_for_starts
from harness import (EXCHANGE_ABOVE, BOB_NAME, BOBS_GROUP_LINE, DIRECTORY_ACCOUNT_ID,
                     DIRECTORY_GROUP_REFUSALS, DOMAIN_ACCOUNT_ID, HIDDEN_ACCOUNT_ID, OTHER_USER_ID,
                     ROOT_RULE, UNPRIVILEGED_ID, UNSEEN_GROUP_REFUSALS, Harness, tree)
from installer_logs import clear_logs, logged_lines
from installer_window import FRAME_TITLE, UPDATE_DONE
from sandbox import skip_unless_available
from update_site import ENCODING_SERVERS, LABELLING_SERVERS
from x11_session import XvfbSession

BUILD_DIR = None
INSTALLER_VERSION = "22.7248.45.0"
# The started program runs detached: how long its record may take to appear.
START_LIMIT_S = 60
# Self-updates beside files that come and go: each met them in most runs before they were
# skipped.
RUNS_BESIDE_CHURN = 3


class SelfUpdateTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(BUILD_DIR)
        self.h.start()
        self.addCleanup(self.h.close)
        self.app = self.h.demo_app()
        # The installed tree of an earlier per-user installation (the self-update runs
        # unprivileged), with the maintenance program that the installer leaves in every
        # tree it deploys.
        self.home = self.h.new_home(unprivileged=True)
        self.installed = self.h.install_app(self.app, self.home, unprivileged=True)
        shutil.copy(self.app.script, os.path.join(self.installed, "maintenance"))
        self.before = tree(self.installed)
        # A newer installer on the server: a stand-in under the installer's name.
        folder = os.path.join(self.h.workdir, "new-installer")
        os.makedirs(folder)
        self.new_installer = os.path.join(folder, INSTALLER_NAME)
        shutil.copy(self.app.script, self.new_installer)
        self.record = os.path.join(self.home, "started")

    def self_update(self, env=None, tmp=None, umask=None, start=False, unprivileged=True,
                    tmp_acl=None):
        """A SELF_UPDATE run with a temporary folder of its own (mode 1777, or 0755 with the
        access ACL entry `tmp_acl` when given), or `tmp` when given; with `start`, returned at
        once as a StartedRun; as root unless `unprivileged`."""
        self.runs = getattr(self, "runs", 0) + 1
        self.tmp = tmp or os.path.join(self.h.workdir, f"self-update-tmp-{self.runs}")
        os.makedirs(self.tmp, exist_ok=True)
        os.chmod(self.tmp, 0o1777 if tmp_acl is None else 0o755)
        if tmp_acl is not None:
            self.h.sandbox.run(["setfacl", "-m", tmp_acl, self.tmp], check=True)
        run = self.h.start_installer if start else self.h.run_installer
        return run("--mode=3", "--target=0", "--install_path=" + self.installed,
                   home=self.home, unprivileged=unprivileged, umask=umask,
                   env={RECORD_VARIABLE: self.record, "TMPDIR": self.tmp, **(env or {})})

    def install_for_root(self, name):
        """A fresh home and root's installation, with its maintenance program, in a folder of
        its own named `name` below the harness's folder, which it returns; the record of starts
        in the home."""
        self.home = self.h.new_home()
        above = os.path.join(self.h.workdir, name)
        self.installed = self.h.install_app(self.app, self.home,
                                            folder=os.path.join(above, "KvetAdmin"))
        shutil.copy(self.app.script, os.path.join(self.installed, "maintenance"))
        self.record = os.path.join(self.home, "started")
        return above

    def started_copy(self, run, count=1):
        """The folder in the temporary folder that the maintenance copy started by the
        `count`th recorded start lies in."""
        starts = wait_for_starts(self.record, count=count, timeout=START_LIMIT_S)
        self.assertEqual(len(starts), count, run)
        self.assert_started_in_do_update(starts[-1], run)
        name = os.path.relpath(starts[-1]["exe"], self.tmp).split(os.sep)[0]
        return os.path.join(self.tmp, name)

    def assert_started_in_do_update(self, start, run):
        self.assertIsNotNone(start, run)
        args = start["args"]
        self.assertEqual(args[args.index("--mode") + 1], "4", args)
        self.assertEqual(args[args.index("--installer_mode_version") + 1], "1", args)
        self.assertEqual(args[args.index("--install_path") + 1], self.installed, args)
        self.assertIn("--suicide", args)
        # The started installer keeps its files: this run's clean-up left them.
        self.assertTrue(os.path.exists(start["exe"]), start["exe"])

    def test_without_a_newer_installer_the_maintenance_copy_runs(self):
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        run = self.self_update()
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has("proceeding with maintenance copy"), run)
        self.assertTrue(run.has("PIPELINE EXIT CODE = 0"), run)
        start = next(iter(wait_for_starts(self.record, timeout=START_LIMIT_S)), None)
        self.assert_started_in_do_update(start, run)
        # Started from a copy in the run's temporary folder, not from the installed tree.
        self.assertEqual(os.path.basename(start["exe"]), "maintenance")
        self.assertTrue(start["exe"].startswith(self.tmp + os.sep), start["exe"])
        self.assertEqual([r["path"] for r in self.h.requests()],
                         [self.h.site.version_path(2)])
        self.assertEqual(tree(self.installed), self.before)

    def test_an_installation_folder_given_by_a_link_updates_as_the_folder_itself(self):
        """The installation folder named through a symbolic link, the user's own in her home
        or root's left in a folder of root's when the program folder moved to a larger disk,
        is judged by who may replace the link and by the folder it leads to: its maintenance
        program is copied under the link's name and started, told the link as the folder."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        # (case, whether the run is a user's)
        for case, unprivileged in (("the user's own link in her home", True),
                                   ("root's link to its moved installation", False)):
            if unprivileged:
                link = os.path.join(self.home, "KvetAdmin")
                target = self.installed
                owner = UNPRIVILEGED_ID
            else:
                self.install_for_root("moved-disk")
                target = self.installed
                links = os.path.join(self.h.workdir, "program-folder")
                os.makedirs(links)
                link = os.path.join(links, "KvetAdmin")
                owner = 0
            os.symlink(target, link)
            os.lchown(link, owner, owner)
            self.installed = link
            run = self.self_update(unprivileged=unprivileged)
            with self.subTest(case):
                self.assertEqual(run.code, 0, run)
                self.assertFalse(run.has("Leaving out"), run)
                copy = self.started_copy(run)
                starts = read_starts(self.record)
                self.assertEqual(starts[-1]["exe"], os.path.join(copy, "KvetAdmin", "maintenance"))
                self.assertFalse(os.path.islink(os.path.join(copy, "KvetAdmin")))
            self.installed = target

    def test_files_coming_and_going_in_the_application_folder_stop_no_self_update(self):
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        # (place, folder inside the installed tree and its mode, whose files come and go)
        places = [("the application's own journals", "data", 0o755, UNPRIVILEGED_ID),
                  ("another user's files in a folder all may write", "shared", 0o1777,
                   OTHER_USER_ID)]
        for place, name, mode, user in places:
            churned = os.path.join(self.installed, name)
            os.makedirs(churned)
            os.chmod(churned, mode)
            os.chown(churned, UNPRIVILEGED_ID, UNPRIVILEGED_ID)
            # Each place records its starts apart.
            self.record = os.path.join(self.home, f"started-{name}")
            with self.h.churning(churned, user):
                runs = [self.self_update() for _ in range(RUNS_BESIDE_CHURN)]
            shutil.rmtree(churned)
            with self.subTest(place=place):
                for run in runs:
                    self.assertEqual(run.code, 0, run)
                starts = wait_for_starts(self.record, count=len(runs), timeout=START_LIMIT_S)
                self.assertEqual(len(starts), len(runs))
                for run, start in zip(runs, starts):
                    self.assert_started_in_do_update(start, run)

    def test_root_never_starts_a_program_another_user_put_in_the_application_folder(self):
        # Root's installation, with folders given to another user inside it, each holding
        # that user's program named as the installer's copy; most list before the copy.
        self.home = self.h.new_home()
        self.installed = self.h.install_app(
            self.app, self.home, folder=os.path.join(self.h.workdir, "root-apps", "KvetAdmin"))
        shutil.copy(self.app.script, os.path.join(self.installed, "maintenance"))
        self.record = os.path.join(self.home, "started")
        given = ["data", "userdata", "cache", "share", "a", "bin", "tmp", "users", "x", "z"]
        for name in given:
            folder = os.path.join(self.installed, name)
            os.makedirs(folder)
            program = os.path.join(folder, "maintenance")
            shutil.copy(self.app.script, program)
            for path in (folder, program):
                os.chown(path, OTHER_USER_ID, OTHER_USER_ID)
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        run = self.self_update(unprivileged=False)
        self.assertEqual(run.code, 0, run)
        copy = self.started_copy(run)
        starts = read_starts(self.record)
        self.assertEqual([s["exe"] for s in starts],
                         [os.path.join(copy, "KvetAdmin", "maintenance")], run)
        # The copy root runs from holds nothing of the other user's.
        self.assertEqual(sorted(set(os.listdir(os.path.join(copy, "KvetAdmin"))) & set(given)),
                         [], run)

    def test_a_temporary_folder_another_user_controls_gives_way_to_one_of_the_runs_own(self):
        """On a machine whose /tmp others may write without the sticky bit (a container's
        emptyDir) or whose /tmp is another user's, the maintenance copy is made and started in
        a folder of the run's own below its home, never in /tmp nor in a TMPDIR below it: as
        root and as a user, under either account database; the log names that folder."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        # Root's installation, beside the user's of setUp.
        root_home = self.h.new_home()
        root_installed = self.h.install_app(
            self.app, root_home, folder=os.path.join(self.h.workdir, "root-apps", "KvetAdmin"))
        shutil.copy(self.app.script, os.path.join(root_installed, "maintenance"))
        cases = [  # (/tmp's mount options, TMPDIR below it or unset, unprivileged, Fedora)
            ("mode=0777", True, False, False), ("mode=0777", False, True, True),
            (f"mode=1777,uid={OTHER_USER_ID}", False, False, True),
            (f"mode=1777,uid={OTHER_USER_ID}", True, True, False)]
        for number, (options, tmpdir, unprivileged, fedora) in enumerate(cases):
            with self.subTest(tmp=options, tmpdir=tmpdir, unprivileged=unprivileged,
                              fedora=fedora):
                home, installed = (self.home, self.installed) if unprivileged \
                    else (root_home, root_installed)
                clear_logs(home)
                # Reached by a way that does not pass /tmp, as homes and installations are.
                inside = self.h.beside_tmp(home)
                record = os.path.join(home, f"started-tmp-{number}")
                env = {"HOME": inside, RECORD_VARIABLE: record}
                if not tmpdir:
                    env["TMPDIR"] = None
                with self.h.fedora_accounts() if fedora else contextlib.nullcontext(), \
                        self.h.system_tmp(options):
                    run = self.h.run_installer(
                        "--mode=3", "--target=0",
                        "--install_path=" + self.h.beside_tmp(installed), home=home,
                        unprivileged=unprivileged, env=env)
                self.assertEqual(run.code, 0, run)
                self.assertTrue(run.has("proceeding with maintenance copy"), run)
                own = os.path.join(inside, ".KvetAdmin", "tmp")
                self.assertTrue(run.has(f"; {own} is used instead"), run)
                starts = wait_for_starts(record, timeout=START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                self.assertEqual(os.path.basename(starts[0]["exe"]), "maintenance")
                self.assertTrue(starts[0]["exe"].startswith(own + os.sep), starts[0]["exe"])
                args = starts[0]["args"]
                self.assertEqual(args[args.index("--mode") + 1], "4", args)

    def test_a_later_run_removes_the_maintenance_copies_of_ended_runs_alone(self):
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        tmp = os.path.join(self.h.workdir, "shared-tmp")
        # A folder named like a copy but not one (a portable copy, another program's).
        other = os.path.join(tmp, "0a1b-2c3d-4e5f-6789")
        os.makedirs(other)
        with open(os.path.join(other, "kept"), "w"):
            pass
        os.chown(other, UNPRIVILEGED_ID, UNPRIVILEGED_ID)
        copies = []
        for number in (1, 2):
            run = self.self_update(tmp=tmp)
            self.assertEqual(run.code, 0, run)
            start = wait_for_starts(self.record, count=number, timeout=START_LIMIT_S)
            self.assertEqual(len(start), number, run)
            copy = os.path.relpath(start[-1]["exe"], tmp).split(os.sep)[0]
            copies.append(copy)
            # The started copy has ended (it only records its start); the run that made it
            # too.
            self.assertTrue(os.path.isdir(os.path.join(tmp, copy)), run)
        self.assertNotEqual(copies[0], copies[1])
        self.assertEqual(sorted(os.listdir(tmp)), sorted([copies[1], os.path.basename(other)]))
        self.assertEqual(os.listdir(other), ["kept"])

    def test_under_umask_000_no_other_user_replaces_the_copy_that_runs(self):
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        run = self.self_update(umask="000")
        self.assertEqual(run.code, 0, run)
        copy = self.started_copy(run)
        program = os.path.join(copy, "KvetAdmin", "maintenance")
        with open(program, "rb") as f:
            before = f.read()
        for folder, _, _ in os.walk(copy):
            self.assertEqual(os.lstat(folder).st_mode & 0o022, 0, folder)
        # What another user would do to have their program installed as the maintenance copy.
        planted = self.h.run_as_other(
            "sh", "-c", 'echo planted > "$1.planted" && mv -f "$1.planted" "$1"', "sh", program)
        self.assertNotEqual(planted.returncode, 0, planted)
        with open(program, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_other_users_cannot_read_the_private_files_of_the_copy(self):
        private = os.path.join(self.installed, "private.conf")
        with open(private, "w") as f:
            f.write("token=abc")
        os.chown(private, UNPRIVILEGED_ID, UNPRIVILEGED_ID)
        os.chmod(private, 0o600)
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        run = self.self_update()
        self.assertEqual(run.code, 0, run)
        copied = os.path.join(self.started_copy(run), "KvetAdmin", "private.conf")
        self.assertTrue(os.path.isfile(copied), run)
        read = self.h.run_as_other("cat", copied)
        self.assertNotEqual(read.returncode, 0, read)
        self.assertNotIn(b"token", read.stdout)

    def test_another_user_cannot_keep_the_copy_of_an_ended_run(self):
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        tmp = os.path.join(self.h.workdir, "shared-tmp")
        run = self.self_update(tmp=tmp)
        self.assertEqual(run.code, 0, run)
        ended = self.started_copy(run)
        # A shared lock on the mark, held for as long as the other user likes.
        holder = self.h.start_as_other("flock", "--shared", "--nonblock",
                                       os.path.join(ended, ".maintenance-run.lock"),
                                       "sh", "-c", "echo held && exec sleep 600")
        try:
            held = holder.stdout.readline()
            run = self.self_update(tmp=tmp)
            self.assertEqual(run.code, 0, run)
            self.started_copy(run, count=2)
            self.assertFalse(os.path.exists(ended), (held, run))
        finally:
            os.killpg(holder.pid, signal.SIGKILL)
            holder.communicate()

    def test_a_later_run_removes_the_download_of_a_killed_run(self):
        tmp = os.path.join(self.h.workdir, "shared-tmp")
        package = self.h.site.package_path(INSTALLER_NAME)
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        self.h.site.fail(package, stall=0)
        self.h.start_server()
        killed = self.self_update(tmp=tmp, start=True)
        deadline = time.monotonic() + START_LIMIT_S
        while not any(r["path"] == package for r in self.h.requests()):
            self.assertLess(time.monotonic(), deadline, killed.log_tail())
            # The request log is a file: there is nothing to wait on but the next look.
            time.sleep(0.05)
        killed.kill()
        downloads = os.listdir(tmp)
        self.assertEqual(len(downloads), 1, killed.log_tail())
        self.h.site.clear_failures()
        # The next run, which runs the maintenance copy, removes it; not its own copy.
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        run = self.self_update(tmp=tmp)
        self.assertEqual(run.code, 0, run)
        copy = self.started_copy(run)
        self.assertEqual(os.listdir(tmp), [os.path.basename(copy)], downloads)

    def test_a_newer_installer_is_downloaded_and_started(self):
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        self.h.start_server()
        run = self.self_update()
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has("Update needed, proceeding with installer update"), run)
        start = next(iter(wait_for_starts(self.record, timeout=START_LIMIT_S)), None)
        self.assert_started_in_do_update(start, run)
        self.assertEqual(os.path.basename(start["exe"]), INSTALLER_NAME)
        with open(start["exe"], "rb") as got, open(self.new_installer, "rb") as published:
            self.assertEqual(got.read(), published.read())
        self.assertEqual(tree(self.installed), self.before)

    def test_a_newer_installer_the_server_encodes_anyway_is_started_as_published(self):
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        package = self.h.site.package_path(INSTALLER_NAME)
        self.h.start_server()
        for name, how in ENCODING_SERVERS:
            with self.subTest(name):
                self.h.site.compress(package, **how)
                # Each case's starts alone: a program of an earlier case has recorded its own
                # (or never started).
                if os.path.exists(self.record):
                    os.remove(self.record)
                run = self.self_update()
                self.assertEqual(run.code, 0, run)
                starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                self.assert_started_in_do_update(starts[-1], run)
                self.assertEqual(os.path.basename(starts[-1]["exe"]), INSTALLER_NAME)
                with open(starts[-1]["exe"], "rb") as got, \
                        open(self.new_installer, "rb") as published:
                    self.assertEqual(got.read(), published.read())

    def test_an_installer_from_a_server_that_labels_cuts_or_pads_it(self):
        """A label that names no encoding keeps the installer as it came, and it is started;
        a cut encoded stream, however its end came, or bytes after its end fail the download:
        nothing is started, nothing is left, and the console line names the cause, never a
        disk write."""
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        package = self.h.site.package_path(INSTALLER_NAME)
        self.h.start_server()
        for name, how, whole, logged in LABELLING_SERVERS:
            with self.subTest(name):
                self.h.site.label(package, **how)
                # The runs share their home: each reads only its own log and starts.
                clear_logs(self.home)
                if os.path.exists(self.record):
                    os.remove(self.record)
                run = self.self_update()
                self.assertTrue(run.has(logged), run)
                self.assertFalse(run.has("Failed writing"), run)
                self.assertEqual(tree(self.installed), self.before)
                if not whole:
                    self.assertEqual(run.code, 1, run)
                    self.assertTrue(run.has("Installer got error!"), run)
                    run.assert_reported(self, logged)
                    self.assertEqual(read_starts(self.record), [])
                    self.assertEqual(os.listdir(self.tmp), [], name)
                    continue
                self.assertEqual(run.code, 0, run)
                starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                self.assert_started_in_do_update(starts[-1], run)
                with open(starts[-1]["exe"], "rb") as got, \
                        open(self.new_installer, "rb") as published:
                    self.assertEqual(got.read(), published.read())

    def test_the_maintenance_copy_left_by_an_update_runs_the_next_update(self):
        try:
            x = XvfbSession()
        except (OSError, RuntimeError) as e:
            self.skipTest("Xvfb cannot be started: %s" % e)
        self.addCleanup(x.close)
        os.remove(os.path.join(self.installed, "maintenance"))
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.site.publish_app(self.h.demo_app("22.7248.47.0"))
        self.h.start_server()

        def finish_page_shown(count):
            """Waits until the update window's run logged its finished update `count`
            times in this home."""
            deadline = time.monotonic() + START_LIMIT_S * 2
            while time.monotonic() < deadline:
                done = [l for l in logged_lines(self.home) if UPDATE_DONE in l]
                if len(done) >= count:
                    break
                time.sleep(0.1)

        def finish_page_closed(count, process=None):
            """Waits for the finish page as finish_page_shown, then closes its window as the
            user would."""
            finish_page_shown(count)
            window = x.find_visible_window(FRAME_TITLE, process)
            self.assertIsNotNone(window, "\n".join(logged_lines(self.home)[-40:]))
            x.request_close(window)

        # An update deploys 22.7248.47.0 and leaves the installer's maintenance copy there.
        update = self.h.start_installer("--mode=4", "--installer_mode_version=1", "--target=0",
                                        "--install_path=" + self.installed, home=self.home,
                                        unprivileged=True, env=x.env())
        finish_page_closed(1, update.process)
        self.assertEqual(update.finish().code, 0)
        self.assertEqual(self.h.installed_version(self.home, unprivileged=True), "22.7248.47.0")
        self.assertTrue(os.path.isfile(os.path.join(self.installed, "maintenance")))

        # The next update comes through the self-update: the server's installer is not
        # newer, so a copy of that maintenance program runs it, outside the installed tree.
        # The temporary folder is reached through a link.
        shared = os.path.join(self.h.workdir, "shared-tmp")
        os.makedirs(shared)
        link = os.path.join(self.h.workdir, "tmp-link")
        os.symlink(shared, link)
        self.h.site.publish_app(self.h.demo_app("22.7248.48.0"))
        run = self.self_update(env=x.env(), tmp=link)
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has("proceeding with maintenance copy"), run)
        finish_page_shown(2)
        copies = [os.path.join(shared, name) for name in os.listdir(shared)
                  if os.path.isfile(os.path.join(shared, name, "KvetAdmin", "maintenance"))]
        self.assertEqual(len(copies), 1, os.listdir(shared))
        # A later self-update while that run still shows its window (this one's own
        # maintenance copy, without a display, ends at once) leaves its copy alone.
        later = self.self_update(tmp=link)
        self.assertEqual(later.code, 0, later)
        self.assertTrue(os.path.isfile(os.path.join(copies[0], "KvetAdmin", "maintenance")),
                        (os.listdir(shared), later))
        finish_page_closed(2)
        deadline = time.monotonic() + START_LIMIT_S
        while (self.h.installed_version(self.home, unprivileged=True) != "22.7248.48.0"
               and time.monotonic() < deadline):
            time.sleep(0.1)
        self.assertEqual(self.h.installed_version(self.home, unprivileged=True), "22.7248.48.0",
                         "\n".join(logged_lines(self.home)[-60:]))

    def test_the_ordinary_self_update_runs_as_root_and_as_a_user_on_either_account_database(self):
        root_home = self.h.new_home()
        root_installed = self.h.install_app(
            self.app, root_home, folder=os.path.join(self.h.workdir, "root-apps", "KvetAdmin"))
        shutil.copy(self.app.script, os.path.join(root_installed, "maintenance"))
        self.h.start_server()
        # (account database, unprivileged, the server's installer version: the same takes the
        # maintenance copy, a newer one is downloaded)
        cases = [(fedora, unprivileged, version) for fedora in (False, True)
                 for unprivileged in (True, False)
                 for version in (INSTALLER_VERSION, "22.7248.45.1")]
        user_home, user_installed = self.home, self.installed
        for number, (fedora, unprivileged, version) in enumerate(cases):
            case = ("Fedora" if fedora else "machine", unprivileged, version)
            self.h.site.publish_installer(self.new_installer, version)
            self.home, self.installed = (user_home, user_installed) if unprivileged \
                else (root_home, root_installed)
            self.record = os.path.join(self.home, f"started-{number}")
            with self.h.fedora_accounts() if fedora else contextlib.nullcontext():
                run = self.self_update(unprivileged=unprivileged)
            with self.subTest(case=case):
                self.assertEqual(run.code, 0, run)
                starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                self.assert_started_in_do_update(starts[0], run)
                expected = "maintenance" if version == INSTALLER_VERSION else INSTALLER_NAME
                self.assertEqual(os.path.basename(starts[0]["exe"]), expected, run)
                self.assertFalse(run.has("another user could"), run)

    def test_root_never_starts_a_maintenance_program_another_user_could_exchange(self):
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        others = self.others_program()
        with open(self.app.script, "rb") as f:
            genuine = f.read()
        # (what is changed: the installed maintenance program or the folder above the
        # application folder; the mode it gets; whether the copy is started). The other user
        # then rewrites the program, or renames the application folder away and puts one of
        # their own with their program in its place, wherever the mode lets them.
        changes = [("program", 0o777, False), ("program", 0o775, True),
                   ("above", 0o777, False), ("above", 0o1777, True)]
        cases = [(fedora, *change) for fedora in (False, True) for change in changes]
        for number, (fedora, changed, mode, started) in enumerate(cases):
            case = ("Fedora" if fedora else "machine", changed, oct(mode))
            above = self.install_for_root(f"root-apps-{number}")
            program = os.path.join(self.installed, "maintenance")
            path = program if changed == "program" else above
            os.chmod(path, mode)
            if changed == "program":
                self.h.run_as_other("sh", "-c", 'cat "$1" > "$2"', "sh", others, program)
            else:
                self.h.run_as_other(
                    "sh", "-c", 'mv "$1" "$1.away" && mkdir "$1" && cp "$2" "$1/maintenance"',
                    "sh", self.installed, others)
            with self.h.fedora_accounts() if fedora else contextlib.nullcontext():
                run = self.self_update(unprivileged=False)
            with self.subTest(case=case):
                if started:
                    self.assertEqual(run.code, 0, run)
                    starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                    self.assertEqual(len(starts), 1, run)
                    with open(starts[0]["exe"], "rb") as f:
                        self.assertEqual(f.read(), genuine, starts[0]["exe"])
                    self.assertFalse(run.has("another user could"), run)
                    continue
                self.assertEqual(run.code, 1, run)
                # Her folder in place of root's is hers, whatever lies above it.
                fault = f"another user could exchange it, {path}: " if changed == "program" \
                    else f"{ROOT_RULE}{self.installed} belongs to uid {OTHER_USER_ID}"
                self.assertTrue(run.has(fault), run)
                self.assertTrue(run.has(f"Not copying {self.installed}: "), run)
                run.assert_reported(self)
                self.assertEqual(read_starts(self.record), [])

    def test_whoever_may_make_roots_application_folder_is_never_trusted_above_it(self):
        """Root's self-update of a tree below a folder another user may write (an ACL entry),
        owns, or may write through her own private group refuses, naming that folder; once she
        has renamed the application folder away and put one of her own with her maintenance
        program in its place, the next run refuses as well, her folder being another user's,
        and starts nothing."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        others = self.others_program()
        cases = EXCHANGE_ABOVE
        for number, (case, give, why) in enumerate(cases):
            above = self.install_for_root(f"exchange-apps-{number}")
            self.h.sandbox.run(["sh", "-c", give, "sh", above], check=True)
            with self.h.alice_account(), self.h.listed_groups(BOBS_GROUP_LINE):
                first = self.self_update(unprivileged=False)
                first_starts = read_starts(self.record)
                clear_logs(self.home)
                exchanged = self.h.run_as_other(
                    "sh", "-c", 'mv "$1" "$1.away" && mkdir "$1" && cp "$2" "$1/maintenance"',
                    "sh", self.installed, others)
                second = self.self_update(unprivileged=False)
            with self.subTest(case):
                self.assertEqual(first.code, 1, first)
                self.assertTrue(first.has(f"another user could exchange it, {above}: {why}"),
                                first)
                self.assertEqual(first_starts, [])
                self.assertEqual(exchanged.returncode, 0, exchanged)
                self.assertEqual(second.code, 1, second)
                self.assertTrue(second.has(f"{ROOT_RULE}{self.installed} belongs to {BOB_NAME} "
                                           f"(uid {OTHER_USER_ID})"), second)
                second.assert_reported(self)
                self.assertEqual(read_starts(self.record), [])

    def test_a_group_is_judged_once_per_run(self):
        """Root's self-update whose temporary folder lies below five folders of Debian's
        root:staff 2775, on a machine whose accounts a directory knows too, judges that group
        once: the accounts are listed once for it, whatever the number of folders and checks
        (each listing of a directory of a thousand accounts takes seconds)."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        staff = grp.getgrnam("staff").gr_gid
        self.install_for_root("staff-apps")
        folders = [os.path.join(self.h.workdir, *[f"staff-{n}" for n in range(1, depth + 1)])
                   for depth in range(1, 6)]
        below = folders[-1]
        os.makedirs(below)
        for folder in folders:
            os.chown(folder, 0, staff)
            os.chmod(folder, 0o2775)
        with self.h.directory_accounts():
            before = self.h.directory_listings()
            run = self.self_update(unprivileged=False, tmp=os.path.join(below, "tmp"))
            listings = self.h.directory_listings() - before
        self.assertEqual(run.code, 0, run)
        self.assertEqual(len(wait_for_starts(self.record, timeout=START_LIMIT_S)), 1, run)
        self.assertEqual(listings, 1, run)

    def test_root_refuses_a_tree_below_a_group_whose_members_cannot_all_be_seen(self):
        """Root's self-update of a tree below a folder root owns with mode 2775 copies and
        starts its maintenance program when the folder's group is root's or a system group
        without members, under either account database, with /etc/login.defs and without;
        where the group is the own group of an account only systemd's user database or a
        directory that lists nothing knows, a group whose members cannot be listed, one of
        users' range listing root alone, or one whose number a directory's group shares, it
        refuses, naming the folder and the group."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        staff = grp.getgrnam("staff").gr_gid
        # (group of the folder above, why it is refused (None: started), whether
        # /etc/login.defs sets the range of users' groups)
        groups = [(0, None, True), (staff, None, True), (staff, None, False),
                  *[(group, why, True) for group, why in UNSEEN_GROUP_REFUSALS],
                  *[(group, why, True) for group, why in DIRECTORY_GROUP_REFUSALS],
                  (*DIRECTORY_GROUP_REFUSALS[0], False)]
        cases = [(fedora, *row) for fedora in (False, True) for row in groups]
        for number, (fedora, group, why, login_defs) in enumerate(cases):
            case = ("Fedora" if fedora else "machine", group, login_defs)
            above = self.install_for_root(f"group-apps-{number}")
            os.chown(above, 0, group)
            os.chmod(above, 0o2775)
            with self.h.fedora_accounts() if fedora else contextlib.nullcontext(), \
                    self.h.unseen_accounts() as found, self.h.directory_accounts(), \
                    self.h.no_login_defs() if not login_defs else contextlib.nullcontext():
                if group == HIDDEN_ACCOUNT_ID and not found:
                    continue
                run = self.self_update(unprivileged=False)
            with self.subTest(case=case):
                if why is None:
                    self.assertEqual(run.code, 0, run)
                    self.assertEqual(len(wait_for_starts(self.record, timeout=START_LIMIT_S)),
                                     1, run)
                    self.assertFalse(run.has("another user could"), run)
                    continue
                self.assertEqual(run.code, 1, run)
                self.assertTrue(run.has(f"another user could exchange it, {above}: {why}"), run)
                run.assert_reported(self)
                self.assertEqual(read_starts(self.record), [])

    def test_root_refuses_what_an_acl_lets_another_user_write(self):
        """Root's self-update refuses a tree below a folder, or with a maintenance program,
        that an access ACL (setfacl -m) lets another user write, naming the folder or program
        and the entry, though the mode reads 0775 root:root; a temporary folder such an ACL
        lets another user write gives way, after a WARNING, to one that no other user
        controls, where the copy is made and started. An entry that only reads changes
        nothing."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        entry = f"u:{OTHER_USER_ID}:rwx"
        # (what gets the ACL: the folder above the tree, its maintenance program or the run's
        # temporary folder; its entry; why it is refused, None: the copy starts from TMPDIR)
        cases = [("above", entry, "an ACL lets uid 4242 write to it without the sticky bit"),
                 ("program", entry, "an ACL lets uid 4242 write to it"),
                 ("tmp", entry, "an ACL lets uid 4242 write to it without the sticky bit"),
                 ("above", f"u:{OTHER_USER_ID}:r-x", None)]
        for number, (changed, given, why) in enumerate(cases):
            above = self.install_for_root(f"acl-apps-{number}")
            program = os.path.join(self.installed, "maintenance")
            if changed != "tmp":
                path = above if changed == "above" else program
                # Root's group may write as well: the entry alone decides.
                self.h.sandbox.run(["sh", "-c", 'chmod 775 "$2" && setfacl -m "$1" "$2"', "sh",
                                    given, path], check=True)
            # The temporary folder given way to is /tmp: the sandbox's own meanwhile.
            with self.h.system_tmp("mode=1777") if changed == "tmp" else \
                    contextlib.nullcontext():
                run = self.self_update(unprivileged=False,
                                       tmp_acl=given if changed == "tmp" else None)
            with self.subTest(changed=changed, entry=given):
                if changed == "tmp":
                    self.assertEqual(run.code, 0, run)
                    self.assertTrue(run.has(f"The temporary folder {self.tmp} is not used: "
                                            f"{self.tmp} ({why}); /tmp is used instead"), run)
                    starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                    self.assertEqual(len(starts), 1, run)
                    self.assertTrue(starts[0]["exe"].startswith("/tmp/"), starts[0]["exe"])
                    self.assertEqual(os.listdir(self.tmp), [])
                elif why is None:
                    self.assertEqual(run.code, 0, run)
                    starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                    self.assertEqual(len(starts), 1, run)
                    self.assertTrue(starts[0]["exe"].startswith(self.tmp + os.sep), starts[0])
                    self.assertFalse(run.has("another user could"), run)
                else:
                    self.assertEqual(run.code, 1, run)
                    self.assertTrue(run.has(f"another user could exchange it, {path}: {why}"),
                                    run)
                    run.assert_reported(self)
                    self.assertEqual(read_starts(self.record), [])

    def test_accounts_only_a_directory_finds_update_themselves(self):
        """Accounts that a directory knows and no listing shows, one with her own private
        group and one whose own group is every domain user's, copy and start their
        installation's maintenance program under umask 022 and 002."""
        self.h.site.publish_installer(self.new_installer, INSTALLER_VERSION)
        self.h.start_server()
        for user in (DIRECTORY_ACCOUNT_ID, DOMAIN_ACCOUNT_ID):
            for umask in (None, "002"):
                with self.h.directory_accounts():
                    self.home = self.h.new_home(user)
                    self.installed = self.h.install_app(self.app, self.home, unprivileged=user)
                    shutil.copy(self.app.script, os.path.join(self.installed, "maintenance"))
                    self.record = os.path.join(self.home, "started")
                    run = self.self_update(unprivileged=user, umask=umask)
                with self.subTest(user=user, umask=umask):
                    self.assertEqual(run.code, 0, run)
                    starts = wait_for_starts(self.record, timeout=START_LIMIT_S)
                    self.assertEqual(len(starts), 1, run)
                    self.assert_started_in_do_update(starts[0], run)
                    self.assertFalse(run.has("another user could"), run)

    def test_the_installer_started_gets_the_temporary_folder_the_run_uses(self):
        """Where /tmp is open to all without the sticky bit, root's self-update starts the
        maintenance copy, or the newer installer it downloaded, with the folder of the run's
        own below its home as TMPDIR: never with the refused /tmp, in which the installer
        would unpack itself where another user could swap its folder."""
        self.home = self.h.new_home()
        self.installed = self.h.install_app(
            self.app, self.home, folder=os.path.join(self.h.workdir, "root-apps", "KvetAdmin"))
        shutil.copy(self.app.script, os.path.join(self.installed, "maintenance"))
        self.h.start_server()
        inside = self.h.beside_tmp(self.home)
        own = os.path.join(inside, ".KvetAdmin", "tmp")
        for number, (version, started) in enumerate(((INSTALLER_VERSION, "maintenance"),
                                                     ("22.7248.45.1", INSTALLER_NAME))):
            with self.subTest(started=started):
                self.h.site.publish_installer(self.new_installer, version)
                record = os.path.join(self.home, f"started-tmpdir-{number}")
                clear_logs(self.home)
                with self.h.system_tmp("mode=0777"):
                    run = self.h.run_installer(
                        "--mode=3", "--target=0",
                        "--install_path=" + self.h.beside_tmp(self.installed), home=self.home,
                        env={"HOME": inside, "TMPDIR": None, RECORD_VARIABLE: record})
                self.assertEqual(run.code, 0, run)
                starts = wait_for_starts(record, timeout=START_LIMIT_S)
                self.assertEqual(len(starts), 1, run)
                self.assertEqual(os.path.basename(starts[0]["exe"]), started, run)
                self.assertEqual(starts[0]["env"].get("TMPDIR"), own, run)
                # Decided once for the run, and told once.
                self.assertEqual(sum("The temporary folder " in line for line in run.lines), 1,
                                 run)

    def test_root_never_starts_an_installer_put_in_place_of_its_download_folder(self):
        package = self.h.site.package_path(INSTALLER_NAME)
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        self.h.site.hold(package)
        self.h.start_server()
        others = self.others_program()
        with open(others, "rb") as f:
            theirs = f.read()
        self.home = self.h.new_home()
        self.record = os.path.join(self.home, "started")
        # A container's /tmp: any user may rename what lies in it.
        with self.h.system_tmp("mode=0777"):
            started = self.self_update(unprivileged=False, start=True)
            try:
                deadline = time.monotonic() + START_LIMIT_S
                while not any(r["path"] == package for r in self.h.requests()):
                    self.assertLess(time.monotonic(), deadline, started.log_tail())
                    # The request log is a file: there is nothing to wait on but the next look.
                    time.sleep(0.05)
                download = self.download_in_flight(started)
                # What another user would do to have their program started as the installer.
                swap = self.h.run_as_other(
                    "sh", "-c",
                    'mv "$1" "$1.away" && mkdir "$1" && cp "$2" "$1/$3" && chmod 755 "$1/$3"',
                    "sh", os.path.dirname(download), others, INSTALLER_NAME)
            finally:
                self.h.site.release(package)
            run = started.finish()
        starts = read_starts(self.record)
        if swap.returncode != 0:
            # The run saved it where no other user could exchange it: whatever it started is
            # not theirs.
            for start in starts:
                self.assertNotEqual(self.h.sandbox.run(["cat", start["exe"]]).stdout, theirs)
            return
        self.assertEqual(run.code, 1, run)
        self.assertTrue(run.has(f"Not starting {download}: "), run)
        run.assert_reported(self)
        self.assertEqual(starts, [], run)

    def others_program(self):
        """A program of the other user's that records its starts as the genuine one does,
        but is not the same file."""
        others = os.path.join(self.h.workdir, "others-program")
        with open(self.app.script, "rb") as f:
            genuine = f.read()
        with open(others, "wb") as f:
            f.write(genuine.replace(b"#!/bin/sh\n", b"#!/bin/sh\n# the other user's\n", 1))
        os.chmod(others, 0o755)
        return others

    def download_in_flight(self, started):
        """The file the installer of `started` is downloading into, as it names it."""
        pid = started.process.pid
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as f:
            installer = int(f.read().split()[0])
        folder = f"/proc/{installer}/fd"
        for fd in os.listdir(folder):
            try:
                target = os.readlink(os.path.join(folder, fd))
            except OSError:
                continue
            if os.path.basename(target) == INSTALLER_NAME:
                return target
        self.fail("no download in flight: " + started.log_tail())

    def test_a_failure_ends_with_one_and_starts_nothing(self):
        version = self.h.site.version_path(2)
        package = self.h.site.package_path(INSTALLER_NAME)
        cases = [  # (name, failing path, how it fails; no path: the server is down)
            ("server down", None, None),
            ("error status of the version document", version, {"status": 503}),
            ("garbage version document", version, {"body": "<html>garbage</html>"}),
            ("truncated installer", package, {"truncate": 100}),
            ("connection closed during the download", package, {"close": True}),
        ]
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        for name, path, fault in cases:
            with self.subTest(name):
                self.h.site.clear_failures()
                if path is not None:
                    self.h.site.fail(path, **fault)
                    self.h.start_server()
                # The runs share their home: each reads only its own log.
                clear_logs(self.home)
                run = self.self_update()
                self.h.stop_server()
                self.assertEqual(run.code, 1, run)
                self.assertTrue(run.has("Installer got error!"), run)
                self.assertFalse(run.has("PIPELINE EXIT CODE"), run)
                run.assert_reported(self)
                self.assertEqual(read_starts(self.record), [])
                # Nothing of the run is left in its temporary folder.
                self.assertEqual(os.listdir(self.tmp), [], name)
                self.assertEqual(tree(self.installed), self.before)

    def test_an_installer_name_that_is_no_file_name_refuses_the_schema(self):
        """The downloaded installer is saved under the name the server's schema gives: a
        name that is no file name is the document's fault, which the console line names
        with the field and its value; nothing is fetched or started."""
        self.h.site.publish_installer(self.new_installer, "22.7248.45.1")
        self.h.start_server()
        for name in ["", "/", "KvetAdminInstaller_linux/", "new/KvetAdminInstaller_linux"]:
            with self.subTest(name):
                self.h.site.put_schema(2, {"linux": (name, INSTALLER_NAME)})
                clear_logs(self.home)
                earlier = len(self.h.requests())
                run = self.self_update()
                self.assertEqual(run.code, 1, run)
                run.assert_reported(self, f'"download_name" "{name}"')
                self.assertEqual([r["path"] for r in self.h.requests()[earlier:]
                                  if INSTALLER_NAME in r["path"]], [])
                self.assertEqual(read_starts(self.record), [])
                self.assertEqual(os.listdir(self.tmp), [], name)
                self.assertEqual(tree(self.installed), self.before)


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
