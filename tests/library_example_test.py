#!/usr/bin/env python3
"""The README's library examples, built as the README writes them against this build's
libraries and run: fetch against a local HTTP server on 127.0.0.1 (the response code and body
of a page, a missing page, and a server that is gone); hello_log without OVRA_DATADIR (its log
line lands below the folder it sets at its start); a relative folder, set by hello_log as the
README runs it or given to fetch in OVRA_DATADIR, is taken from the working folder.

The section "Using the libraries" holds, as indented code blocks, each program (a block that
has main) and, after it, the command that builds it (a block that starts with the compiler
and names the program's source file), with OVRA_SOURCE the repository's folder and OVRA_LIB
the libraries' folder.

Usage: library_example_test.py <repository> <build folder>
"""
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE = None
BUILD = None
SECTION = "## Using the libraries"
PROGRAMS = ("fetch", "hello_log")
PAGE = b"hello from the test server\n"


def readme_blocks():
    """The indented code blocks of the README's library section, each as one text."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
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


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/page":
            self.send_response(200)
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


def free_port():
    """A loopback port nothing listens on (bound, then released)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LibraryExampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix=f"ovra-library-example-{os.getpid()}-")
        blocks = readme_blocks()
        programs = [b for b in blocks if re.search(r"\bint main\(", b)]
        commands = [b for b in blocks if re.match(r"(g\+\+|clang\+\+|c\+\+) ", b)]
        names = [re.search(r"(\w+)\.cpp\b", c).group(1) for c in commands]
        assert len(programs) == len(commands) and sorted(names) == sorted(PROGRAMS), blocks
        # Each command builds the program written before it.
        cls.commands = dict(zip(names, commands))
        for name, program in zip(names, programs):
            with open(os.path.join(cls.folder, name + ".cpp"), "w", encoding="utf-8") as f:
                f.write(program)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def build(self, name):
        env = {**os.environ, "OVRA_SOURCE": SOURCE, "OVRA_LIB": os.path.join(BUILD, "lib")}
        # A whole compile of the client's headers: generous on a busy machine.
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", self.commands[name]],
                              cwd=self.folder, env=env, capture_output=True, text=True,
                              timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr)
        return os.path.join(self.folder, name)

    @staticmethod
    def environment():
        """This one's, without LD_LIBRARY_PATH (the run path the command wrote finds the
        libraries) and OVRA_DATADIR (the programs choose their folder)."""
        return {k: v for k, v in os.environ.items()
                if k not in ("LD_LIBRARY_PATH", "OVRA_DATADIR")}

    def test_the_fetch_program_builds_as_written_and_reports_each_outcome(self):
        program = self.build("fetch")
        data = os.path.join(self.folder, "data")
        os.mkdir(data)
        # (name, URL, exit code, expected standard output, standard error holds)
        cases = [
            ("page", self.base + "/page", 0, "200\n" + PAGE.decode(), None),
            ("missing page", self.base + "/missing", 1, "404\n", None),
            ("nothing listening", f"http://127.0.0.1:{free_port()}/page", 1, "",
             "no response"),
        ]
        for name, url, code, out, err in cases:
            with self.subTest(name):
                env = self.environment()
                env["OVRA_DATADIR"] = data
                run = subprocess.run([program, url], env=env, capture_output=True, text=True,
                                     timeout=120)
                self.assertEqual(run.returncode, code, run)
                if code == 0:
                    self.assertEqual(run.stdout, out, run)
                else:
                    self.assertTrue(run.stdout.startswith(out), run)
                if err is not None:
                    self.assertIn(err, run.stderr, run)

    def test_the_log_program_writes_below_the_folder_it_sets_at_its_start(self):
        program = self.build("hello_log")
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
        """The README's own run of hello_log with a relative folder, and fetch with a
        relative OVRA_DATADIR: the logs are where the user who typed it looks."""
        hello_log = self.build("hello_log")
        fetch = self.build("fetch")
        run_line = next(b for b in readme_blocks() if b.startswith("./hello_log "))
        library_folder = os.path.join(BUILD, "lib")
        cases = [
            # (name, command, OVRA_DATADIR, exit code, log folder below the working folder)
            ("hello_log as the README runs it", ["bash", "-euo", "pipefail", "-c", run_line],
             None, 0, "data"),
            # A request that fails logs why.
            ("fetch with OVRA_DATADIR=rel", [fetch, f"http://127.0.0.1:{free_port()}/page"],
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
    unittest.main(argv=sys.argv[:1])
