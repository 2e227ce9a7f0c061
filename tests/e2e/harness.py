"""The end-to-end harness: a sandbox (private network and mounts) in which the update host
names lead to a local HTTPS server, signed by a CA made for the run and trusted in place of
the system's CAs, so that the installer verifies TLS as it does in production.

    with Harness(build_dir) as h:
        h.site.publish_app(h.demo_app("22.7248.46.0"))
        h.start_server()
        run = h.run_installer("--mode=2", "--cur_version=22.7248.45.0")
        run.code, run.out, run.err, run.lines, run.log_folder

Inside the sandbox the rpm database (/var/lib/rpm) and the install prefix used as root
("/opt/Korvel Company Ltd") are empty tmpfs mounts; each run of the installer gets a fresh
HOME unless one is given, so the default rpm database under it is private too.

With h.fedora_accounts(): the runs meet an account database as on Fedora and RHEL, where gid 0
is also the own group of system accounts. With h.alice_account(): the account databases list
ACCOUNT_NAME as well, and runs given unprivileged=ACCOUNT_ID take that account (True takes
nobody). The two nest, in either order.

With h.userdb_account(NAME, ID): the system's account sources know NAME, with ID as user id
and as the number of her own group of her name, through systemd's user database alone (as a
systemd-homed account, or to a rule that reads only the files, one of LDAP or sssd).

With h.listed_groups(LINE, ...): /etc/group lists those groups too (UNSEEN_GROUP_LINE: a group
of users' range that no account the runs can see has as its own).

With h.unseen_accounts(): both of the above for UNSEEN_GROUP and HIDDEN_ACCOUNT, the groups
of UNSEEN_GROUP_REFUSALS.

With h.directory_accounts(): the name service also asks a directory (the tests' own module,
tests/e2e/nss_unlisted.c) that answers look-ups of DIRECTORY_ACCOUNT, DOMAIN_ACCOUNT and
LAB_ACCOUNT and their groups by id and by name but lists none of them, as sssd does with
"enumerate = false"; the groups of DIRECTORY_GROUP_REFUSALS; h.directory_listings() counts
the listings of the accounts root's processes made meanwhile. With h.no_login_defs(): the runs
meet an /etc/login.defs that sets nothing, as a machine without one.

Runs given login=ID have that user id as their login user id (what getlogin() reads), as a
run under sudo by that user has. Root's home by the account database inside is ROOTS_HOME,
a fresh folder of the sandbox's own; h.inside(path) names a path inside as the test reaches
it.

With h.roots_home(PATH): root's home by the account database inside is PATH.

With h.system_tmp("mode=0777"): the runs meet a /tmp that another user controls (a container's
emptyDir open to all, or one of another user's), with the harness's own folders kept in it;
h.beside_tmp(path) names a path of the harness's folder by a way that does not pass /tmp, for
homes and installations whose every folder above must be trusted.

Harness(build_dir, odd_names=True) names each run's home and temporary folder with ODD_NAME
(non-ASCII letters and blanks), for runs under a locale that has no encoding for them.

OVRA_E2E_KEEP=1 in the environment keeps each run's folder (server files, requests, homes
with their logs) for a look afterwards.
"""
import atexit
import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from demo_packages import (APP_IDENTIFIER, INSTALLER_NAME, RECORD_VARIABLE,  # noqa: E402
                           DemoApp, build_installer_package, read_starts)
from installer_logs import logged_lines, logs_folder  # noqa: E402
from sanitizer_environment import sanitizer_variables  # noqa: E402
from sandbox import Sandbox, read_ready_line  # noqa: E402
from test_ca import SYSTEM_CERT_FOLDER, TestCa  # noqa: E402
from update_hosts import UpdateHosts  # noqa: E402
from update_site import UpdateSite  # noqa: E402
from x11_session import XvfbSession  # noqa: E402

# Where the installer puts a system-wide installation when it runs as root.
INSTALL_PREFIX = "/opt/Korvel Company Ltd"
RPM_SYSTEM_DATABASE = "/var/lib/rpm"
# The user that unprivileged runs take (nobody).
UNPRIVILEGED_ID = 65534
# The lock file the runs keep in an application folder they change or copy, by design.
UPDATE_LOCK = ".update.lock"
# Another local user, for what a stranger on the same machine could do to the runs' files.
OTHER_USER_ID = 4242
# The system accounts that have gid 0, root's group, as their own on Fedora and RHEL; none of
# them can log in.
FEDORA_ROOT_GROUP_ACCOUNTS = [
    "sync:x:5:0:sync:/sbin:/bin/sync",
    "shutdown:x:6:0:shutdown:/sbin:/sbin/shutdown",
    "halt:x:7:0:halt:/sbin:/sbin/halt",
    "operator:x:11:0:operator:/root:/sbin/nologin",
]
# An account of the runs' own (alice_account()), whose own group of the same name and number
# lists no member; a group she shares with BOB_NAME, the account of OTHER_USER_ID.
ACCOUNT_NAME = "alice"
ACCOUNT_ID = 4343
SHARED_GROUP = "crew"
SHARED_GROUP_ID = 4344
BOB_NAME = "bob"
# BOB_NAME's own private group, for listed_groups() beside alice_account().
BOBS_GROUP_LINE = f"{BOB_NAME}:x:{OTHER_USER_ID}:"
# A group in the range of users' own groups that lists no member and that no account has as
# its own: as the own group of an account of LDAP or sssd that cannot be listed
# (listed_groups(UNSEEN_GROUP_LINE)).
UNSEEN_GROUP = "devs"
UNSEEN_GROUP_ID = 4345
UNSEEN_GROUP_LINE = f"{UNSEEN_GROUP}:x:{UNSEEN_GROUP_ID}:"
# An account only systemd's user database knows (userdb_account), with her own group.
HIDDEN_ACCOUNT = "erin"
HIDDEN_ACCOUNT_ID = 4346
# How OTHER_USER_ID may come to control a folder above root's installation, and so exchange
# the application folder: (case, a shell command on the folder, $1; why root's run refuses it).
EXCHANGE_ABOVE = [
    ("an ACL entry", f'chmod 775 "$1" && setfacl -m u:{OTHER_USER_ID}:rwx "$1"',
     f"an ACL lets {BOB_NAME} (uid {OTHER_USER_ID}) write to it without the sticky bit"),
    ("a folder of hers", f'chown {OTHER_USER_ID} "$1"',
     f"it belongs to {BOB_NAME} (uid {OTHER_USER_ID}), and only root (uid 0) may own it"),
    ("her own private group", f'chown 0:{OTHER_USER_ID} "$1" && chmod 775 "$1"',
     f"its group {BOB_NAME} (gid {OTHER_USER_ID}; no members listed) is the own group of "
     f"{BOB_NAME} (uid {OTHER_USER_ID}) and may write to it without the sticky bit")]
# What root's run says of an application folder that is not root's: the rule, and whose it is.
ROOT_RULE = "a root run starts only programs that only root may change: "
# Why a group of users' range that is no trusted account's own is refused, whoever it lists.
USERS_RANGE_REFUSAL = "is in the range of users' own groups but no trusted account's own group"
# The groups a folder's group-write trust refuses while unseen_accounts() holds, each with the
# reason the refusal gives: (group id, reason).
UNSEEN_GROUP_REFUSALS = [
    (UNSEEN_GROUP_ID,
     f"its group {UNSEEN_GROUP} (gid {UNSEEN_GROUP_ID}; no members listed) {USERS_RANGE_REFUSAL}"),
    (HIDDEN_ACCOUNT_ID,
     f"its group {HIDDEN_ACCOUNT} (gid {HIDDEN_ACCOUNT_ID}; no members listed) is the own group "
     f"of {HIDDEN_ACCOUNT} (uid {HIDDEN_ACCOUNT_ID})")]
# Accounts and groups a directory knows (directory_accounts()), which look-ups by id and by name
# find and no listing shows. DIRECTORY_ACCOUNT has her own group of her name and number, beyond
# GID_MAX as sssd's id mapping gives, and is in DIRECTORY_GROUP, whose members the directory
# does not list (sssd's ignore_group_members); DOMAIN_ACCOUNT has the group every user of the
# domain has, DOMAIN_USERS, as her own; LAB_ACCOUNT has LAB_GROUP, in the range of users' own
# groups and listing root alone, as his own; OPS_GROUP, listed in /etc/group with root alone,
# has a number a group of the directory that holds DIRECTORY_ACCOUNT has too.
DIRECTORY_ACCOUNT = "carol"
DIRECTORY_ACCOUNT_ID = 200010
DIRECTORY_GROUP = "research"
DIRECTORY_GROUP_ID = 200030
DOMAIN_ACCOUNT = "dana"
DOMAIN_ACCOUNT_ID = 200020
DOMAIN_USERS = "domain users"
DOMAIN_USERS_ID = 200513
LAB_ACCOUNT = "frank"
LAB_ACCOUNT_ID = 200040
LAB_GROUP = "lab"
LAB_GROUP_ID = 4360
OPS_GROUP = "ops"
OPS_GROUP_ID = 4361
DIRECTORY_RECORDS = {
    "passwd": [f"{DIRECTORY_ACCOUNT}:x:{DIRECTORY_ACCOUNT_ID}:{DIRECTORY_ACCOUNT_ID}::"
               "/nonexistent:/bin/sh",
               f"{DOMAIN_ACCOUNT}:x:{DOMAIN_ACCOUNT_ID}:{DOMAIN_USERS_ID}::/nonexistent:/bin/sh",
               f"{LAB_ACCOUNT}:x:{LAB_ACCOUNT_ID}:{LAB_GROUP_ID}::/nonexistent:/bin/sh"],
    "group": [f"{DIRECTORY_ACCOUNT}:x:{DIRECTORY_ACCOUNT_ID}:",
              f"{DIRECTORY_GROUP}:x:{DIRECTORY_GROUP_ID}:",
              f"{DOMAIN_USERS}:x:{DOMAIN_USERS_ID}:",
              f"{LAB_GROUP}:x:{LAB_GROUP_ID}:root",
              f"{OPS_GROUP}-dir:x:{OPS_GROUP_ID}:{DIRECTORY_ACCOUNT}"]}
# The groups a folder's group-write trust refuses while directory_accounts() holds: (group id,
# reason). Who holds them the system cannot tell, whatever they list.
DIRECTORY_GROUP_REFUSALS = [
    (group, f"its group {name} (gid {group}; {members}) {USERS_RANGE_REFUSAL}")
    for group, name, members in ((DIRECTORY_ACCOUNT_ID, DIRECTORY_ACCOUNT, "no members listed"),
                                 (DIRECTORY_GROUP_ID, DIRECTORY_GROUP, "no members listed"),
                                 (LAB_GROUP_ID, LAB_GROUP, "members root"),
                                 (OPS_GROUP_ID, OPS_GROUP, "members root"))]
# The own group of accounts whose own group does not bear their number.
OWN_GROUPS = {DOMAIN_ACCOUNT_ID: DOMAIN_USERS_ID, LAB_ACCOUNT_ID: LAB_GROUP_ID}
# Where the name-service module lies in the build folder, and the name nsswitch.conf gives it.
NSS_MODULE = os.path.join("e2e-nss", "libnss_unlisted.so.2")
NSS_SERVICE = "unlisted"
# Where the harness's folder is reached, inside, while system_tmp() replaces /tmp: below the
# sandbox's own /dev/shm, whose every folder is root's.
BESIDE_TMP = "/dev/shm/ovra-e2e"
# Root's home by the account database inside.
ROOTS_HOME = "/dev/shm/ovra-e2e-root"
# A folder name that no locale without UTF-8 can encode, with blanks in it.
ODD_NAME = "Папка с пробелами"


# Files and folders that live a moment each, in the folder named by the first argument.
_CHURN = """
import os, sys
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
names = range(64)
while True:
    for i in names:
        open(os.path.join(folder, "j%d" % i), "w").close()
        os.mkdir(os.path.join(folder, "d%d" % i))
        open(os.path.join(folder, "d%d" % i, "f"), "w").close()
    for i in names:
        os.remove(os.path.join(folder, "d%d" % i, "f"))
        os.rmdir(os.path.join(folder, "d%d" % i))
        os.remove(os.path.join(folder, "j%d" % i))
"""


class _PackageCache:
    """Packages built once per test program: they do not change between tests."""

    def __init__(self):
        self._folder = None
        self._built = {}

    def get(self, key, build):
        if key not in self._built:
            if self._folder is None:
                self._folder = tempfile.mkdtemp(prefix=f"ovra-e2e-packages-{os.getpid()}-")
                os.chmod(self._folder, 0o755)  # unprivileged runs install from here too
                atexit.register(shutil.rmtree, self._folder, True)
            # A folder name rpmbuild's macros take: a capability such as "libfoo.so.5(API)"
            # loses its parentheses, and a number keeps the names apart.
            name = re.sub(r"[^\w.+-]", "_", "-".join(map(str, key)))
            self._built[key] = build(os.path.join(self._folder, f"{len(self._built)}-{name}"))
        return self._built[key]


_packages = _PackageCache()


class InstallerRun:
    """What one run of the installer left: exit code, output, and its log lines."""

    def __init__(self, completed, home):
        self.code = completed.returncode
        self.out = completed.stdout.decode("utf-8", "replace")
        self.err = completed.stderr.decode("utf-8", "replace")
        self.home = home
        self.log_folder = logs_folder(home)
        self.lines = logged_lines(home)

    def has(self, text):
        return any(text in line for line in self.lines)

    def first_error_line(self):
        """The first ERROR line the run logged, or None."""
        return next((line for line in self.lines if "ERROR   <" in line), None)

    def assert_reported(self, test, cause=None):
        """Checks with `test` (a TestCase) that the failed console run wrote exactly one line
        to its standard error stream: the text of the first error it logged, which holds
        `cause` when given (what ended the run)."""
        first = self.first_error_line()
        test.assertIsNotNone(first, self)
        written = self.err.splitlines()
        test.assertEqual(len(written), 1, self)
        test.assertTrue(written[0] and first.endswith("> " + written[0]), (first, self))
        if cause is not None:
            test.assertIn(cause, written[0], self)

    def __repr__(self):
        return (f"exit code {self.code}\nstdout:\n{self.out}\nstderr:\n{self.err}\n"
                f"log:\n" + "\n".join(self.lines[-60:]))


class StartedRun:
    """A run of the installer that goes on while the test acts on it."""

    def __init__(self, process, home, earlier_lines=0):
        self.process = process
        self.home = home
        # What earlier runs in the same home logged is not this run's.
        self.earlier_lines = earlier_lines
        # The output of a run that was killed, read while waiting for its end.
        self.output = None
        # The run's own TMPDIR.
        self.temporary = None

    def wait_for_line(self, *texts, timeout=180):
        """The first line this run logged holding one of `texts`, once the run has logged
        it; None when the run ends first or the time runs out."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ended = self.process.poll() is not None
            for line in logged_lines(self.home)[self.earlier_lines:]:
                if any(text in line for text in texts):
                    return line
            if ended:
                return None
            # The log is a file: there is nothing to wait on but the next look.
            time.sleep(0.1)
        return None

    def kill(self):
        """SIGKILL to the installer and everything it started (its whole session), as a
        power loss or a logout would end them; waits until they are gone. A run that has
        already ended (a fast one, past the point waited for) is left as it ended."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.output = self.process.communicate(timeout=60)

    def kill_installer_alone(self):
        """SIGKILL to the installer only; what it started (rpm) goes on."""
        # The command enters the sandbox and starts the installer as its only child.
        pid = self.process.pid
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as f:
            installer = int(f.read().split()[0])
        os.kill(installer, signal.SIGKILL)
        self.output = self.process.communicate(timeout=60)

    def wait_for_file(self, path, timeout=120):
        """True once `path` exists; False when the run ends first or the time runs out."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path):
                return True
            if self.process.poll() is not None:
                return os.path.exists(path)
            # A file made by another program: there is nothing to wait on but the next look.
            time.sleep(0.05)
        return False

    def log_tail(self, count=60):
        """The last `count` lines this run logged, for failure messages."""
        return "\n".join(logged_lines(self.home)[self.earlier_lines:][-count:])

    def finish(self, timeout=120):
        """Waits for the end of the run; on a time-out kills its whole session first."""
        if self.output is not None:
            out, err = self.output
        else:
            try:
                out, err = self.process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
                raise AssertionError(f"the run did not end within {timeout} s; its log:\n"
                                     + self.log_tail()) from None
        return InstallerRun(subprocess.CompletedProcess(self.process.args,
                                                        self.process.returncode, out, err),
                            self.home)


class Harness:
    _made = 0

    def __init__(self, build_dir, program=None, odd_names=False):
        self.build_dir = os.path.abspath(build_dir)
        self.odd_names = odd_names
        self.program = program or os.path.join(self.build_dir, "bin", INSTALLER_NAME)
        self.hosts = UpdateHosts.from_build(self.build_dir)
        self.workdir = None
        self.sandbox = None
        self.site = None
        self._server = None
        self._homes = 0
        self._runs = 0
        self._database_files = 0
        self._run_private = False
        self._directory_files = None
        # The runs' named IPC objects get names of their own: the machine's shared lock
        # folder, which an unprivileged run would otherwise make, stays as other programs
        # left it.
        Harness._made += 1
        self.ipc_namespace = f"e2e{os.getpid()}n{Harness._made}"

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        self.workdir = tempfile.mkdtemp(prefix=f"ovra-e2e-{os.getpid()}-")
        # Unprivileged runs keep their home folders in here.
        os.chmod(self.workdir, 0o755)
        try:
            self.ca = TestCa(os.path.join(self.workdir, "ca"), self.hosts.all_names())
            hosts_file = os.path.join(self.workdir, "hosts")
            with open(hosts_file, "w", encoding="utf-8") as f:
                f.write(self.hosts.hosts_file())
            self.site = UpdateSite(os.path.join(self.workdir, "site"),
                                   os.path.join(self.workdir, "faults.json"), self.hosts)
            self.sandbox = Sandbox(self.workdir,
                                   binds=[(hosts_file, "/etc/hosts"),
                                          (self.ca.cert_folder, SYSTEM_CERT_FOLDER)],
                                   private=[RPM_SYSTEM_DATABASE, INSTALL_PREFIX, "/dev/shm"])
            self.sandbox.start()
            # What root's runs keep to where HOME is another user's, never the machine's: below
            # the sandbox's own /dev/shm, whose every folder is root's, not below /tmp, which
            # system_tmp() replaces.
            self.sandbox.run(["mkdir", "-m", "0700", ROOTS_HOME], check=True)
            accounts = [":".join(fields[:5] + [ROOTS_HOME] + fields[6:])
                        if fields[0] == "root" else line
                        for line in self._database("/etc/passwd")
                        for fields in [line.split(":")]]
            self._bind_database("/etc/passwd", accounts)
        except BaseException:
            self.close()
            raise

    # The update server ------------------------------------------------------------------

    @property
    def requests_file(self):
        return os.path.join(self.workdir, "requests.log")

    def start_server(self, untrusted=False):
        """Starts the HTTPS server on 127.0.0.1:443 inside; returns once it listens. With
        `untrusted`, its certificate is one no CA the runs trust signed."""
        if self._server is not None:
            return
        cert, key = self.ca.server_cert, self.ca.server_key
        if untrusted:
            cert, key = self.ca.untrusted_server(self.hosts.all_names())
        self._server = self.sandbox.popen(
            [sys.executable, os.path.join(HERE, "update_server.py"),
             "--root", self.site.root, "--cert", cert,
             "--key", key, "--faults", self.site.faults_file,
             "--requests", self.requests_file],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        try:
            read_ready_line(self._server, "the update server", 60)
        except BaseException:
            self.stop_server()
            raise

    def stop_server(self):
        """Stops the server: the update hosts then refuse connections."""
        server, self._server = self._server, None
        if server is None:
            return
        # nsenter passes no signal on: the server, its child, is in its process group.
        os.killpg(server.pid, signal.SIGTERM)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        server.stdout.close()
        server.stderr.close()

    def unresolvable(self, *names):
        """Makes the update host `names` unknown inside (none of them resolves; the sandbox
        has no network to ask a name server on); without names, every host resolves again."""
        # Written in place: the sandbox sees this file, not a name that could be replaced.
        with open(os.path.join(self.workdir, "hosts"), "r+", encoding="utf-8") as f:
            f.truncate()
            f.write("".join(line + "\n" for line in self.hosts.hosts_file().splitlines()
                            if not any(line.endswith("\t" + name) for name in names)))

    def requests(self):
        """The requests the server got so far: dicts with "host", "path", "headers"."""
        if not os.path.exists(self.requests_file):
            return []
        # A line the server is writing at this moment may be read in part: only whole lines
        # count, the rest is read next time.
        with open(self.requests_file, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]

    # Packages ---------------------------------------------------------------------------

    def demo_app(self, version="22.7248.46.0", kind=0, requires=None):
        """The demo application (DemoApp) of this version and kind (needing `requires`),
        built once per program."""
        return _packages.get(("app", version, kind) + ((requires,) if requires else ()),
                             lambda d: DemoApp(d, version, kind, requires))

    def installer_package(self):
        """This build's installer as the single file the self-update downloads."""
        return _packages.get(("installer",),
                             lambda d: build_installer_package(self.build_dir, d))

    # Installed applications -------------------------------------------------------------

    @staticmethod
    def install_folder(home, unprivileged=False):
        """Where the installer puts the application by default: under the install prefix as
        root, under the program folder of `home` otherwise."""
        return os.path.join(home, ".KvetAdmin", "KvetAdmin") if unprivileged \
            else os.path.join(INSTALL_PREFIX, "KvetAdmin")

    def rpm(self, home, *args, unprivileged=False):
        """Runs rpm inside on the database the installer uses: for an unprivileged user (True:
        nobody, or a user id) the private one under `home`, for root the default one (which
        lies under HOME too)."""
        database = []
        if unprivileged:
            database = ["--dbpath", os.path.join(home, ".local", "share", "local_rpm_db")]
            if not os.path.isdir(database[1]):
                self._as(unprivileged, ["mkdir", "-p", database[1]], home)
                self._as(unprivileged, ["rpmdb", "--initdb", *database], home)
        return self._as(unprivileged, ["rpm", *database, *args], home)

    def install_app(self, app, home, unprivileged=False, folder=None):
        """Installs the demo application's rpm as an earlier installation would have; returns
        the folder it went to."""
        folder = folder or self.install_folder(home, unprivileged)
        options = ["--nodeps"] if unprivileged else []
        done = self.rpm(home, "--prefix", folder, "--install", *options, app.rpm,
                        unprivileged=unprivileged)
        if done.returncode != 0:
            raise RuntimeError("rpm could not install the demo application: "
                               + done.stderr.decode(errors="replace"))
        return folder

    def installed_version(self, home, unprivileged=False):
        """The version of the installed demo application's rpm, or None."""
        got = self.rpm(home, "--query", "--queryformat", "%{VERSION}", APP_IDENTIFIER,
                       unprivileged=unprivileged)
        return got.stdout.decode() if got.returncode == 0 else None

    def installed_versions(self, home, unprivileged=False):
        """Every version of the demo application that rpm's database records (a run killed
        inside rpm's transaction leaves two)."""
        got = self.rpm(home, "--query", "--queryformat", "%{VERSION}\n", APP_IDENTIFIER,
                       unprivileged=unprivileged)
        return got.stdout.decode().split() if got.returncode == 0 else []

    def verify_app(self, home, unprivileged=False):
        """rpm --verify of the demo application's files: its CompletedProcess (code 0:
        whole). Dependencies are not checked: a private database knows no system packages;
        nor are the owners of a per-user installation's files, which are its user's."""
        owners = ["--nouser", "--nogroup"] if unprivileged else []
        return self.rpm(home, "--verify", "--nodeps", *owners, APP_IDENTIFIER,
                        unprivileged=unprivileged)

    def started_version(self, executable, home, unprivileged=False):
        """The version an installed demo application reports when started, or None when it
        does not start."""
        record = os.path.join(home, "started-version")
        if os.path.exists(record):
            os.remove(record)
        done = self._as(unprivileged, ["env", f"{RECORD_VARIABLE}={record}", executable,
                                       "--check"], home)
        starts = read_starts(record)
        return starts[-1]["version"] if done.returncode == 0 and starts else None

    def hold_folder(self):
        """A fresh folder for the held rpm scripts of the demo application (HOLD_VARIABLE),
        writable by unprivileged runs too."""
        self._holds = getattr(self, "_holds", 0) + 1
        folder = os.path.join(self.workdir, f"hold-{self._holds}")
        os.makedirs(folder)
        os.chmod(folder, 0o777)
        return folder

    def run_as(self, unprivileged, args, home):
        """Runs `args` inside with HOME set, as the unprivileged user when asked; returns the
        CompletedProcess."""
        return self._as(unprivileged, args, home)

    def _as(self, unprivileged, args, home):
        command = ["env", f"HOME={home}", *args]
        if unprivileged:
            command = self._unprivileged(self._user(unprivileged)) + command
        return self.sandbox.run(command)

    @staticmethod
    def _user(unprivileged):
        """The user id an unprivileged run takes: nobody's for True, else the one given."""
        return UNPRIVILEGED_ID if unprivileged is True else unprivileged

    @staticmethod
    def _unprivileged(user=UNPRIVILEGED_ID):
        # The user's own group bears its number (nobody's, ACCOUNT_ID's, OTHER_USER_ID's) but
        # where OWN_GROUPS says otherwise.
        return ["setpriv", f"--reuid={user}", f"--regid={OWN_GROUPS.get(user, user)}",
                "--clear-groups"]

    def run_as_other(self, *args):
        """Runs `args` inside as OTHER_USER_ID; returns the CompletedProcess."""
        return self.sandbox.run(self._unprivileged(OTHER_USER_ID) + list(args))

    def start_as_other(self, *args):
        """Starts `args` inside as OTHER_USER_ID, in a session of its own, with its output
        to a pipe; returns the Popen. Kill its session (os.killpg) to end it."""
        return self.sandbox.popen(self._unprivileged(OTHER_USER_ID) + list(args),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, start_new_session=True)

    @contextlib.contextmanager
    def churning(self, folder, user=None):
        """While the block runs, files and folders come and go in `folder` (made inside if
        missing), as a running application keeps its journals there: made and removed in a
        loop by the user id `user` (root when None)."""
        command = ["python3", "-c", _CHURN, folder]
        if user is not None:
            command = self._unprivileged(user) + command
        churn = self.sandbox.popen(command, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            yield
        finally:
            os.killpg(churn.pid, signal.SIGKILL)
            _, err = churn.communicate()
        # A loop that failed at once (no such user, no right to write there) churned nothing.
        if churn.returncode != -signal.SIGKILL:
            raise RuntimeError(f"the churn in {folder} ended by itself: {err.decode()}")

    @contextlib.contextmanager
    def fedora_accounts(self):
        """While the block runs, the sandbox's account database (/etc/passwd) is one as on
        Fedora and RHEL: the accounts it lists, but sync, shutdown, halt and operator with
        the user ids and the own group (gid 0, root's) they have there."""
        taken = {line.split(":")[0] for line in FEDORA_ROOT_GROUP_ACCOUNTS} | \
            {line.split(":")[2] for line in FEDORA_ROOT_GROUP_ACCOUNTS}
        kept = [line for line in self._database("/etc/passwd")
                if line.strip() and not taken & set(line.split(":")[0:3:2])]
        with self._databases({"/etc/passwd": kept + FEDORA_ROOT_GROUP_ACCOUNTS}):
            yield

    @contextlib.contextmanager
    def alice_account(self, home="/nonexistent"):
        """While the block runs, the sandbox's account databases (/etc/passwd, /etc/group)
        list, beside the accounts and groups they list, ACCOUNT_NAME with ACCOUNT_ID as user
        id and as her own group's number and `home` as her home, a group of her name that
        lists no member, BOB_NAME with OTHER_USER_ID, and SHARED_GROUP, which lists both as
        members."""
        accounts = [f"{ACCOUNT_NAME}:x:{ACCOUNT_ID}:{ACCOUNT_ID}::{home}:/bin/sh",
                    f"{BOB_NAME}:x:{OTHER_USER_ID}:{OTHER_USER_ID}::/nonexistent:/bin/sh"]
        groups = [f"{ACCOUNT_NAME}:x:{ACCOUNT_ID}:",
                  f"{SHARED_GROUP}:x:{SHARED_GROUP_ID}:{ACCOUNT_NAME},{BOB_NAME}"]
        with self._databases({"/etc/passwd": self._database("/etc/passwd") + accounts,
                              "/etc/group": self._database("/etc/group") + groups}):
            yield

    @contextlib.contextmanager
    def listed_groups(self, *lines):
        """While the block runs, the sandbox's /etc/group holds `lines` ("name:x:gid:members")
        beside the groups it lists."""
        with self._databases({"/etc/group": self._database("/etc/group") + list(lines)}):
            yield

    @contextlib.contextmanager
    def unseen_accounts(self):
        """While the block runs, UNSEEN_GROUP is listed without members and HIDDEN_ACCOUNT is
        known to systemd's user database alone; yields whether the account sources find her."""
        with self.listed_groups(UNSEEN_GROUP_LINE), \
                self.userdb_account(HIDDEN_ACCOUNT, HIDDEN_ACCOUNT_ID) as found:
            yield found

    @contextlib.contextmanager
    def userdb_account(self, name, number):
        """While the block runs, `name` is an account with `number` as user id and own group
        (a group of her name that lists no member) that only systemd's user database knows:
        its records lie in /run/userdb inside, which nss-systemd reads, and neither /etc/passwd
        nor /etc/group lists her. Yields whether the system's account sources find her (False
        where the machine's name service has no systemd module)."""
        self._private_run()
        self.sandbox.run(["mkdir", "-p", "-m", "0755", "/run/userdb"], check=True)
        user = json.dumps({"userName": name, "uid": number, "gid": number,
                           "homeDirectory": "/nonexistent", "disposition": "regular"})
        group = json.dumps({"groupName": name, "gid": number})
        script = ('set -e; cd /run/userdb; printf %s "$3" > "$1.user"; '
                  'printf %s "$4" > "$1.group"; ln -s "$1.user" "$2.user"; '
                  'ln -s "$1.group" "$2.group"')
        self.sandbox.run(["sh", "-c", script, "sh", name, str(number), user, group],
                         check=True)
        try:
            found = self.sandbox.run(["getent", "passwd", str(number)]).returncode == 0
            yield found
        finally:
            self.sandbox.run(["sh", "-c", 'cd /run/userdb && rm -f "$1".* "$2".*', "sh", name,
                              str(number)], check=True)

    def _private_run(self):
        """Puts a tmpfs over /run inside, once, holding what /run holds mounted back at its
        places, so that folders can be made there (mount itself may make /run/mount
        meanwhile)."""
        if self._run_private:
            return
        script = ('set -e; keep=$1; mkdir -p "$keep"; mount --rbind /run "$keep"; '
                  'mount -t tmpfs -o mode=0755 tmpfs /run; '
                  'for source in "$keep"/* "$keep"/.[!.]*; do '
                  '[ -e "$source" ] || [ -L "$source" ] || continue; '
                  'target=/run/${source##*/}; '
                  'if [ -L "$source" ]; then ln -s "$(readlink "$source")" "$target"; '
                  'elif [ -d "$source" ]; then mkdir -p "$target"; '
                  'mount --rbind "$source" "$target"; '
                  'else [ -e "$target" ] || : > "$target"; mount --bind "$source" "$target"; '
                  'fi; done')
        self.sandbox.run(["sh", "-c", script, "sh",
                          os.path.join(self.workdir, "sandbox", "original-run")], check=True)
        self._run_private = True

    @contextlib.contextmanager
    def directory_accounts(self):
        """While the block runs, the system's account sources inside end with a directory that
        knows the accounts and groups of DIRECTORY_RECORDS: the module NSS_MODULE of the
        build folder, found by the loader as an installed module is (a cache of its own over
        /etc/ld.so.cache) and named last on nsswitch.conf's passwd and group lines; it
        answers from /run/nss-unlisted. /etc/group lists OPS_GROUP too. Raises when the
        module is not built or its accounts are not found by id or are listed."""
        module = os.path.join(self.build_dir, NSS_MODULE)
        if not os.path.exists(module):
            raise RuntimeError(f"{module} is missing: build the target nss_unlisted")
        if self._directory_files is None:
            conf = os.path.join(self.workdir, "ld.so.conf")
            with open("/etc/ld.so.conf", encoding="utf-8") as machine, \
                    open(conf, "w", encoding="utf-8") as f:
                f.write(os.path.dirname(module) + "\n" + machine.read())
            cache = os.path.join(self.workdir, "ld.so.cache")
            # Written to the file given alone: no link of the machine's changes.
            subprocess.run(["ldconfig", "-X", "-C", cache, "-f", conf], check=True,
                           capture_output=True)
            os.chmod(cache, 0o644)
            switch = [line + " " + NSS_SERVICE
                      if line.split(":")[0] in ("passwd", "group") and ":" in line else line
                      for line in self._database("/etc/nsswitch.conf")]
            self._directory_files = (cache, switch)
        cache, switch = self._directory_files
        self._private_run()
        script = ('set -e; mkdir -p -m 0755 /run/nss-unlisted; '
                  'printf "%s\\n" "$1" > /run/nss-unlisted/passwd; '
                  'printf "%s\\n" "$2" > /run/nss-unlisted/group; '
                  ': > /run/nss-unlisted/listings')
        self.sandbox.run(["sh", "-c", script, "sh", "\n".join(DIRECTORY_RECORDS["passwd"]),
                          "\n".join(DIRECTORY_RECORDS["group"])], check=True)
        self.sandbox.run(["mount", "--bind", cache, "/etc/ld.so.cache"], check=True)
        try:
            with self._databases({"/etc/nsswitch.conf": switch}), \
                    self.listed_groups(f"{OPS_GROUP}:x:{OPS_GROUP_ID}:root"):
                found = self.sandbox.run(["getent", "passwd", str(DIRECTORY_ACCOUNT_ID)])
                listed = self.sandbox.run(["getent", "passwd"]).stdout.decode().splitlines()
                if found.returncode != 0 or any(line.split(":")[0] == DIRECTORY_ACCOUNT
                                                for line in listed):
                    raise RuntimeError("the directory's accounts are not found as they should: "
                                       f"{found.stdout.decode()!r} {found.stderr.decode()!r}")
                yield
        finally:
            self.sandbox.run(["umount", "/etc/ld.so.cache"], check=True)
            self.sandbox.run(["rm", "-rf", "/run/nss-unlisted"], check=True)

    @contextlib.contextmanager
    def roots_home(self, home):
        """While the block runs, root's home by the account database inside is `home` in place
        of ROOTS_HOME."""
        accounts = [":".join(fields[:5] + [home] + fields[6:]) if fields[0] == "root" else line
                    for line in self._database("/etc/passwd") for fields in [line.split(":")]]
        with self._databases({"/etc/passwd": accounts}):
            yield

    def directory_listings(self):
        """How many listings of the accounts (getpwent) root's processes inside made through the
        directory of directory_accounts() since it began."""
        with open(self.inside("/run/nss-unlisted/listings"), encoding="ascii") as f:
            return len(f.read().splitlines())

    @contextlib.contextmanager
    def no_login_defs(self):
        """While the block runs, /etc/login.defs inside sets nothing (an empty file over it), as
        on a machine that has none."""
        self.sandbox.run(["mount", "--bind", "/dev/null", "/etc/login.defs"], check=True)
        try:
            yield
        finally:
            self.sandbox.run(["umount", "/etc/login.defs"], check=True)

    def inside(self, path):
        """The absolute `path` inside the sandbox (its own mounts: /dev/shm, /run) as the test
        reaches it from outside."""
        return f"/proc/{self.sandbox.pid}/root{path}"

    def _database(self, path):
        """The lines of the account database at `path` as the sandbox sees it now."""
        return self.sandbox.run(["cat", path], check=True).stdout.decode().splitlines()

    @contextlib.contextmanager
    def _databases(self, lines):
        """While the block runs, each account database named in `lines` holds the lines given
        for it, mounted over what it held inside the sandbox's own mounts only; a later
        mount over the same one covers this one until it ends."""
        mounted = []
        try:
            for target, content in lines.items():
                self._bind_database(target, content)
                mounted.append(target)
            yield
        finally:
            for target in reversed(mounted):
                self.sandbox.run(["umount", target], check=True)

    def _bind_database(self, target, content):
        """Mounts a file holding the lines `content` over `target` inside."""
        self._database_files += 1
        source = os.path.join(self.workdir, f"accounts-{self._database_files}")
        with open(source, "w", encoding="utf-8") as f:
            f.write("\n".join(content) + "\n")
        os.chmod(source, 0o644)
        self.sandbox.run(["mount", "--bind", source, target], check=True)

    @contextlib.contextmanager
    def system_tmp(self, options):
        """While the block runs, /tmp inside the sandbox is a tmpfs mounted with `options`
        (mount's text, e.g. "mode=0777" or "mode=1777,uid=4242") that holds, at their places,
        the folders below /tmp the runs need (the harness's folder, the packages, the build);
        the harness's folder is reached at BESIDE_TMP too (beside_tmp)."""
        kept = {p.split(os.sep)[2] for p in (self.workdir, _packages._folder, self.build_dir)
                if p and p.startswith("/tmp/")}
        script = ('set -e; keep=$1; options=$2; work=$3; beside=$4; shift 4; '
                  'mkdir -p "$keep" "$beside"; mount --bind "$work" "$beside"; '
                  'mount --rbind /tmp "$keep"; mount -t tmpfs -o "$options" tmpfs /tmp; '
                  'for name; do mkdir "/tmp/$name"; mount --rbind "$keep/$name" "/tmp/$name"; '
                  'done')
        keep = BESIDE_TMP + "-kept-tmp"
        self.sandbox.run(["sh", "-c", script, "sh", keep, options, self.workdir, BESIDE_TMP,
                          *sorted(kept)], check=True)
        try:
            yield
        finally:
            # Lazily: a program the runs started may still be running from there.
            self.sandbox.run(["sh", "-c", 'umount -R -l /tmp; umount -R -l "$1"; '
                              'umount -l "$2"', "sh", keep, BESIDE_TMP], check=True)

    def beside_tmp(self, path):
        """`path`, below the harness's folder, as reached at BESIDE_TMP inside."""
        return BESIDE_TMP + path[len(self.workdir):]

    # Running the installer --------------------------------------------------------------

    def new_home(self, unprivileged=False):
        """A fresh home folder for one run (owned by the unprivileged user when asked: True
        for nobody, or a user id)."""
        self._homes += 1
        home = os.path.join(self.workdir, self._folder_name("home", self._homes))
        os.makedirs(home)
        if unprivileged:
            user = self._user(unprivileged)
            os.chown(home, user, OWN_GROUPS.get(user, user))
        return home

    def drop_runs(self):
        """Removes the home and temporary folders of the runs so far (kept with
        OVRA_E2E_KEEP=1), for test programs whose cases each start afresh: a sanitized
        build's maintenance copies take about a gigabyte a home, and a long series of cases
        would fill the disk. No run may still be going."""
        if os.environ.get("OVRA_E2E_KEEP"):
            return
        for kind, count in (("home", self._homes), ("tmp", self._runs)):
            for number in range(1, count + 1):
                shutil.rmtree(os.path.join(self.workdir, self._folder_name(kind, number)),
                              ignore_errors=True)

    def run_installer(self, *args, home=None, env=None, unprivileged=False, timeout=180,
                      umask=None, login=None):
        """Runs the installer inside the sandbox with `args` as given, in its own session, as
        root, or as an unprivileged user when asked (True: nobody, or a user id), with a clean
        environment (HOME, PATH, LANG, a TMPDIR of its own, the sanitizer settings of the test
        run, then `env`, where None unsets), the file mode mask `umask` (an octal text; the
        sandbox's own when None) and the login user id `login` (none when None); returns an
        InstallerRun."""
        return self.run_program(self.program, *args, home=home, env=env,
                                unprivileged=unprivileged, timeout=timeout, umask=umask,
                                login=login)

    def run_program(self, program, *args, home=None, env=None, unprivileged=False,
                    timeout=180, umask=None, login=None):
        """As run_installer, for any program (e.g. the self-update's installer package)."""
        command, home = self._program_command(program, args, home, env, unprivileged, umask,
                                              login)
        completed = self.sandbox.run(command, timeout=timeout)
        return InstallerRun(completed, home)

    def start_installer(self, *args, home=None, env=None, unprivileged=False, umask=None):
        """As run_installer, but returns at once with a StartedRun, for runs that wait for
        their user (the window modes); its finish() gives the InstallerRun."""
        command, home = self._program_command(self.program, args, home, env, unprivileged,
                                              umask)
        earlier = len(logged_lines(home))
        process = self.sandbox.popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        started = StartedRun(process, home, earlier)
        started.temporary = self._temporary
        return started

    def _program_command(self, program, args, home, env, unprivileged, umask=None,
                         login=None):
        home = home or self.new_home(unprivileged)
        # The machine's /tmp is not private to the sandbox: each run gets its own.
        self._runs += 1
        temporary = os.path.join(self.workdir, self._folder_name("tmp", self._runs))
        os.makedirs(temporary)
        os.chmod(temporary, 0o1777)
        self._temporary = temporary
        variables = {"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                     "LANG": "C.UTF-8", "TMPDIR": temporary,
                     "OVRA_IPC_NAMESPACE": self.ipc_namespace, **sanitizer_variables()}
        variables.update(env or {})
        command = ["env", "-i"] + [f"{k}={v}" for k, v in variables.items() if v is not None]
        if unprivileged:
            command = self._unprivileged(self._user(unprivileged)) + command
        if login is not None:
            # Root sets it, once for the process and what it starts, before taking the user.
            command = ["sh", "-c", 'echo "$0" > /proc/self/loginuid && exec "$@"',
                       str(login)] + command
        if umask is not None:
            # The shell sets the mask and becomes the program.
            command += ["sh", "-c", f'umask {umask} && exec "$0" "$@"']
        return command + [program, *args], home

    def _folder_name(self, kind, number):
        return f"{kind}-{number} {ODD_NAME}" if self.odd_names else f"{kind}-{number}"

    def close(self):
        self.stop_server()
        if self.sandbox is not None:
            self.sandbox.close()
            self.sandbox = None
        # The lock folder of the runs' named mutexes, under the machine's /tmp.
        shutil.rmtree(f"/tmp/.ovra_mtx_{self.ipc_namespace}", ignore_errors=True)
        if self.workdir is not None:
            if os.environ.get("OVRA_E2E_KEEP"):
                print(f"kept the harness folder {self.workdir}", file=sys.stderr)
            else:
                shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None


def tree(folder):
    """Every file under `folder` (seen from outside the sandbox) with its content, but the
    update lock at its top."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if root == folder and name == UPDATE_LOCK:
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def start_with_x(build_dir):
    """An X server of the test's own and a started Harness, for a whole test class of the
    window modes; raises unittest.SkipTest when Xvfb cannot be started."""
    try:
        x = XvfbSession()
    except (OSError, RuntimeError) as e:
        raise unittest.SkipTest("Xvfb cannot be started: %s" % e)
    h = Harness(build_dir)
    try:
        h.start()
    except BaseException:
        x.close()
        raise
    return x, h
