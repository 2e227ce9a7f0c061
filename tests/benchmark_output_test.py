#!/usr/bin/env python3
"""The benchmarks that print figures of their own show their runs as the command line asks:
no colour codes in their output when it is no terminal or when --benchmark_color=false, and
colour on a terminal that shows it. Each runs one short benchmark (its time is not looked
at), with its output into a pipe and onto a pseudo-terminal.

Usage: benchmark_output_test.py <build folder>
"""
import os
import pty
import select
import subprocess
import sys
import unittest

BUILD = None
# (program, the one benchmark it runs)
PROGRAMS = [
    ("format_benchmark", "Short_Ovra"),
    ("json_text_benchmark", "OvraWriteUtf8"),
    ("json_parse_benchmark", "OvraParseAndWalk"),
]
ESCAPE = b"\x1b["


def run_on_terminal(command, env):
    """(exit code, output) of the command with its standard output and error on a
    pseudo-terminal."""
    main, secondary = pty.openpty()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=secondary,
                               stderr=secondary, env=env)
    os.close(secondary)
    output = b""
    while True:
        ready, _, _ = select.select([main], [], [], 300)
        if not ready:
            process.kill()
            break
        try:
            chunk = os.read(main, 65536)
        except OSError:  # the terminal's other side closed: the program ended
            break
        if not chunk:
            break
        output += chunk
    os.close(main)
    return process.wait(timeout=300), output


class BenchmarkOutputTest(unittest.TestCase):
    def test_colour_only_on_a_terminal_and_never_when_turned_off(self):
        env = {**os.environ, "TERM": "xterm-256color"}
        env.pop("BENCHMARK_COLOR", None)
        # (case, options, on a terminal, colour expected)
        cases = [
            ("into a file", [], False, False),
            ("into a file, colour off", ["--benchmark_color=false"], False, False),
            ("on a terminal, colour off", ["--benchmark_color=false"], True, False),
            ("on a terminal", [], True, True),
        ]
        for program, benchmark in PROGRAMS:
            command = [os.path.join(BUILD, "bin", program), f"--benchmark_filter=^{benchmark}(/|$)",
                       "--benchmark_min_time=0.01"]
            for name, options, terminal, colour in cases:
                with self.subTest(program=program, case=name):
                    if terminal:
                        code, output = run_on_terminal(command + options, env)
                    else:
                        done = subprocess.run(command + options, stdin=subprocess.DEVNULL,
                                              capture_output=True, env=env, timeout=300)
                        code, output = done.returncode, done.stdout + done.stderr
                    self.assertEqual(code, 0, output)
                    # Its run's line, under the table's head.
                    self.assertIn(b"Iterations", output)
                    self.assertNotIn(b"Failed to match", output)
                    self.assertEqual(ESCAPE in output, colour, output)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1])
