#!/usr/bin/env python3
"""PORTABLE end to end: the installer downloads the demo application's archive from the local
update server, unpacks it into a fresh folder under its temporary directory with a copy of
itself, and starts it there as a portable copy (exit code 0); a failure of the server, the
package or the disk ends the run with 1 and starts nothing.

Usage: portable_test.py <build folder>. Needs root and private namespaces; skipped (code 77)
without them.
"""
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import threading
import time
import unittest

from demo_packages import RECORD_VARIABLE, read_starts, wait_for_starts, write_app_archive
from harness import (DIRECTORY_ACCOUNT_ID, DOMAIN_ACCOUNT_ID, OTHER_USER_ID, UNPRIVILEGED_ID,
                     Harness)
from open_hold import HeldOpen
from sandbox import skip_unless_available

BUILD_DIR = None
# Run as the other user: makes the folder given first with a file of its own in it.
PLANTER = """
import os, sys
os.mkdir(sys.argv[1], 0o755)
with open(os.path.join(sys.argv[1], "mine"), "w") as f:
    f.write("mine")
"""


# The folder a run unpacks into, beside the fresh target it names, and the mark that keeps it
# the run's while the run lives.
UNPACK_FOLDER = re.compile(r"^\.[0-9a-f]{4}(-[0-9a-f]{4}){3}\.unpack-\w{6}$")
RUN_MARK = ".maintenance-run.lock"


def files_named(folder, name):
    return [os.path.join(root, name) for root, _, files in os.walk(folder) if name in files]


class PortableTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(BUILD_DIR)
        self.h.start()
        self.addCleanup(self.h.close)
        self.app = self.h.demo_app()
        self.h.site.publish_app(self.app)
        self.record = os.path.join(self.h.workdir, "starts")

    def temporary(self, name):
        """A temporary directory of the run's own, that the test can look into afterwards."""
        folder = os.path.join(self.h.workdir, name)
        os.makedirs(folder)
        os.chmod(folder, 0o1777)
        return folder

    def run_portable(self, temporary, *args):
        return self.h.run_installer("--mode=0", *args,
                                    env={"TMPDIR": temporary, RECORD_VARIABLE: self.record})

    def test_success_starts_the_unpacked_copy(self):
        self.h.start_server()
        temporary = self.temporary("tmp-success")
        run = self.run_portable(temporary, "--install_path=/opt/ignored")
        self.assertEqual(run.code, 0, run)
        self.assertTrue(run.has("PIPELINE EXIT CODE = 0"), run)
        self.assertFalse(run.has("Installer got error!"), run)

        start = next(iter(wait_for_starts(self.record)), None)
        self.assertIsNotNone(start, run)
        self.assertEqual(start["version"], self.app.version)
        for option in ("--portable", "--suicide", "--no_update"):
            self.assertIn(option, start["args"])
        # It runs from the unpacked folder, which stays with the installer's copy beside it;
        # the download folder is gone.
        exe = start["exe"]
        installed = os.path.dirname(exe)
        self.assertTrue(exe.startswith(temporary + os.sep), exe)
        self.assertEqual(os.listdir(temporary),
                         [os.path.relpath(installed, temporary).split(os.sep)[0]])
        self.assertEqual(files_named(temporary, "maintenance"),
                         [os.path.join(installed, "maintenance")])
        self.assertFalse(os.path.exists("/opt/ignored"))
        paths = [r["path"] for r in self.h.requests()]
        self.assertIn(self.h.site.schema_path(0), paths)
        self.assertIn(self.h.site.package_path(self.app.archive_name), paths)

    def test_its_own_copy_starts_whatever_write_modes_the_package_gives(self):
        """Packages made under umask 002, or by tools that write 0777, carry a program and
        folders that their group or everyone may write. The copy the installer unpacks is
        writable by its owner alone, the other bits kept as tar gives them under umask 022,
        so the installer starts it: as root, and as a user whose own group is shared
        (nobody, whose group nogroup is no account's own), whatever the run's umask."""
        cases = [  # (format, program's mode, its folder's mode, unprivileged, umask)
            ("tar.gz", 0o777, 0o755, False, None),
            ("tar.gz", 0o775, 0o775, False, "002"),
            ("tar.gz", 0o775, 0o755, True, None),
            ("tar.gz", 0o777, 0o777, True, "000"),
            ("tar.gz", 0o770, 0o775, True, "002"),
            ("zip", 0o777, 0o777, False, None),
            ("zip", 0o775, 0o775, True, "002"),
        ]
        self.h.start_server()
        executable = self.app.executable_name
        for number, (kind, program, folder, unprivileged, umask) in enumerate(cases):
            with self.subTest(kind=kind, program=oct(program), folder=oct(folder),
                              unprivileged=unprivileged, umask=umask):
                name = f"modes-{number}.{kind}"
                package = os.path.join(self.h.workdir, name)
                write_app_archive(self.app, package, program, folder)
                # Schemas name a tar.gz for portable copies; a zip is given on the command
                # line.
                given = [f"--archive_file={package}"] if kind == "zip" else []
                if not given:
                    self.h.site.put_package(package)
                    self.h.site.put_schema(0, {"linux": (name, executable),
                                               "linux_rpm": (self.app.rpm_name, executable)})
                temporary = self.temporary(f"tmp-modes-{number}")
                home = self.h.new_home(unprivileged)
                record = os.path.join(home, "starts")
                run = self.h.run_installer("--mode=0", *given, home=home,
                                           unprivileged=unprivileged, umask=umask,
                                           env={"TMPDIR": temporary, RECORD_VARIABLE: record})
                self.assertEqual(run.code, 0, run)
                self.assertFalse(run.has("Not starting"), run)
                start = next(iter(wait_for_starts(record)), None)
                self.assertIsNotNone(start, run)
                exe = start["exe"]
                self.assertTrue(exe.endswith(os.path.join("", "bin", executable)), exe)
                self.assertEqual(os.stat(exe).st_mode & 0o7777, program & 0o755)
                self.assertEqual(os.stat(os.path.dirname(exe)).st_mode & 0o7777, 0o755)
                self.assertEqual(os.stat(exe).st_uid, UNPRIVILEGED_ID if unprivileged else 0)

    def test_accounts_only_a_directory_finds_start_their_copy(self):
        """Accounts that a directory knows and no listing shows, one with her own private
        group and one whose own group is every domain user's, start their portable copy
        under umask 022 and 002."""
        self.h.start_server()
        for number, user in enumerate((DIRECTORY_ACCOUNT_ID, DOMAIN_ACCOUNT_ID)):
            for umask in (None, "002"):
                temporary = self.temporary(f"tmp-directory-{number}-{umask}")
                with self.h.directory_accounts():
                    home = self.h.new_home(user)
                    record = os.path.join(home, "starts")
                    run = self.h.run_installer("--mode=0", home=home, unprivileged=user,
                                               umask=umask,
                                               env={"TMPDIR": temporary, RECORD_VARIABLE: record})
                with self.subTest(user=user, umask=umask):
                    self.assertEqual(run.code, 0, run)
                    self.assertFalse(run.has("Not starting"), run)
                    start = next(iter(wait_for_starts(record)), None)
                    self.assertIsNotNone(start, run)
                    self.assertEqual(os.stat(start["exe"]).st_uid, user)

    def test_the_package_is_asked_for_as_it_lies_on_a_server_that_compresses(self):
        """A server set to compress what it sends gives a package that accepts gzip
        compressed, without a length, so nothing could show how far the download is;
        packages are compressed already, and the package is asked for uncompressed."""
        package = self.h.site.package_path(self.app.archive_name)
        self.h.site.compress(package)
        self.h.start_server()
        run = self.run_portable(self.temporary("tmp-compressing"))
        self.assertEqual(run.code, 0, run)
        self.assertIsNotNone(next(iter(wait_for_starts(self.record)), None), run)
        asked = [{name.lower(): value for name, value in r["headers"].items()}
                 for r in self.h.requests() if r["path"] == package]
        self.assertEqual([headers.get("accept-encoding") for headers in asked], ["identity"])

    def test_failures_end_with_one_and_start_nothing(self):
        schema = self.h.site.schema_path(0)
        package = self.h.site.package_path(self.app.archive_name)
        cases = [
            ("schema error status", schema, {"status": 503}, None),
            ("package error status", package, {"status": 404}, None),
            ("truncated package", package, {"truncate": 100}, None),
            ("corrupt archive", package, {"corrupt": 20}, "Deploy to dst error"),
            ("stalled server", package, {"stall": 100}, None),
        ]
        self.h.start_server()
        for number, (name, path, fault, line) in enumerate(cases):
            with self.subTest(name):
                self.h.site.clear_failures()
                self.h.site.fail(path, **fault)
                temporary = self.temporary(f"tmp-failure-{number}")
                run = self.run_portable(temporary)
                self.assertEqual(run.code, 1, run)
                self.assertTrue(run.has("Installer got error!"), run)
                self.assertFalse(run.has("PIPELINE EXIT CODE"), run)
                run.assert_reported(self)
                if line:
                    self.assertTrue(run.has(line), run)
                self.assertEqual(files_named(temporary, self.app.executable_name), [])
                self.assertEqual(read_starts(self.record), [])

    def test_server_unreachable_ends_with_one(self):
        temporary = self.temporary("tmp-unreachable")
        run = self.run_portable(temporary)
        self.assertEqual(run.code, 1, run)
        self.assertTrue(run.has("Installer got error!"), run)
        run.assert_reported(self)
        self.assertEqual(read_starts(self.record), [])

    def test_a_full_disk_ends_with_one_and_starts_nothing(self):
        self.h.start_server()
        temporary = os.path.join(self.h.workdir, "tmp-small")
        # Room for the package and the application, not for the copy of the installer (MBs).
        # ThreadSanitizer keeps a file of up to 512 KiB in the temporary folder as well.
        self.h.sandbox.mount_tmpfs(temporary, "2m")
        run = self.run_portable(temporary)
        self.assertEqual(run.code, 1, run)
        self.assertTrue(run.has("Inject updater error"), run)
        self.assertTrue(run.has("Installer got error!"), run)
        self.assertFalse(run.has("PIPELINE EXIT CODE"), run)
        self.assertEqual(read_starts(self.record), [])

    def test_another_users_folder_at_the_target_name_is_never_removed(self):
        self.h.start_server()
        for unprivileged in (False, True):
            with self.subTest(unprivileged=unprivileged):
                self.check_a_planted_target_is_left(unprivileged)

    def check_a_planted_target_is_left(self, unprivileged):
        """The other user plants while the run is held in its opening of the folder it has
        just made to unpack into (whose name shows the name the installation will take)."""
        temporary = self.temporary(f"tmp-planted-{int(unprivileged)}")
        home = self.h.new_home(unprivileged)
        record = os.path.join(home, "starts")

        planted = []

        def plant(path):
            name = os.path.basename(path)
            if planted or os.path.dirname(path) != temporary or not UNPACK_FOLDER.match(name):
                return
            target = os.path.join(temporary, name[1:name.rindex(".unpack-")])
            made = self.h.sandbox.run(
                ["setpriv", f"--reuid={OTHER_USER_ID}", f"--regid={OTHER_USER_ID}",
                 "--clear-groups", sys.executable, "-c", PLANTER, target])
            self.assertEqual(made.returncode, 0, made)
            planted.append(target)

        with self.held_open(temporary, plant):
            run = self.h.run_installer("--mode=0", home=home, unprivileged=unprivileged,
                                       env={"TMPDIR": temporary, RECORD_VARIABLE: record})
        self.assertEqual(len(planted), 1, run)
        planted = planted[0]

        self.assertEqual(run.code, 0, run)
        # The other user's folder and file stay as they were; the copy runs from a folder
        # of the installer's own.
        self.assertEqual(os.listdir(planted), ["mine"])
        self.assertEqual(os.stat(planted).st_uid, OTHER_USER_ID)
        start = next(iter(wait_for_starts(record)), None)
        self.assertIsNotNone(start, run)
        installed = os.path.dirname(start["exe"])
        self.assertFalse(installed.startswith(planted + os.sep), installed)
        self.assertEqual(os.stat(installed).st_uid, UNPRIVILEGED_ID if unprivileged else 0)
        self.assertTrue(run.has("is taken, the installation stays in"), run)

    def held_open(self, folder, seen):
        """A HeldOpen of `folder`; skips the test where fanotify cannot hold the run."""
        hold = HeldOpen(seen)
        try:
            hold.watch(folder)
        except OSError as e:
            self.skipTest(f"fanotify cannot hold the run: {e}")
        return hold

    def archive(self, name, with_program, entries):
        """A package for the demo application with `entries` filler files, with its program
        or without."""
        path = os.path.join(self.h.workdir, name)
        filler = os.path.join(self.h.workdir, "filler")
        with open(filler, "w", encoding="ascii") as f:
            f.write("filler")
        with tarfile.open(path, "w:gz") as tar:
            if with_program:
                tar.add(self.app.script, arcname=self.app.executable_name)
            for number in range(entries):
                tar.add(filler, arcname=f"data/{number // 100}/{number}")
        return path

    def kill_while_unpacking(self, temporary, unprivileged):
        """Starts a portable run into `temporary` and kills it as it opens the first entry it
        unpacks, its unpack folder marked; returns that folder."""
        marked = []
        reached, killed = threading.Event(), threading.Event()

        def hold_first_entry(path):
            folder, name = os.path.split(path)
            if folder == temporary and UNPACK_FOLDER.match(name):
                # The run's own folder: what it opens there is seen from now on.
                hold.watch(path)
            elif UNPACK_FOLDER.match(os.path.basename(folder)) and \
                    not name.startswith(RUN_MARK) and not marked:
                marked.append(folder)
                reached.set()
                # Held in its opening until it is killed.
                killed.wait()

        hold = self.held_open(temporary, hold_first_entry)
        with hold:
            run = self.h.start_installer("--mode=0", home=self.h.new_home(unprivileged),
                                         unprivileged=unprivileged,
                                         env={"TMPDIR": temporary, RECORD_VARIABLE: self.record})
            try:
                deadline = time.monotonic() + 180
                while not reached.wait(0.1) and run.process.poll() is None and \
                        time.monotonic() < deadline:
                    pass
                run.kill()
            finally:
                killed.set()
        self.assertEqual(len(marked), 1, run.log_tail())
        self.assertTrue(os.path.exists(os.path.join(marked[0], RUN_MARK)))
        return marked[0]

    def test_a_later_run_removes_what_killed_and_failed_runs_of_its_user_left(self):
        self.h.start_server()
        temporary = self.temporary("tmp-shared")
        started = self.run_portable(temporary)
        self.assertEqual(started.code, 0, started)
        start = next(iter(wait_for_starts(self.record)), None)
        self.assertIsNotNone(start, started)
        started_from = os.path.dirname(start["exe"])

        self.h.site.put_package(self.archive("filled.tar.gz", True, 10),
                                name=self.app.archive_name)
        killed = {unprivileged: self.kill_while_unpacking(temporary, unprivileged)
                  for unprivileged in (False, True)}
        # A copy started by hand from a killed run's folder keeps it while it runs.
        ran_from = self.kill_while_unpacking(temporary, False)
        program = os.path.join(ran_from, "sleep")
        shutil.copy("/bin/sleep", program)
        sleeper = self.h.sandbox.popen([program, "600"], stdin=subprocess.DEVNULL,
                                       start_new_session=True)
        self.addCleanup(sleeper.wait)
        self.addCleanup(os.killpg, sleeper.pid, signal.SIGKILL)

        # Packages without their program: the runs fail once the copy is unpacked.
        self.h.site.put_package(self.archive("no-program.tar.gz", False, 10),
                                name=self.app.archive_name)
        for unprivileged, gone, kept in ((False, killed[False], [killed[True], ran_from]),
                                         (True, killed[True], [ran_from])):
            with self.subTest(unprivileged=unprivileged):
                before = set(os.listdir(temporary))
                run = self.h.run_installer("--mode=0", unprivileged=unprivileged,
                                           env={"TMPDIR": temporary,
                                                RECORD_VARIABLE: self.record})
                self.assertEqual(run.code, 1, run)
                self.assertTrue(run.has("Unable to find exe path"), run)
                # Nothing of the failed run stays; of the killed runs only those of another
                # user and the one a program runs from.
                self.assertEqual(set(os.listdir(temporary)) - before, set(), run)
                self.assertFalse(os.path.exists(gone), run)
                for folder in kept + [started_from]:
                    self.assertTrue(os.path.isdir(folder), (folder, run))
        self.assertTrue(os.path.exists(program))
        self.assertEqual(len(read_starts(self.record)), 1)

    def test_a_program_roots_group_may_write_starts_on_either_account_database(self):
        """Root's group is root's own, also where system accounts have it as their own group
        (Fedora, RHEL): root's portable copy of a package whose program carries group write
        starts."""
        package = os.path.join(self.h.workdir, "group-write.tar.gz")
        with tarfile.open(package, "w:gz") as tar:
            entry = tar.gettarinfo(self.app.script, arcname=self.app.executable_name)
            entry.mode = 0o775
            with open(self.app.script, "rb") as f:
                tar.addfile(entry, f)
        self.h.site.put_package(package, name=self.app.archive_name)
        self.h.start_server()
        for fedora in (False, True):
            with self.subTest(accounts="Fedora" if fedora else "machine"):
                temporary = self.temporary(f"tmp-group-write-{int(fedora)}")
                record = os.path.join(self.h.workdir, f"starts-group-write-{int(fedora)}")
                with self.h.fedora_accounts() if fedora else contextlib.nullcontext():
                    run = self.h.run_installer("--mode=0", env={"TMPDIR": temporary,
                                                                RECORD_VARIABLE: record})
                self.assertEqual(run.code, 0, run)
                self.assertFalse(run.has("another user could exchange it"), run)
                starts = wait_for_starts(record)
                self.assertEqual(len(starts), 1, run)
                self.assertTrue(starts[0]["exe"].startswith(temporary + os.sep), starts)

    def test_a_temporary_folder_another_user_controls_gives_way_to_one_of_the_runs_own(self):
        """On a machine whose /tmp others may write without the sticky bit (a container's
        emptyDir) or whose /tmp is another user's, neither /tmp nor a TMPDIR below it is used:
        the copy is unpacked and started in a folder of the run's own below its home, as root
        and as a user, and the log names that folder, once: the run decides on its folder
        once, and refuses /tmp once however TMPDIR writes it."""
        self.h.start_server()
        cases = [  # (/tmp's mount options, TMPDIR below it, "/tmp/" or unset, unprivileged)
            ("mode=0777", True, False), ("mode=0777", False, True), ("mode=0777", "/tmp/", True),
            (f"mode=1777,uid={OTHER_USER_ID}", False, False),
            (f"mode=1777,uid={OTHER_USER_ID}", True, True)]
        for options, tmpdir, unprivileged in cases:
            with self.subTest(tmp=options, tmpdir=tmpdir, unprivileged=unprivileged):
                home = self.h.new_home(unprivileged)
                # The home is reached by a way that does not pass /tmp, as homes are.
                inside = self.h.beside_tmp(home)
                record = os.path.join(home, "starts")
                env = {"HOME": inside, RECORD_VARIABLE: record}
                if not tmpdir:
                    env["TMPDIR"] = None
                elif tmpdir is not True:
                    env["TMPDIR"] = tmpdir
                with self.h.system_tmp(options):
                    run = self.h.run_installer("--mode=0", home=home, env=env,
                                               unprivileged=unprivileged)
                self.assertEqual(run.code, 0, run)
                own = os.path.join(inside, ".KvetAdmin", "tmp")
                self.assertTrue(run.has(f"; {own} is used instead"), run)
                told = [line for line in run.lines if "The temporary folder " in line]
                self.assertEqual(len(told), 1, run)
                if tmpdir == "/tmp/":
                    # /tmp itself, refused once.
                    self.assertEqual(told[0].count(" is not used: "), 1, run)
                start = next(iter(wait_for_starts(record)), None)
                self.assertIsNotNone(start, run)
                self.assertTrue(start["exe"].startswith(own + os.sep), start["exe"])

    def test_a_temporary_folder_the_user_may_not_write_gives_way_to_tmp(self):
        """A user's run handed a TMPDIR of root's that she may not write (as "su" without "-"
        keeps root's) unpacks and starts its copy in /tmp, and the log says why that folder
        was not used."""
        self.h.start_server()
        roots = os.path.join(self.h.workdir, "roots-tmp")
        os.makedirs(roots)
        os.chmod(roots, 0o755)
        home = self.h.new_home(UNPRIVILEGED_ID)
        record = os.path.join(home, "starts")
        # /tmp the sandbox's own, as the machine's: root's, open to all, sticky.
        with self.h.system_tmp("mode=1777"):
            run = self.h.run_installer("--mode=0", home=home, unprivileged=True,
                                       env={"HOME": self.h.beside_tmp(home), "TMPDIR": roots,
                                            RECORD_VARIABLE: record})
            self.assertEqual(run.code, 0, run)
            self.assertTrue(run.has(f"The temporary folder {roots} is not used: {roots} (this "
                                    "run may not write to it: Permission denied); /tmp is "
                                    "used instead"), run)
            start = next(iter(wait_for_starts(record)), None)
        self.assertIsNotNone(start, run)
        self.assertTrue(start["exe"].startswith("/tmp/"), start["exe"])
        self.assertEqual(os.listdir(roots), [])

    def test_a_full_disk_during_the_download_is_named_as_the_cause(self):
        """Not told as a failed request: the console line names the file and the system's
        reason."""
        self.h.start_server()
        temporary = os.path.join(self.h.workdir, "tmp-full")
        self.h.sandbox.mount_tmpfs(temporary, "4k")
        self.h.sandbox.run(["sh", "-c", 'dd if=/dev/zero of="$1/fill" bs=4k; true', "sh",
                            temporary], check=True)
        run = self.run_portable(temporary)
        self.assertEqual(run.code, 1, run)
        run.assert_reported(self, "No space left on device")
        self.assertIn("Unable to write downloaded file", run.first_error_line(), run)
        self.assertIn(self.app.archive_name, run.first_error_line(), run)
        self.assertEqual(read_starts(self.record), [])


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
