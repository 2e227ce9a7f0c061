"""Packages for the update server, made at test time: the demo application as an rpm and as a
tar.gz, and the installer of this build as a single-file program for the self-update.

The demo application is a shell script. Started with "--target" it ends with its kind (0 the
client, 1 the operator) as its exit code, which is how the installer asks an installed
application for its kind. Every start, "--target" included, appends a record of its version,
arguments and environment to the file named by DEMO_APP_RECORD, or to "<itself>.starts" when
that variable is not set; `read_starts` reads the records back.

Its rpm can be held inside its transaction: when rpm runs with DEMO_RPM_HOLD naming a folder,
the package's %pretrans, %pre and %post scripts (Lua, which needs no shell in an empty
database) each create "<script>.reached" there and then wait until "<script>.go" appears, so
that a test can kill the installer or rpm at that point, or let rpm go on. %pretrans runs as
rpm's transaction begins, before anything is written: the start of rpm. When rpm runs with
DEMO_RPM_FAIL_PREUN set, the package's %preun script (Lua as well) fails, as an installed
version's broken uninstall script would when an upgrade replaces it; with DEMO_RPM_FAIL_PRE
set, its %pre script fails, as a package's check of the machine refuses it. A demo
application made with `requires` needs that capability, which no system provides. When rpm runs with
DEMO_RPM_LOCALE naming a file, the package's %post writes there what a script sees of its
locale and environment (see `read_script_locale`).
"""
import io
import os
import re
import shutil
import subprocess
import tarfile
import time
import zipfile

# The application's name for rpm and for the installer's look-ups of the installed package.
APP_IDENTIFIER = "kvetadmin"
# Executable and product name of each kind.
APP_NAMES = {0: "KvetAdmin", 1: "KvetAdminOperator"}
INSTALLER_NAME = "KvetAdminInstaller_linux"
RECORD_VARIABLE = "DEMO_APP_RECORD"
HOLD_VARIABLE = "DEMO_RPM_HOLD"
FAIL_PREUN_VARIABLE = "DEMO_RPM_FAIL_PREUN"
FAIL_PRE_VARIABLE = "DEMO_RPM_FAIL_PRE"
# What the failing %pre says.
FAIL_PRE_TEXT = "pre refuses this machine"
LOCALE_VARIABLE = "DEMO_RPM_LOCALE"
# A variable whose value %post records as it gets it, byte for byte.
RAW_VARIABLE = "DEMO_RPM_RAW"
# The rpm scripts that hold, in the order rpm runs them.
HELD_SCRIPTS = ("pretrans", "pre", "post")

# Fields end with a NUL byte, so any argument or value can be recorded.
_APP_SCRIPT = """#!/bin/sh
record=${DEMO_APP_RECORD:-$0.starts}
{
  printf 'start\\0version=%s\\0kind=%s\\0exe=%s\\0' '@VERSION@' '@KIND@' "$0"
  for a in "$@"; do printf 'arg=%s\\0' "$a"; done
  env -0 | sed -z 's/^/env=/'
} 2>/dev/null >> "$record"
[ "$1" = "--target" ] && exit @KIND@
exit 0
"""


# One rpm script that waits while HOLD_VARIABLE asks it to (rpm's Lua sleeps whole seconds).
_HOLD_SCRIPT = """%@NAME@ -p <lua>
@FAIL@local hold = os.getenv("@VARIABLE@")
if hold then
  io.open(hold .. "/@NAME@.reached", "w"):close()
  while not posix.access(hold .. "/@NAME@.go") do posix.sleep(1) end
end
"""


_FAILING_PREUN_SCRIPT = f"""%preun -p <lua>
if os.getenv("{FAIL_PREUN_VARIABLE}") then error("preun of the installed version fails") end
"""


# Appended to %post: what a shell started by a script sees of the locale (character map, and
# the characters of a two-letter Cyrillic word), and the locale variables and RAW_VARIABLE as
# rpm hands them on, each a line "name=value" ("unset" when unset).
_LOCALE_RECORD = f"""local seen = os.getenv("{LOCALE_VARIABLE}")
if seen then
  local out = io.open(seen, "wb")
  local shell = io.popen("locale charmap; printf 'ёж' | wc -m")
  out:write(shell:read("a"))
  shell:close()
  for _, name in ipairs({{"LC_ALL", "LC_MESSAGES", "LANGUAGE", "{RAW_VARIABLE}"}}) do
    out:write(name .. "=" .. (os.getenv(name) or "unset") .. "\\n")
  end
  out:close()
end
"""


def _hold_scripts():
    fail_pre = f'if os.getenv("{FAIL_PRE_VARIABLE}") then error("{FAIL_PRE_TEXT}") end\n'
    return "".join(_HOLD_SCRIPT.replace("@VARIABLE@", HOLD_VARIABLE).replace("@NAME@", name)
                   .replace("@FAIL@", fail_pre if name == "pre" else "")
                   + (_LOCALE_RECORD if name == "post" else "")
                   for name in HELD_SCRIPTS)


def read_script_locale(path):
    """What %post recorded under LOCALE_VARIABLE: the character map and the count of
    characters as lines "charmap" and "chars", then the variables' values (bytes of
    RAW_VARIABLE, text of the others); None when nothing was recorded."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    seen = {"charmap": lines[0].decode(), "chars": lines[1].decode().strip()}
    for line in lines[2:]:
        name, _, value = line.partition(b"=")
        if name:
            seen[name.decode()] = value if name.decode() == RAW_VARIABLE else value.decode()
    return seen


def read_starts(path):
    """The recorded starts, oldest first: dicts with "version", "kind", "exe", "args" (a
    list) and "env" (a dict). No file means no start."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        fields = f.read().decode("utf-8", "replace").split("\0")
    starts = []
    for field in fields:
        if field == "start":
            starts.append({"args": [], "env": {}})
        elif starts and "=" in field:
            key, value = field.split("=", 1)
            if key == "arg":
                starts[-1]["args"].append(value)
            elif key == "env":
                name, _, text = value.partition("=")
                starts[-1]["env"][name] = text
            else:
                starts[-1][key] = value
    return starts


def wait_for_starts(path, count=1, timeout=60):
    """The whole recorded starts (a record ends with the program's environment) once there
    are `count` of them, or those there are after `timeout` seconds. Programs the installer
    starts run detached, so their records may come after it has ended."""
    deadline = time.monotonic() + timeout
    while True:
        starts = [start for start in read_starts(path) if start["env"]]
        if len(starts) >= count or time.monotonic() > deadline:
            return starts
        # The record is a file: there is nothing to wait on but the next look.
        time.sleep(0.05)


def application_starts(record):
    """The recorded starts of the application, without the installer's kind queries."""
    return [s for s in read_starts(record) if "--target" not in s["args"]]


def wait_for_application_start(record, timeout=120):
    """The application's recorded starts once there is one; what there is after `timeout`
    seconds otherwise. The application runs detached: its record may come after the
    installer ended."""
    deadline = time.monotonic() + timeout
    while True:
        starts = [s for s in application_starts(record) if s["env"]]
        if starts or time.monotonic() > deadline:
            return starts
        # The record is a file: there is nothing to wait on but the next look.
        time.sleep(0.1)


class DemoApp:
    """The demo application of one kind and version, with its packages built into `folder`."""

    def __init__(self, folder, version="22.7248.46.0", kind=0, requires=None):
        self.version = version
        self.kind = kind
        self.requires = requires
        self.executable_name = APP_NAMES[kind]
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.script = os.path.join(folder, self.executable_name)
        with open(self.script, "w", encoding="utf-8") as f:
            f.write(_APP_SCRIPT.replace("@VERSION@", version).replace("@KIND@", str(kind)))
        os.chmod(self.script, 0o755)
        self.rpm = self._build_rpm()
        self.archive = self._build_archive()

    @property
    def rpm_name(self):
        return os.path.basename(self.rpm)

    @property
    def archive_name(self):
        return os.path.basename(self.archive)

    def _build_rpm(self):
        """A noarch rpm relocatable from /opt/kvetadmin, holding only the executable; no
        dependencies, so that it installs into an empty private database."""
        top = os.path.join(self.folder, "rpmbuild")
        spec = os.path.join(self.folder, APP_IDENTIFIER + ".spec")
        with open(spec, "w", encoding="utf-8") as f:
            f.write(f"""Name: {APP_IDENTIFIER}
Version: {self.version}
Release: 1
Summary: demo application
License: none
BuildArch: noarch
Prefix: /opt/{APP_IDENTIFIER}
AutoReqProv: no
{"Requires: " + self.requires if self.requires else ""}
%define debug_package %{{nil}}
%define __os_install_post %{{nil}}
%define _build_id_links none
%description
A stand-in for the application in end-to-end tests.
%install
mkdir -p %{{buildroot}}/opt/{APP_IDENTIFIER}
install -m 0755 {self.script} %{{buildroot}}/opt/{APP_IDENTIFIER}/{self.executable_name}
{_hold_scripts()}{_FAILING_PREUN_SCRIPT}%files
/opt/{APP_IDENTIFIER}/{self.executable_name}
""")
        subprocess.run(["rpmbuild", "-bb", "--quiet", "--define", "_topdir " + top,
                        "--define", "_tmppath " + os.path.join(top, "tmp"),
                        "--define", "_rpmdir " + self.folder, spec],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL,
                       env=dict(os.environ, HOME=self.folder))
        # Named after the executable, so that the packages of both kinds can lie side by
        # side on the package host although rpm knows both as the same application.
        path = os.path.join(self.folder, f"{self.executable_name}-{self.version}.noarch.rpm")
        os.replace(os.path.join(self.folder, "noarch",
                                f"{APP_IDENTIFIER}-{self.version}-1.noarch.rpm"), path)
        return path

    def _build_archive(self):
        path = os.path.join(self.folder, f"{self.executable_name}-{self.version}.tar.gz")
        with tarfile.open(path, "w:gz") as tar:
            tar.add(self.script, arcname=self.executable_name)
        return path


def write_app_archive(app, path, program_mode, folder_mode, folder="bin"):
    """The program of `app` as `folder`/<its executable name> in a new archive at `path`
    (a zip when the name ends with ".zip", else a tar.gz), with the modes given for the
    program and for its folder, as packaging tools under other umasks write them."""
    with open(app.script, "rb") as f:
        program = f.read()
    name = f"{folder}/{app.executable_name}"
    if path.endswith(".zip"):
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            for entry, mode, data in ((folder + "/", 0o040000 | folder_mode, b""),
                                      (name, 0o100000 | program_mode, program)):
                info = zipfile.ZipInfo(entry)
                info.create_system = 3  # Unix: the high half of the attributes is the mode
                info.external_attr = (mode << 16) | (0x10 if entry.endswith("/") else 0)
                archive.writestr(info, data)
        return
    with tarfile.open(path, "w:gz") as archive:
        info = tarfile.TarInfo(folder)
        info.type, info.mode = tarfile.DIRTYPE, folder_mode
        archive.addfile(info)
        info = tarfile.TarInfo(name)
        info.mode, info.size = program_mode, len(program)
        archive.addfile(info, io.BytesIO(program))


# A single file that unpacks the installer and its libraries into a temporary folder, runs
# it with the given arguments and removes the folder; the payload (a tar.gz) follows the
# script at a byte offset written into it. Like an AppImage runtime, it names itself in
# APPIMAGE for the program it runs.
_INSTALLER_SCRIPT = """#!/bin/sh
offset=@OFFSET@
dir=$(mktemp -d "${TMPDIR:-/tmp}/installer-XXXXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
tail -c +$((offset + 1)) "$0" | tar -xzf - -C "$dir" || exit 1
APPIMAGE=$(readlink -f "$0") "$dir/bin/@NAME@" "$@"
exit $?
"""


def installer_libraries(build_dir):
    """The names of the libraries of `build_dir` that its installer records (their SONAMEs),
    sorted."""
    program = os.path.join(build_dir, "bin", INSTALLER_NAME)
    dynamic = subprocess.run(["readelf", "-d", program], check=True, capture_output=True,
                             text=True).stdout
    return sorted(re.findall(r"\(NEEDED\)\s+Shared library: \[(libovra-[^\]]+)\]", dynamic))


def build_installer_package(build_dir, folder):
    """The installer of `build_dir` (bin/ and lib/) as one executable file named like the
    installer, without an extension; returns its path. Its libraries are files under the
    names the installer records, as a bundle of a program holds them."""
    os.makedirs(folder, exist_ok=True)
    payload = os.path.join(folder, "payload.tar.gz")
    with tarfile.open(payload, "w:gz") as tar:
        tar.add(os.path.join(build_dir, "bin", INSTALLER_NAME),
                arcname=os.path.join("bin", INSTALLER_NAME))
        for name in installer_libraries(build_dir):
            tar.add(os.path.realpath(os.path.join(build_dir, "lib", name)),
                    arcname=os.path.join("lib", name))
    script = _INSTALLER_SCRIPT.replace("@NAME@", INSTALLER_NAME)
    # The offset field is padded with blanks to a fixed width (a leading zero would make the
    # shell read it as octal), so filling it in keeps the size.
    header = script.replace("@OFFSET@", "%-10d" % 0)
    header = script.replace("@OFFSET@", "%-10d" % len(header.encode()))
    path = os.path.join(folder, INSTALLER_NAME)
    with open(path, "wb") as out, open(payload, "rb") as data:
        out.write(header.encode())
        shutil.copyfileobj(data, out)
    os.remove(payload)
    os.chmod(path, 0o755)
    return path
