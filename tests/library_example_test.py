#!/usr/bin/env python3
"""The README's library example, built as the README writes it against this build's libraries
and run against a local HTTP server on 127.0.0.1: the response code and body of a page, a
missing page, and a server that is gone.

The section "Using the libraries" holds, as indented code blocks, the program (the block
that has main) and the command that builds it (the block that starts with the compiler),
with OVRA_SOURCE the repository's folder and OVRA_LIB the libraries' folder.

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
import unittest

SOURCE = None
BUILD = None
SECTION = "## Using the libraries"
PROGRAM = "fetch"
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
        assert len(programs) == 1 and len(commands) == 1, blocks
        with open(os.path.join(cls.folder, PROGRAM + ".cpp"), "w", encoding="utf-8") as f:
            f.write(programs[0])
        cls.command = commands[0]
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def build(self):
        env = {**os.environ, "OVRA_SOURCE": SOURCE, "OVRA_LIB": os.path.join(BUILD, "lib")}
        # A whole compile of the client's headers: generous on a busy machine.
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", self.command], cwd=self.folder,
                              env=env, capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr)
        return os.path.join(self.folder, PROGRAM)

    def test_the_program_builds_as_written_and_reports_each_outcome(self):
        program = self.build()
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
                # No LD_LIBRARY_PATH: the run path written by the command finds the libraries.
                env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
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


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1])
    BUILD = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
