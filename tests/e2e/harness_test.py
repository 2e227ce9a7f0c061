#!/usr/bin/env python3
"""The end-to-end harness itself: the sandbox sends the update host names to the local server
and trusts only the run's CA, the server answers and fails as asked, the demo packages work,
and the installer runs inside.

Usage: harness_test.py <build folder>. Needs root and private namespaces; skipped (code 77)
without them.
"""
import contextlib
import gzip
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock

from demo_packages import RECORD_VARIABLE, read_starts
from harness import (ACCOUNT_ID, ACCOUNT_NAME, BOB_NAME, DIRECTORY_ACCOUNT, DIRECTORY_ACCOUNT_ID,
                     DOMAIN_ACCOUNT, DOMAIN_ACCOUNT_ID, DOMAIN_USERS, DOMAIN_USERS_ID,
                     OTHER_USER_ID, ROOTS_HOME, RPM_SYSTEM_DATABASE, SHARED_GROUP,
                     SHARED_GROUP_ID, Harness)
from installer_logs import logged_lines, logs_folder
from sandbox import skip_unless_available

BUILD_DIR = None
INSTALLER_VERSION = "22.7248.45.0"

# The exit code of an update check against a newer published version (the update check's own
# end-to-end tests, check_update_test.py, cover its other answers).
CHECK_UPDATE_EXIT_CODE = 42


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class HarnessTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(BUILD_DIR)
        self.h.start()
        self.addCleanup(self.h.close)
        self.app = self.h.demo_app()

    def curl(self, url, *options, output=None):
        args = ["curl", "--silent", "--show-error", "--fail", *options]
        if output:
            args += ["--output", output]
        return self.h.sandbox.run(args + [url])

    def test_documents_and_packages_come_over_tls_by_host_name_from_their_environment(self):
        self.h.site.publish_app(self.app, prefix="test-")
        self.h.site.put_version(0, "1.2.3.4\n")
        self.h.start_server()
        cases = [  # (host, expected version text)
            (self.h.hosts.version(), "1.2.3.4\n"),
            (self.h.hosts.version("test-"), self.app.version + "\n"),
        ]
        for host, expected in cases:
            got = self.curl(f"https://{host}/xq/products/version")
            self.assertEqual(got.returncode, 0, (host, got.stderr))
            self.assertEqual(got.stdout.decode(), expected, host)

        downloaded = os.path.join(self.h.workdir, "downloaded.rpm")
        got = self.curl(f"https://{self.h.hosts.update('test-')}/xq/{self.app.rpm_name}",
                        output=downloaded)
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(digest(downloaded), digest(self.app.rpm))
        self.assertEqual(self.curl(f"https://{self.h.hosts.update()}/xq/"
                                   + self.app.rpm_name).returncode, 22)  # 404

        seen = self.h.requests()
        self.assertEqual(seen[0]["host"], self.h.hosts.version())
        self.assertEqual(seen[0]["path"], "/xq/products/version")

    def test_published_schemas_name_the_packages_each_kind_selects(self):
        operator = self.h.demo_app(kind=1)
        installer = self.h.installer_package()
        self.h.site.publish_app(self.app)
        self.h.site.publish_app(operator)
        self.h.site.publish_installer(installer, "22.7248.45.1")
        self.h.start_server()
        products = f"https://{self.h.hosts.version()}/xq/products/"
        # (schema, product, {key: (suffix the installer selects by, executable)}, package)
        cases = [
            ("client_schema", "KvetAdmin",
             {"linux": (".tar.gz", "KvetAdmin"), "linux_rpm": (".rpm", "KvetAdmin")},
             self.app.rpm),
            ("operator_schema", "KvetAdminOperator",
             {"linux": (".tar.gz", "KvetAdminOperator"),
              "linux_rpm": (".rpm", "KvetAdminOperator")}, operator.archive),
            ("installer_schema", "KvetAdminInstaller",
             {"linux": ("", "KvetAdminInstaller_linux")}, installer),
        ]
        for document, product, entries, package in cases:
            got = self.curl(products + document)
            self.assertEqual(got.returncode, 0, (document, got.stderr))
            schema = json.loads(got.stdout)
            self.assertEqual(schema["product_name"], product)
            self.assertEqual(set(schema) - {"product_name"}, set(entries), document)
            for key, (suffix, executable) in entries.items():
                name = schema[key]["download_name"]
                self.assertEqual(schema[key]["executable_name"], executable)
                if suffix:
                    self.assertTrue(name.endswith(suffix), name)
                else:
                    self.assertNotIn(".", name)
            # Every package a schema names lies on the package host.
            downloaded = os.path.join(self.h.workdir, "package")
            name = os.path.basename(package)
            self.assertEqual(self.curl(f"https://{self.h.hosts.update()}/xq/{name}",
                                       output=downloaded).returncode, 0, name)
            self.assertEqual(digest(downloaded), digest(package))

        versions = [self.curl(products + name).stdout for name in ("version",
                                                                   "installer_version")]
        self.assertEqual(versions, [b"22.7248.46.0\n", b"22.7248.45.1\n"])
        # Nothing outside the served folder is reachable.
        escape = self.curl(products + "../../../../faults.json", "--path-as-is")
        self.assertEqual(escape.returncode, 22)

    def test_only_the_run_ca_is_trusted_and_only_for_the_update_hosts(self):
        self.h.site.put_version(0, "1.2.3.4\n")
        self.h.start_server()
        bundle = self.h.sandbox.run(["cat", "/etc/ssl/certs/ca-certificates.crt"]).stdout
        with open(self.h.ca.ca_cert, "rb") as f:
            self.assertEqual(bundle, f.read())
        # Another name on the same address: the certificate does not cover it.
        got = self.curl("https://other.example/xq/products/version",
                        "--resolve", "other.example:443:127.0.0.1")
        self.assertEqual(got.returncode, 60, got.stderr)

    def test_failures_are_injected_per_path_and_cleared(self):
        self.h.site.publish_app(self.app)
        self.h.start_server()
        host = self.h.hosts.update()
        package = self.h.site.package_path(self.app.rpm_name)
        url = f"https://{host}{package}"
        with open(self.app.rpm, "rb") as f:
            original = f.read()
        out = os.path.join(self.h.workdir, "out")

        def body():
            with open(out, "rb") as f:
                return f.read()

        # (fault, curl options, curl exit code, check of the received body)
        cases = [
            ({"status": 503}, [], 22, None),
            ({"body": "garbage"}, [], 0, lambda b: b == b"garbage"),
            ({"truncate": 100}, [], 18, lambda b: b == original[:100]),
            ({"corrupt": 100}, [], 0,
             lambda b: len(b) == len(original) and b[:100] == original[:100]
             and b[100:] != original[100:]),
            ({"stall": 10}, ["--max-time", "2"], 28, lambda b: b == original[:10]),
            ({"close": True}, [], 52, None),
            ({"compress": True}, ["-H", "Accept-Encoding: gzip"], 0,
             lambda b: gzip.decompress(b) == original),
            ({"compress": True}, ["-H", "Accept-Encoding: identity"], 0,
             lambda b: b == original),
            ({"compress": True, "always": True}, ["-H", "Accept-Encoding: identity"], 0,
             lambda b: gzip.decompress(b) == original),
            ({"compress": True, "always": True, "length": True},
             ["-H", "Accept-Encoding: identity"], 0, lambda b: gzip.decompress(b) == original),
            ({"label": "binary"}, [], 0, lambda b: b == original),
            ({"label": "gzip", "form": "whole", "framing": "close"}, [], 0,
             lambda b: gzip.decompress(b) == original),
            ({"label": "gzip", "form": "cut", "framing": "chunked"}, [], 0,
             lambda b: b[:2] == b"\x1f\x8b" and len(b) == len(gzip.compress(original)) // 2),
            ({"label": "gzip", "form": "stray"}, [], 0, lambda b: b.endswith(b"stray!\n")),
            ({"redirect": "/elsewhere?sig=x"}, [], 0, lambda b: b == b""),
        ]
        for fault, options, code, check in cases:
            self.h.site.fail(package, **fault)
            if os.path.exists(out):
                os.remove(out)
            got = self.curl(url, *options, output=out)
            self.assertEqual(got.returncode, code, (fault, got.stderr))
            if check:
                self.assertTrue(check(body()), fault)

        self.h.site.clear_failures()
        self.assertEqual(self.curl(url, output=out).returncode, 0)
        self.assertEqual(body(), original)
        # Other paths were never affected.
        self.assertEqual(self.curl(f"https://{self.h.hosts.version()}/xq/products/version")
                         .stdout.decode(), self.app.version + "\n")

        self.h.stop_server()
        self.assertEqual(self.curl(url).returncode, 7)  # connection refused

    def test_a_held_document_is_answered_once_released(self):
        self.h.site.publish_app(self.app)
        self.h.start_server()
        path = self.h.site.version_path(0)
        self.h.site.hold(path)
        earlier = len(self.h.requests())
        curl = self.h.sandbox.popen(
            ["curl", "--silent", "--show-error", "--fail",
             f"https://{self.h.hosts.version()}{path}"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            deadline = time.monotonic() + 60
            while not any(r["path"] == path for r in self.h.requests()[earlier:]):
                self.assertLess(time.monotonic(), deadline, "the request never came")
                # The request log is a file: there is nothing to wait on but the next look.
                time.sleep(0.05)
            # Asked and not answered while held.
            self.assertIsNone(curl.poll())
            self.h.site.release(path)
            out, err = curl.communicate(timeout=60)
        finally:
            if curl.poll() is None:
                os.killpg(curl.pid, signal.SIGKILL)
                curl.communicate()
        self.assertEqual(curl.returncode, 0, err)
        self.assertEqual(out.decode(), self.app.version + "\n")

    def test_sandbox_gives_small_file_systems_and_ends_hung_commands(self):
        folder = os.path.join(self.h.workdir, "small")
        self.h.sandbox.mount_tmpfs(folder, "64k")
        full = self.h.sandbox.run(["dd", "if=/dev/zero", f"of={folder}/fill", "bs=1k",
                                   "count=256"])
        self.assertNotEqual(full.returncode, 0)
        self.assertIn(b"No space left on device", full.stderr)
        # The mount is the sandbox's alone.
        self.assertEqual(os.listdir(folder), [])

        with self.assertRaises(subprocess.TimeoutExpired):
            self.h.sandbox.run(["sh", "-c", "sleep 600 & wait"], timeout=1)
        # Killed: gone, or dead and not yet reaped.
        states = self.h.sandbox.run(["ps", "-o", "stat=", "-C", "sleep"]).stdout.split()
        self.assertTrue(all(state.startswith(b"Z") for state in states), states)

    def test_a_fedora_like_account_database_holds_inside_while_asked_for(self):
        def own_groups(*names):
            got = self.h.sandbox.run(["getent", "passwd", *names])
            return {line.split(":")[0]: line.split(":")[3]
                    for line in got.stdout.decode().splitlines()}

        with open("/etc/passwd", "rb") as f:
            machine = f.read()
        before = own_groups("root", "nobody", "sync")
        with self.h.fedora_accounts():
            self.assertEqual(own_groups("root", "sync", "shutdown", "halt", "operator",
                                        "nobody"),
                             {"root": "0", "sync": "0", "shutdown": "0", "halt": "0",
                              "operator": "0", "nobody": before["nobody"]})
            # The machine's own stays as it is.
            with open("/etc/passwd", "rb") as f:
                self.assertEqual(f.read(), machine)
        self.assertEqual(own_groups("root", "nobody", "sync"), before)

    def test_an_own_account_holds_inside_beside_either_account_database_while_asked_for(self):
        def entries(database, *names):
            got = self.h.sandbox.run(["getent", database, *names])
            return {line.split(":")[0]: line.split(":")[2:]
                    for line in got.stdout.decode().splitlines()}

        machine = {}
        for path in ("/etc/passwd", "/etc/group"):
            with open(path, "rb") as f:
                machine[path] = f.read()
        own = {"passwd": {ACCOUNT_NAME: [str(ACCOUNT_ID), str(ACCOUNT_ID), "",
                                         "/nonexistent", "/bin/sh"],
                          BOB_NAME: [str(OTHER_USER_ID), str(OTHER_USER_ID), "",
                                     "/nonexistent", "/bin/sh"]},
               "group": {ACCOUNT_NAME: [str(ACCOUNT_ID), ""],
                         SHARED_GROUP: [str(SHARED_GROUP_ID), f"{ACCOUNT_NAME},{BOB_NAME}"]}}
        # Either way round the two nest: the own account beside Fedora's root group accounts.
        for fedora_first in (False, True):
            with self.subTest(fedora_first=fedora_first), contextlib.ExitStack() as stack:
                databases = [self.h.fedora_accounts, self.h.alice_account]
                for database in databases if fedora_first else databases[::-1]:
                    stack.enter_context(database())
                for database, names in own.items():
                    self.assertEqual(entries(database, *names), names, database)
                self.assertEqual(entries("passwd", "sync")["sync"][1], "0")
                # Runs given its user id take the account, with its own group alone.
                home = self.h.new_home(ACCOUNT_ID)
                self.assertEqual(os.stat(home).st_uid, ACCOUNT_ID)
                got = self.h.run_as(ACCOUNT_ID, ["sh", "-c", 'id -un && id -G && echo "$HOME"'],
                                    home)
                self.assertEqual(got.stdout.decode().split("\n"),
                                 [ACCOUNT_NAME, str(ACCOUNT_ID), home, ""])
        self.assertEqual(entries("passwd", ACCOUNT_NAME, BOB_NAME), {})
        self.assertEqual(entries("group", ACCOUNT_NAME, SHARED_GROUP), {})
        # The machine's own stay as they are.
        for path, content in machine.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), content, path)

    def test_a_directory_that_lists_nothing_answers_look_ups_inside_while_asked_for(self):
        """Inside directory_accounts() the directory's accounts and groups are found by id and
        by name, never listed, and runs given their user id take them with their own group;
        afterwards none is found, and the machine's name-service files stay as they were."""
        def found(database, key):
            got = self.h.sandbox.run(["getent", database, str(key)])
            return got.stdout.decode().strip() if got.returncode == 0 else None

        with open("/etc/nsswitch.conf", "rb") as f:
            machine = f.read()
        with self.h.directory_accounts():
            self.assertEqual(found("passwd", DIRECTORY_ACCOUNT),
                             found("passwd", DIRECTORY_ACCOUNT_ID))
            self.assertTrue(found("passwd", DIRECTORY_ACCOUNT).startswith(DIRECTORY_ACCOUNT))
            self.assertEqual(found("group", DOMAIN_USERS_ID), f"{DOMAIN_USERS}:x:{DOMAIN_USERS_ID}:")
            listed = self.h.sandbox.run(["sh", "-c", "getent passwd; getent group"])
            names = {line.split(":")[0] for line in listed.stdout.decode().splitlines()}
            self.assertFalse(names & {DIRECTORY_ACCOUNT, DOMAIN_ACCOUNT, DOMAIN_USERS}, names)
            home = self.h.new_home(DOMAIN_ACCOUNT_ID)
            got = self.h.run_as(DOMAIN_ACCOUNT_ID, ["sh", "-c", "id -un && id -G"], home)
            self.assertEqual(got.stdout.decode().split(), [DOMAIN_ACCOUNT, str(DOMAIN_USERS_ID)])
        self.assertIsNone(found("passwd", DIRECTORY_ACCOUNT))
        with open("/etc/nsswitch.conf", "rb") as f:
            self.assertEqual(f.read(), machine)
        # Root's home by the account database inside is the sandbox's own.
        self.assertEqual(found("passwd", 0).split(":")[5], ROOTS_HOME)
        self.assertEqual(os.listdir(self.h.inside(ROOTS_HOME)), [])

    def test_runs_sharing_a_home_keep_their_log_files_in_the_order_they_were_made(self):
        """A run's lines are counted from the lines logged before it: an earlier run that
        goes on writing must not move its file after the later run's."""
        home = tempfile.mkdtemp(prefix="ovra-e2e-logs-")
        self.addCleanup(shutil.rmtree, home, True)
        day = os.path.join(logs_folder(home), "20260101")
        os.makedirs(day)
        first = os.path.join(day, "2026-01-01_10-00-00_KvetAdminInstaller-events.log")
        with open(first, "w", encoding="utf-8") as f:
            f.write("first 1\n")
        earlier = len(logged_lines(home))
        time.sleep(0.05)  # change times of their own, whatever the clock's step
        second = os.path.join(day, "2026-01-01_10-00-01_KvetAdminInstaller-events.log")
        with open(second, "w", encoding="utf-8") as f:
            f.write("second 1\n")
        time.sleep(0.05)
        with open(first, "a", encoding="utf-8") as f:
            f.write("first 2\n")
        self.assertGreater(os.stat(first).st_ctime_ns, os.stat(second).st_ctime_ns)
        self.assertEqual(logged_lines(home), ["first 1", "first 2", "second 1"])
        self.assertIn("second 1", logged_lines(home)[earlier:])

    def test_demo_application_answers_its_kind_and_records_how_it_was_started(self):
        folder = tempfile.mkdtemp(prefix="ovra-e2e-app-")
        self.addCleanup(shutil.rmtree, folder, True)
        for kind in (0, 1):
            app = self.h.demo_app(kind=kind)
            exe = os.path.join(folder, app.executable_name)
            shutil.copy(app.script, exe)
            record = os.path.join(folder, f"record-{kind}")
            env = {"PATH": "/usr/bin:/bin", RECORD_VARIABLE: record, "ODD": "a b\nc"}

            self.assertEqual(subprocess.run([exe, "--target"], env=env).returncode, kind)
            self.assertEqual(subprocess.run([exe, "--portable", "two words", ""],
                                            env=env).returncode, 0)
            starts = read_starts(record)
            self.assertEqual([s["args"] for s in starts],
                             [["--target"], ["--portable", "two words", ""]], kind)
            self.assertEqual(starts[1]["env"]["ODD"], "a b\nc")
            self.assertEqual((starts[1]["version"], starts[1]["kind"], starts[1]["exe"]),
                             (app.version, str(kind), exe))

            # Without the variable the record lies beside the program.
            subprocess.run([exe, "--x"], env={"PATH": "/usr/bin:/bin"}, check=True)
            self.assertEqual([s["args"] for s in read_starts(exe + ".starts")], [["--x"]])

    def test_packages_install_into_the_sandbox_only(self):
        opt_before = sorted(os.listdir("/opt"))
        rpm_before = sorted(os.listdir(RPM_SYSTEM_DATABASE)) \
            if os.path.isdir(RPM_SYSTEM_DATABASE) else None
        for unprivileged in (False, True):
            home = self.h.new_home(unprivileged)
            self.assertIsNone(self.h.installed_version(home, unprivileged))
            folder = self.h.install_app(self.app, home, unprivileged)
            self.assertEqual(folder, self.h.install_folder(home, unprivileged))
            self.assertEqual(self.h.installed_version(home, unprivileged), self.app.version)
            prefixes = self.h.rpm(home, "--query", "--queryformat", "%{INSTPREFIXES}",
                                  "kvetadmin", unprivileged=unprivileged)
            self.assertEqual(prefixes.stdout.decode(), folder)
            exe = os.path.join(folder, self.app.executable_name)
            self.assertEqual(self.h.sandbox.run([exe, "--target"]).returncode, 0)
            # Each database is private: root's lies under its HOME as well.
            database = ".local/share/local_rpm_db" if unprivileged else ".rpmdb"
            self.assertTrue(os.path.isdir(os.path.join(home, database)), unprivileged)

        listed = self.h.sandbox.run(["tar", "-tvzf", self.app.archive]).stdout.decode().split()
        self.assertEqual(listed[0], "-rwxr-xr-x")
        self.assertEqual(listed[-1], self.app.executable_name)

        self.h.close()
        self.assertEqual(sorted(os.listdir("/opt")), opt_before)
        if rpm_before is not None:
            self.assertEqual(sorted(os.listdir(RPM_SYSTEM_DATABASE)), rpm_before)

    def test_installer_runs_inside_as_root_and_unprivileged(self):
        for unprivileged in (False, True):
            run = self.h.run_installer("--version", unprivileged=unprivileged)
            self.assertEqual((run.code, run.out), (0, INSTALLER_VERSION + "\n"), run)

    def test_dropped_runs_leave_no_folder_and_later_runs_get_new_ones(self):
        first = self.h.run_installer("--version", unprivileged=True)
        made = set(os.listdir(self.h.workdir))
        self.h.drop_runs()
        self.assertFalse(os.path.exists(first.home))
        self.assertEqual({n for n in made if n.startswith(("home-", "tmp-"))} &
                         set(os.listdir(self.h.workdir)), set())
        later = self.h.run_installer("--version")
        self.assertEqual(later.code, 0, later)
        self.assertNotEqual(later.home, first.home)
        with unittest.mock.patch.dict(os.environ, {"OVRA_E2E_KEEP": "1"}):
            self.h.drop_runs()
        self.assertTrue(os.path.isdir(later.home))

    def test_installer_package_runs_as_one_file_and_leaves_nothing_behind(self):
        package = self.h.installer_package()
        folder = os.path.join(self.h.workdir, "alone")
        unpack = os.path.join(self.h.workdir, "tmp")
        os.makedirs(folder)
        os.makedirs(unpack)
        alone = os.path.join(folder, os.path.basename(package))
        shutil.copy(package, alone)
        self.assertNotIn(".", os.path.basename(alone))
        run = self.h.run_program(alone, "--version", env={"TMPDIR": unpack})
        self.assertEqual((run.code, run.out), (0, INSTALLER_VERSION + "\n"), run)
        self.assertEqual(os.listdir(unpack), [])

    def test_an_update_check_runs_against_the_local_server(self):
        self.h.site.publish_app(self.app)
        self.h.start_server()
        run = self.h.run_installer("--mode=2", "--cur_version=" + INSTALLER_VERSION,
                                   "--target=0")
        self.assertEqual(run.code, CHECK_UPDATE_EXIT_CODE, run)
        self.assertTrue(run.has("Setup pipeline for mode CHECK_UPDATE"), run)
        self.assertTrue(os.listdir(run.log_folder))


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    skip_unless_available()
    unittest.main()
