#!/usr/bin/env python3
"""The library examples of the README's section "Using the libraries" and of the libraries'
guide (docs/libraries.md), built as they are written against this build's libraries and run:
fetch against a local HTTP server on 127.0.0.1 (the response code and body of a page, a missing
page, and failures that print the numbers the guide's table of outcomes gives them: a server
that is gone, an unsupported scheme, an unknown code, a cut body, a redirect loop, no answer,
and an HTTPS server no authority vouches for); hello_log without OVRA_DATADIR (its log line lands below the
folder it sets at its start); a relative folder, set by hello_log as the guide runs it or given
to fetch in OVRA_DATADIR, is taken from the working folder; own_children, whose own children's
ends reach it as the guide advises while the libraries own SIGCHLD; rpc_sum, which answers
JSON-RPC requests as the guide says.

The README's section and the guide hold, as indented code blocks, each program (a block that
has main) and, after it, the command that builds it (a block that starts with the compiler
and names the program's source file), with OVRA_INCLUDE the include folder (the repository's
folder) and OVRA_LIB the libraries' folder.

fetch and rpc_sum are also built against an installation of this build into a temporary folder,
by the install rules of a configure with the library folder lib/x86_64-linux-gnu: each with its
CMake project (the block that starts with cmake_minimum_required and names the program's
project) and the README's commands that build it (the block that starts with "cmake -S"); fetch
also with its pkg-config command (the other block that calls the compiler, with OVRA_LIB the
installation's library folder) and with its plain command (OVRA_INCLUDE the installation's
include folder). Each fetch built so gets the page from the server. The installation holds each
library as its versioned file, the link of its SONAME (the name the installer and the programs
built there record) and the link for linking. A CMake project that asks for the version the
README's project asks for reads the version macros of that installation; one that asks for
another version is refused; a program that includes only the version header links with the
include folder alone. Installed into a staged /usr through DESTDIR, the pkg-config files give
link lines without the system's library folder, and that installation, moved, is built against
in the guide's way for a moved installation.

InstalledHeadersTest: every header of an installation compiles alone with the given compiler,
from the installation's include folder only, without a warning under -Wall -Wextra -Wpedantic,
and includes nothing but installed headers,
Boost's, the C++ library's and the C library's: no header of the libraries' tests, of their
sources or of their private dependencies. Each but the headers that need no library to link
(STANDALONE) includes base/process/program_exit_step.h, which brings a program the start-up step
that registers the exit's step: every program built in the ways above has that step. Compiled as
C++17, each header's first error says that C++20 is needed; as C++14, the headers the others
include say so too.

Usage: library_example_test.py <repository> <build folder> <c++ compiler> [test class...]
"""
import concurrent.futures
import http.server
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE = None
BUILD = None
COMPILER = None
# Where the examples are: the README's section, and the whole guide.
SECTION = "## Using the libraries"
GUIDE = os.path.join("docs", "libraries.md")
PROGRAMS = ("fetch", "hello_log", "own_children", "rpc_sum")
PAGE = b"hello from the test server\n"
# The header every header includes, and the start-up step it brings each program.
STEP_HEADER = os.path.join("base", "process", "program_exit_step.h")
STEP_FUNCTION = "OvraRegisterExitStepOfProgram"
# The headers that need no library to link, and so bring no start-up step.
VERSION_HEADER = os.path.join("base", "config", "library_version.h")
STANDALONE = {STEP_HEADER, VERSION_HEADER, os.path.join("base", "config", "cxx20_required.h")}
# Where an installation puts the headers, and the library folder of the one the consumers use.
INCLUDE = os.path.join("include", "ovra")
MULTIARCH = os.path.join("lib", "x86_64-linux-gnu")
NEEDS_CXX20 = "The Ovra libraries' headers need C++20"
# What a user's build may turn on: an installed header compiles without a word under them.
WARNINGS = ("-Wall", "-Wextra", "-Wpedantic")
HEADER_JOBS = 4
COMPILE_COMMAND = re.compile(r"(g\+\+|clang\+\+|c\+\+) ")
# What an installed header may include besides the installation's own headers: Boost's
# headers, the compiler's (the C++ library, intrinsics) and the C library's, by the Debian
# packages that hold them.
SYSTEM_PACKAGES = re.compile(r"^(libc6-dev|linux-libc-dev|libboost[\w.-]*-dev|libstdc\+\+-\d+-dev|"
                             r"libgcc-\d+-dev|libclang-common-\d+-dev)(:\w+)?$")
# What the version check prints: the version macros of the installed header.
VERSION_PROGRAM = r"""#include <cstdio>

#include "base/config/library_version.h"

int main() {
    std::printf("%d %d %d %s\n", OVRA_VERSION_MAJOR, OVRA_VERSION_MINOR, OVRA_VERSION_PATCH,
                OVRA_VERSION_TEXT);
}
"""
# What a configure check of the version header compiles and links, given no library.
VERSION_ALONE = """#include "base/config/library_version.h"

int main() { return OVRA_VERSION_MAJOR > 0 ? 0 : 1; }
"""
# A program of the base library alone, which prints the libraries' major and minor version.
CORE_VERSION_PROGRAM = r"""#include <iostream>
#include <string>

#include "base/config/core_version.h"

int main() {
    const std::wstring& version = ovra::version::GetCoreVersion();
    std::cout << std::string(version.begin(), version.end()) << "\n";
}
"""
LIBRARIES = ("roz300", "communication300", "vuz300")
# The libraries' link names and the other link names of their pkg-config files, in any order.
SYSTEM_LINK_LINE = {"-lovra-roz300", "-lovra-communication300", "-lovra-vuz300",
                    "-lboost_filesystem", "-lboost_iostreams", "-pthread"}
VERSION_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(version_check LANGUAGES CXX)
find_package(OvraLibraries {version} REQUIRED)
add_executable(version_check version_check.cpp)
target_link_libraries(version_check PRIVATE Ovra::roz300)
"""


def example_texts():
    """The README's library section, then the guide."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    with open(os.path.join(SOURCE, GUIDE), encoding="utf-8") as f:
        guide = f.read()
    return [text[start:end if end >= 0 else len(text)], guide]


def example_blocks():
    """The indented code blocks of the README's library section and of the guide, each as one
    text, in that order."""
    blocks = []
    for text in example_texts():
        blocks += code_blocks(text)
    return blocks


def code_blocks(section):
    """The indented code blocks of a Markdown text."""
    blocks, current, blank = [], [], 0
    for line in section.split("\n"):
        if line.startswith("    ") and (current or not line.strip() == ""):
            current.extend([""] * blank)
            blank = 0
            current.append(line[4:])
        elif not line.strip() and current:
            blank += 1
        else:
            if current:
                blocks.append("\n".join(current) + "\n")
            current, blank = [], 0
    if current:
        blocks.append("\n".join(current) + "\n")
    return blocks


def install(prefix, component=None):
    """This build installed into `prefix` with cmake --install (one component of it)."""
    command = ["cmake", "--install", BUILD, "--prefix", prefix]
    if component:
        command += ["--component", component]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done


def configure_multiarch(work):
    """A configure of the repository with CMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu whose build
    tree holds this build's libraries (with their links), and the run path that configure links
    the program with. The configure compiles nothing: the same sources and options would make
    the same libraries again."""
    configured = os.path.join(work, "configured")
    done = subprocess.run(["cmake", "-S", SOURCE, "-B", configured, "-G", "Ninja",
                           "-DCMAKE_BUILD_TYPE=Release", "-DOVRA_TESTS=OFF",
                           f"-DCMAKE_CXX_COMPILER={COMPILER}",
                           f"-DCMAKE_INSTALL_LIBDIR={MULTIARCH}"],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done
    os.makedirs(os.path.join(configured, "lib"), exist_ok=True)
    for name in os.listdir(os.path.join(BUILD, "lib")):
        if re.match(r"libovra-\S+\.so(\.[\d.]+)?$", name):
            shutil.copy2(os.path.join(BUILD, "lib", name), os.path.join(configured, "lib"),
                         follow_symlinks=False)
    # The program's link line (ninja writes $ as $$).
    with open(os.path.join(configured, "build.ninja"), encoding="utf-8") as f:
        ninja = f.read()
    link = re.search(r"^build bin/KvetAdminInstaller_linux:.*?\n\n", ninja, re.M | re.S)
    assert link, "no link step of the program"
    return configured, re.search(r'-Wl,-rpath,"([^"]*)"',
                                 link.group(0)).group(1).replace("\\$$", "$")


def install_configured(configured, prefix, destdir=None):
    """The libraries with their package and pkg-config files, and the headers (all but the
    program) installed from `configured` into `prefix`, below `destdir` when given."""
    env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
    if destdir:
        env["DESTDIR"] = destdir
    for component in ("Unspecified", "headers"):
        done = subprocess.run(["cmake", "--install", configured, "--prefix", prefix,
                               "--component", component],
                              env=env, capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done


def library_version():
    """(major, minor, patch) as base/config/library_version.h defines them."""
    with open(os.path.join(SOURCE, VERSION_HEADER), encoding="utf-8") as f:
        text = f.read()
    return tuple(re.search(rf"^#define OVRA_VERSION_{part} (\d+)$", text, re.M).group(1)
                 for part in ("MAJOR", "MINOR", "PATCH"))


def dynamic_section(path):
    """(needed libraries, SONAME or None) of an ELF file."""
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                         check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
    soname = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", out)
    return needed, soname.group(1) if soname else None


def run_commands(commands, folder, env):
    """Runs a README block of shell commands in `folder`; the completed process."""
    # A whole compile of the client's headers: generous on a busy machine.
    return subprocess.run(["bash", "-euo", "pipefail", "-c", commands], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=600)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/page":
            self.send_response(200)
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)
        elif self.path == "/cut":  # a body shorter than announced, then the connection closes
            self.send_response(200)
            self.send_header("Content-Length", str(len(PAGE) + 100))
            self.end_headers()
            self.wfile.write(PAGE)
        elif self.path == "/loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/odd":  # a code no table knows
            self.send_response(420)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/nothing":  # the connection closes without an answer
            pass
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


# The sockets that keep the refusing ports for the run.
_REFUSING = []


def refusing_port():
    """A loopback port that refuses connections for the whole run: bound and never listened
    on, so that no test beside can take it."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    _REFUSING.append(s)
    return s.getsockname()[1]


def alone_source(folder, header):
    """The file in `folder` that includes `header` alone."""
    return os.path.join(folder, re.sub(r"\W", "_", header) + ".cpp")


def compile_alone(include, header, folder):
    """(header, the compiler's complaint or None, the files the header's compile read, the
    first error of its compile as C++17 or None). Any warning is a complaint."""
    source = alone_source(folder, header)
    with open(source, "w", encoding="utf-8") as f:
        f.write(f'#include "{header}"\n')
    first_error = older_first_error(include, source, "c++17")
    depends = source[:-4] + ".d"
    done = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", *WARNINGS, "-I", include,
                           "-MD", "-MF", depends, source],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0 or done.stderr:
        return header, done.stderr or f"exit status {done.returncode}", [], first_error
    with open(depends, encoding="utf-8") as f:
        # "target: file file \<newline> file ..."
        files = f.read().replace("\\\n", " ").split(":", 1)[1].split()
    return header, None, [os.path.realpath(p) for p in files[1:]], first_error


def older_first_error(include, source, standard):
    """The first error of `source`'s compile as the older C++ `standard`, or None. The compile
    stops at that error, so it costs little beside the C++20 one."""
    old = subprocess.run([COMPILER, "-std=" + standard, "-fsyntax-only", "-Wfatal-errors", "-I",
                          include, source], capture_output=True, text=True, timeout=600)
    return next((line for line in old.stderr.splitlines()
                 if re.search(r"(fatal )?error:", line)), None)


class InstalledHeadersTest(unittest.TestCase):
    def test_every_installed_header_compiles_alone_and_includes_only_what_is_installed(self):
        folder = tempfile.mkdtemp(prefix=f"ovra-installed-headers-{os.getpid()}-")
        self.addCleanup(shutil.rmtree, folder, True)
        prefix = os.path.join(folder, "installed")
        install(prefix, "headers")
        # Nothing but the folder of their own beside other projects' headers.
        self.assertEqual(os.listdir(os.path.join(prefix, "include")), ["ovra"])
        include = os.path.join(prefix, INCLUDE)
        headers = sorted(os.path.relpath(os.path.join(d, n), include)
                         for d, _, names in os.walk(include) for n in names)
        self.assertEqual(sorted({h.split(os.sep)[0] for h in headers}),
                         ["base", "communication", "rpc"])
        # Four compiles at once: the test claims two of ctest's jobs, as the other tests that
        # compute do (tests/CMakeLists.txt), and passes on two busy processors all the same.
        jobs = max(1, min(HEADER_JOBS, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda h: compile_alone(include, h, folder), headers))
        failed = {header: complaint for header, complaint, _, _ in results if complaint}
        self.assertEqual(failed, {})
        # As C++17, each says first what it needs; as C++14 too, through the headers the
        # others include (the same guard answers both).
        older = {header: error for header, _, _, error in results
                 if error is None or NEEDS_CXX20 not in error}
        for header in (STEP_HEADER, VERSION_HEADER):
            error = older_first_error(include, alone_source(folder, header), "c++14")
            if error is None or NEEDS_CXX20 not in error:
                older[header + " as C++14"] = error
        self.assertEqual(older, {})
        step = os.path.realpath(os.path.join(include, STEP_HEADER))
        without_step = [header for header, _, files, _ in results
                        if header not in STANDALONE and step not in files]
        self.assertEqual(without_step, [])
        # Everything read from outside the installation, by the package that holds it.
        outside = sorted({path for _, _, files, _ in results for path in files
                          if not path.startswith(os.path.realpath(include) + os.sep)})
        found = subprocess.run(["dpkg", "-S"] + outside, capture_output=True, text=True)
        owners = {}
        for line in found.stdout.splitlines():
            if ": " in line and not line.startswith("diversion by "):
                packages, path = line.split(": ", 1)
                owners[path] = packages.split(", ")
        foreign = {path for path in outside
                   if not any(SYSTEM_PACKAGES.match(p) for p in owners.get(path, []))}
        # Each header that read such a file, with the first of them and its package.
        readers = []
        for header, _, files, _ in results:
            read = sorted(foreign.intersection(files))
            if read:
                readers.append(f"{header}: {read[0]} ({', '.join(owners.get(read[0], []))})")
        self.assertEqual(readers, [])


class LibraryExampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix=f"ovra-library-example-{os.getpid()}-")
        blocks = example_blocks()
        cls.blocks = blocks
        programs = [b for b in blocks if re.search(r"\bint main\(", b)]
        compiles = [b for b in blocks if COMPILE_COMMAND.match(b)]
        commands = [b for b in compiles if "pkg-config" not in b]
        names = [re.search(r"(\w+)\.cpp\b", c).group(1) for c in commands]
        assert len(programs) == len(commands) and sorted(names) == sorted(PROGRAMS), blocks
        # Each command builds the program written before it.
        cls.commands = dict(zip(names, commands))
        cls.sources = dict(zip(names, programs))
        for name, program in cls.sources.items():
            with open(os.path.join(cls.folder, name + ".cpp"), "w", encoding="utf-8") as f:
                f.write(program)
        # From an installation: each CMake project by its name and the commands that build one,
        # and fetch's pkg-config command.
        projects = [b for b in blocks if b.startswith("cmake_minimum_required(")]
        cls.projects = {re.search(r"^project\((\w+)", b, re.M).group(1): b for b in projects}
        assert len(cls.projects) == len(projects), projects
        cls.project_commands = [b for b in blocks if b.startswith("cmake -S ")]
        cls.pkg_config_commands = [b for b in blocks if "pkg-config" in b]
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}"
        cls.installation = None

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    _configured = None

    @classmethod
    def configured(cls):
        """configure_multiarch's tree and run path, made once for the tests that install."""
        if cls._configured is None:
            cls._configured = configure_multiarch(cls.folder)
        return cls._configured

    def build(self, name):
        """The program built from the build tree by its README block, and what that block
        printed."""
        env = {**self.environment(), "OVRA_INCLUDE": SOURCE,
               "OVRA_LIB": os.path.join(BUILD, "lib")}
        done = run_commands(self.commands[name], self.folder, env)
        self.assertEqual(done.returncode, 0, done)
        program = os.path.join(self.folder, name)
        self.assert_has_exit_step(program)
        return program, done

    def assert_has_exit_step(self, program):
        """The program takes the headers' start-up step that registers the exit's step."""
        symbols = subprocess.run(["nm", program], capture_output=True, text=True, check=True)
        self.assertIn(STEP_FUNCTION, symbols.stdout, program)

    @staticmethod
    def environment():
        """This one's, without LD_LIBRARY_PATH (the run path the command wrote finds the
        libraries), OVRA_DATADIR (the programs choose their folder) and what points a compiler,
        CMake or pkg-config elsewhere."""
        return {k: v for k, v in os.environ.items()
                if k not in ("LD_LIBRARY_PATH", "OVRA_DATADIR", "CPATH", "CPLUS_INCLUDE_PATH",
                             "LIBRARY_PATH", "CMAKE_PREFIX_PATH", "PKG_CONFIG_PATH")}

    def fetch(self, program, url, data):
        env = self.environment()
        env["OVRA_DATADIR"] = data
        return subprocess.run([program, url], env=env, capture_output=True, text=True,
                              timeout=120)

    def untrusted_https_server(self):
        """The base URL of an HTTPS server on 127.0.0.1 whose certificate no authority of the
        system vouches for: one it signed itself."""
        key, certificate = (os.path.join(self.folder, name) for name in ("key.pem", "cert.pem"))
        done = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", key, "-out", certificate, "-days", "2", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"https://127.0.0.1:{server.server_address[1]}"

    def test_the_fetch_program_builds_as_written_and_reports_each_outcome(self):
        program, _ = self.build("fetch")
        data = os.path.join(self.folder, "data")
        os.mkdir(data)
        # The guide's table of the transport outcomes: number -> HttpStatus name.
        outcomes = dict(re.findall(r"^\| (\d+) \| `(\w+)` \|", example_texts()[1], re.M))
        # (name, URL, exit code, expected standard output, the outcome fetch prints or None)
        cases = [
            ("page", self.base + "/page", 0, "200\n" + PAGE.decode(), None),
            ("missing page", self.base + "/missing", 1, "404\n", None),
            ("nothing listening", f"http://127.0.0.1:{refusing_port()}/page", 1, "",
             ("3", "ConnectFailed")),
            ("an unsupported scheme", "nosuchscheme://127.0.0.1/page", 1, "",
             ("2", "BadUrl")),
            ("an unknown response code", self.base + "/odd", 1, "", ("6", "UnknownCode")),
            ("a body cut short", self.base + "/cut", 1, "", ("34", "PartialFile")),
            ("a redirect loop", self.base + "/loop", 1, "", ("35", "TooManyRedirects")),
            ("no answer", self.base + "/nothing", 1, "", ("37", "TransportError")),
            ("an untrusted certificate", self.untrusted_https_server() + "/page", 1, "",
             ("37", "TransportError")),
        ]
        for name, url, code, out, outcome in cases:
            with self.subTest(name):
                run = self.fetch(program, url, data)
                self.assertEqual(run.returncode, code, run)
                if code == 0:
                    self.assertEqual(run.stdout, out, run)
                else:
                    self.assertTrue(run.stdout.startswith(out), run)
                if outcome is not None:
                    number, status = outcome
                    self.assertEqual(run.stderr, f"no response ({number})\n", run)
                    self.assertEqual(outcomes.get(number), status, outcomes)

    def installed(self):
        """(prefix, environment of the README's commands) of this build installed once for the
        class with the library folder lib/x86_64-linux-gnu; checks what that installation
        holds."""
        if self.installation is not None:
            return self.installation
        prefix = os.path.join(self.folder, "installed")
        configured, program_run_path = self.configured()
        install_configured(configured, prefix)
        # The program installed beside the libraries finds them too.
        self.assertIn("$ORIGIN/../" + MULTIARCH, program_run_path.split(":"))
        libraries = os.path.join(prefix, MULTIARCH)
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "lib"))), ["x86_64-linux-gnu"])
        self.assertEqual(os.listdir(os.path.join(prefix, "include")), ["ovra"])
        type(self).sonames = self.check_library_files(libraries)
        # The installation stands on its own: none of its files names the build tree or
        # the repository.
        for directory, _, names in os.walk(libraries):
            for name in names:
                if name.endswith((".cmake", ".pc")):
                    with open(os.path.join(directory, name), encoding="utf-8") as f:
                        text = f.read()
                    for place in (BUILD, SOURCE):
                        self.assertNotIn(place, text, name)
        env = {**self.environment(), "OVRA_PREFIX": prefix, "OVRA_LIB": libraries,
               "OVRA_INCLUDE": os.path.join(prefix, INCLUDE)}
        type(self).installation = (prefix, env)
        return self.installation

    def build_installed(self, name, way, files, commands, made):
        """The program `name` built in a folder of its own from the installation by the given
        commands, with its source and `files` beside it; it runs with the installation's
        libraries, not the build tree's."""
        prefix, env = self.installed()
        folder = os.path.join(self.folder, f"{name}-{way}")
        os.mkdir(folder)
        for file, text in {name + ".cpp": self.sources[name], **files}.items():
            with open(os.path.join(folder, file), "w", encoding="utf-8") as f:
                f.write(text)
        done = run_commands(commands, folder, env)
        self.assertEqual(done.returncode, 0, done)
        program = os.path.join(folder, made)
        dynamic = subprocess.run(["readelf", "-d", program], capture_output=True,
                                 text=True, check=True).stdout
        self.assertIn(env["OVRA_LIB"], dynamic)
        self.assertNotIn(BUILD, dynamic)
        # Bound to the libraries' interface: their SONAMEs.
        needed, _ = dynamic_section(program)
        ours = {n for n in needed if n.startswith("libovra-")}
        self.assertIn(self.sonames["roz300"], ours, needed)
        self.assertLessEqual(ours, set(self.sonames.values()), needed)
        self.assert_has_exit_step(program)
        return program

    def test_the_fetch_program_builds_against_an_installation_with_cmake_and_pkg_config(self):
        self.assertEqual(sorted(self.projects), ["fetch", "rpc_sum"])
        self.assertEqual(len(self.project_commands), 1, self.project_commands)
        self.assertEqual(len(self.pkg_config_commands), 1, self.pkg_config_commands)
        # (way, its files beside fetch.cpp, its commands, the program it makes)
        ways = [("cmake", {"CMakeLists.txt": self.projects["fetch"]}, self.project_commands[0],
                 "build/fetch"),
                ("pkg-config", {}, self.pkg_config_commands[0], "fetch"),
                ("plain", {}, self.commands["fetch"], "fetch")]
        data = os.path.join(self.folder, "installed-data")
        os.mkdir(data)
        for way, files, commands, made in ways:
            with self.subTest(way):
                program = self.build_installed("fetch", way, files, commands, made)
                run = self.fetch(program, self.base + "/page", data)
                self.assertEqual((run.returncode, run.stdout), (0, "200\n" + PAGE.decode()),
                                 run)
        self.check_version(*self.installed())

    def check_library_files(self, folder):
        """Each library in `folder` as its versioned file, the link of its SONAME to it and the
        link for linking to that link, and nothing else of theirs; the installer records the
        SONAMEs. The SONAME of each library by its short name."""
        major, minor, patch = library_version()
        sonames, names = {}, []
        for library in LIBRARIES:
            link = f"libovra-{library}.so"
            soname = f"{link}.{major}.{minor}"
            file = f"{soname}.{patch}"
            names += [link, soname, file]
            sonames[library] = soname
            with self.subTest(library=library):
                self.assertEqual(os.readlink(os.path.join(folder, link)), soname)
                self.assertEqual(os.readlink(os.path.join(folder, soname)), file)
                path = os.path.join(folder, file)
                self.assertTrue(os.path.isfile(path) and not os.path.islink(path), path)
                self.assertEqual(dynamic_section(path)[1], soname)
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith("libovra-")),
                         sorted(names))
        needed, _ = dynamic_section(os.path.join(BUILD, "bin", "KvetAdminInstaller_linux"))
        self.assertEqual(sorted(n for n in needed if n.startswith("libovra-")),
                         sorted(sonames.values()))
        return sonames

    def test_a_system_installation_gives_link_lines_without_system_folders(self):
        """Installed into /usr, staged through DESTDIR as a package is built, the pkg-config
        files name the prefix as installed: pkg-config drops its system folders, whose -L
        would otherwise come ahead of a program's own. The staged tree is then an installation
        moved elsewhere, which a program is built against in the guide's way."""
        stage = os.path.join(self.folder, "stage")
        configured, _ = self.configured()
        install_configured(configured, "/usr", stage)
        moved = os.path.join(stage, "usr")
        libraries = os.path.join(moved, MULTIARCH)
        env = {**self.environment(), "PKG_CONFIG_PATH": os.path.join(libraries, "pkgconfig")}
        for library in LIBRARIES:
            with self.subTest(library=library):
                done = run_commands(f"pkg-config --libs ovra-{library}; "
                                    f"pkg-config --cflags ovra-{library}", self.folder, env)
                self.assertEqual(done.returncode, 0, done)
                libs, cflags = done.stdout.splitlines()
                self.assertIn(f"-lovra-{library}", libs.split())
                self.assertLessEqual(set(libs.split()), SYSTEM_LINK_LINE, libs)
                self.assertEqual(cflags.split(), ["-I/usr/" + INCLUDE, "-pthread"])
        way = re.search(r'`(pkg-config --define-variable=prefix="\$OVRA_PREFIX" [^`]*)`',
                        "\n".join(example_texts()))
        self.assertIsNotNone(way, "no pkg-config command for a moved installation")
        folder = os.path.join(self.folder, "moved")
        os.mkdir(folder)
        with open(os.path.join(folder, "core_version.cpp"), "w", encoding="utf-8") as f:
            f.write(CORE_VERSION_PROGRAM)
        moved_env = {**env, "OVRA_PREFIX": moved, "OVRA_LIB": libraries}
        # The command as one line, wherever the README's text wraps it.
        command = " ".join(way.group(1).split())
        done = run_commands(f'"{COMPILER}" -std=c++20 core_version.cpp -o core_version '
                            f'-Wl,-rpath,"$OVRA_LIB" $({command}) && ./core_version',
                            folder, moved_env)
        major, minor, _ = library_version()
        self.assertEqual((done.returncode, done.stdout), (0, f"{major}.{minor}\n"), done)

    def check_version(self, prefix, env):
        """The version the README's CMake project asks for finds the installation, whose
        header gives it as macros, and pkg-config agrees; other versions are refused."""
        asked = re.search(r"find_package\(OvraLibraries (\S+) REQUIRED\)", self.projects["fetch"])
        self.assertIsNotNone(asked, self.projects["fetch"])
        asked = asked.group(1)
        # (version asked for, found)
        cases = [(asked, True), (asked + ".0", True), ("22.7248.45.0", False), ("1.0", False),
                 ("22.7300", False), ("23.7200", False)]
        for version, found in cases:
            with self.subTest(version=version):
                folder = tempfile.mkdtemp(prefix="version-", dir=self.folder)
                with open(os.path.join(folder, "CMakeLists.txt"), "w", encoding="utf-8") as f:
                    f.write(VERSION_PROJECT.format(version=version))
                with open(os.path.join(folder, "version_check.cpp"), "w", encoding="utf-8") as f:
                    f.write(VERSION_PROGRAM)
                done = run_commands(f'cmake -S . -B build -DCMAKE_PREFIX_PATH="{prefix}" >&2 && '
                                    "cmake --build build >&2 && build/version_check", folder, env)
                if not found:
                    self.assertNotEqual(done.returncode, 0, done)
                    self.assertIn("OvraLibraries", done.stderr, done)
                    self.assertIn(version, done.stderr, done)
                    continue
                self.assertEqual(done.returncode, 0, done)
                major, minor, patch, text = done.stdout.split()
                self.assertEqual(text, f"{major}.{minor}.{patch}", done.stdout)
                self.assertTrue(text.startswith(asked), (text, asked))
                modversion = run_commands(
                    'PKG_CONFIG_PATH="$OVRA_LIB/pkgconfig" pkg-config --modversion '
                    "ovra-roz300 ovra-communication300 ovra-vuz300", folder, env)
                self.assertEqual(modversion.stdout.split(), [text] * 3, modversion)
        # A configure check of the version header: the include folder and no library.
        folder = tempfile.mkdtemp(prefix="version-alone-", dir=self.folder)
        with open(os.path.join(folder, "version_alone.cpp"), "w", encoding="utf-8") as f:
            f.write(VERSION_ALONE)
        done = run_commands(f'"{COMPILER}" -std=c++20 -I"$OVRA_INCLUDE" version_alone.cpp '
                            "-o version_alone && ./version_alone", folder, env)
        self.assertEqual(done.returncode, 0, done)

    def rpc_answers(self):
        """The guide's run line of rpc_sum, and what the guide says it and a request for the
        method "mul" with the id "x" print, with their exit codes."""
        run_line = next(b for b in self.blocks if b.startswith("echo '{") and "rpc_sum" in b)
        said = re.findall(r'prints\s+`(\{"jsonrpc".*?\})`\s+and\s+ends\s+with\s+(\d)',
                          example_texts()[1])
        self.assertEqual(len(said), 2, said)
        request = json.loads(re.search(r"echo '(.*)'", run_line).group(1))
        other = json.dumps({**request, "method": "mul", "id": "x"})
        return run_line, [(said[0][0], int(said[0][1])), (said[1][0], int(said[1][1]))], other

    def ask_rpc(self, program, request, data):
        env = {**self.environment(), "OVRA_DATADIR": data}
        return subprocess.run([program], input=request, env=env, capture_output=True, text=True,
                              timeout=120)

    def test_the_rpc_program_answers_as_the_guide_says(self):
        program, _ = self.build("rpc_sum")
        data = os.path.join(self.folder, "rpc-data")
        os.mkdir(data)
        run_line, said, other = self.rpc_answers()
        # The guide's own run, in the folder the program was built in.
        run = run_commands(run_line, self.folder, {**self.environment(), "OVRA_DATADIR": data})
        self.assertEqual((run.returncode, run.stdout), (said[0][1], said[0][0] + "\n"), run)
        # (case, request, exit code, the answer; an error's message is checked only when the
        # answer gives one). The error codes are the guide's.
        cases = [
            ("another method", other, said[1][1], json.loads(said[1][0])),
            ("text that is no JSON", '{"jsonrpc": "2.0", "method":', 1,
             {"jsonrpc": "2.0", "error": {"code": -32700}, "id": None}),
            ("a missing param", '{"jsonrpc": "2.0", "method": "sum", "params": {"a": 2}, "id": 7}',
             1, {"jsonrpc": "2.0", "error": {"code": -32602}, "id": 7}),
            ("a param of another type",
             '{"jsonrpc": "2.0", "method": "sum", "params": {"a": "x", "b": 1}, "id": 8}', 1,
             {"jsonrpc": "2.0", "error": {"code": -32602}, "id": 8}),
            ("a sum and a text id",
             '{"jsonrpc": "2.0", "method": "sum", "params": {"a": -5, "b": 3}, "id": "s"}', 0,
             {"jsonrpc": "2.0", "result": -2, "id": "s"}),
        ]
        guide = example_texts()[1]
        for name, request, code, members in cases:
            with self.subTest(name):
                run = self.ask_rpc(program, request, data)
                self.assertEqual(run.returncode, code, run)
                answer = json.loads(run.stdout)
                if "error" in members:
                    self.assertIn(str(members["error"]["code"]), guide)
                    if "message" not in members["error"]:
                        message = answer.get("error", {}).pop("message", None)
                        self.assertTrue(isinstance(message, str) and message, run)
                self.assertEqual(answer, members, run)

    def test_the_rpc_program_builds_against_an_installation_with_its_cmake_project(self):
        self.assertEqual(len(self.project_commands), 1, self.project_commands)
        self.assertIn("Ovra::vuz300", self.projects["rpc_sum"])
        program = self.build_installed("rpc_sum", "cmake",
                                       {"CMakeLists.txt": self.projects["rpc_sum"]},
                                       self.project_commands[0], "build/rpc_sum")
        run_line, said, _ = self.rpc_answers()
        request = re.search(r"echo '(.*)'", run_line).group(1)
        data = os.path.join(self.folder, "installed-rpc-data")
        os.mkdir(data)
        run = self.ask_rpc(program, request, data)
        self.assertEqual((run.returncode, run.stdout), (said[0][1], said[0][0] + "\n"), run)

    def test_own_children_end_as_the_program_is_told_while_the_libraries_own_sigchld(self):
        _, done = self.build("own_children")
        self.assertEqual(done.stdout, "3 4 0\n", done)

    def test_the_log_program_writes_below_the_folder_it_sets_at_its_start(self):
        program, _ = self.build("hello_log")
        chosen = os.path.join(self.folder, "chosen")
        os.mkdir(chosen)
        # Started from a folder of its own: nothing may land beside the program either.
        work = os.path.join(self.folder, "work")
        os.mkdir(work)
        before = time.strftime("%Y%m%d")
        run = subprocess.run([program, chosen], cwd=work, env=self.environment(),
                             capture_output=True, text=True, timeout=120)
        days = {before, time.strftime("%Y%m%d")}  # a run across midnight names either day
        self.assertEqual(run.returncode, 0, run)
        logs = os.path.join(chosen, "logs")
        self.assertEqual(run.stdout, logs + "\n", run)
        self.assertEqual(run.stderr, "", run)
        found = [os.path.join(directory, name) for directory, _, names in os.walk(logs)
                 for name in names]
        events = [path for path in found if path.endswith("_events.log")]
        self.assertEqual(len(events), 1, found)
        self.assertIn(os.path.basename(os.path.dirname(events[0])), days, found)
        with open(events[0], encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].endswith("\tINFO\thello"), lines)
        self.assertEqual(os.listdir(work), [])

    def test_a_relative_folder_is_below_the_working_folder(self):
        """The guide's own run of hello_log with a relative folder, and fetch with a
        relative OVRA_DATADIR: the logs are where the user who typed it looks."""
        hello_log, _ = self.build("hello_log")
        fetch, _ = self.build("fetch")
        run_line = next(b for b in self.blocks if b.startswith("./hello_log "))
        library_folder = os.path.join(BUILD, "lib")
        cases = [
            # (name, command, OVRA_DATADIR, exit code, log folder below the working folder)
            ("hello_log as the README runs it", ["bash", "-euo", "pipefail", "-c", run_line],
             None, 0, "data"),
            # A request that fails logs why.
            ("fetch with OVRA_DATADIR=rel", [fetch, f"http://127.0.0.1:{refusing_port()}/page"],
             "rel", 1, "rel"),
        ]
        for name, command, datadir, code, folder in cases:
            with self.subTest(name):
                work = tempfile.mkdtemp(prefix="work-", dir=self.folder)
                shutil.copy(hello_log, work)
                env = self.environment()
                if datadir is not None:
                    env["OVRA_DATADIR"] = datadir
                run = subprocess.run(command, cwd=work, env=env, capture_output=True,
                                     text=True, timeout=120)
                self.assertEqual(run.returncode, code, run)
                logs = os.path.join(work, folder, "logs")
                events = [os.path.join(d, n) for d, _, names in os.walk(logs) for n in names
                          if n.endswith("_events.log")]
                self.assertEqual(len(events), 1, (logs, run))
                if datadir is None:
                    # The folder it prints, then the day's events file it printed there.
                    with open(events[0], encoding="utf-8") as f:
                        self.assertEqual(run.stdout, logs + "\n" + f.read(), run)
                self.assertFalse(os.path.exists(os.path.join(library_folder, folder)), name)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1])
    BUILD = os.path.abspath(sys.argv[2])
    COMPILER = sys.argv[3]
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
