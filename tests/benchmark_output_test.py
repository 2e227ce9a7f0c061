#!/usr/bin/env python3
"""The benchmarks that print figures of their own show their runs as the command line asks:
no colour codes in their output when it is no terminal or when --benchmark_color=false, and
colour on a terminal that shows it. Each runs one short benchmark (its time is not looked
at), with its output into a pipe and onto a pseudo-terminal. Each also prints the closing
figures that docs/benchmarks.md promises, once the runs they compare have run: those runs are
run as its commands run them, their options (a minimum time) included.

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
    ("json_parse_benchmark", "integers/Ovra"),
]
# (program, options, what its closing lines hold)
CLOSING_LINES = [
    ("format_benchmark", ["--benchmark_filter=^Short_", "--benchmark_min_time=0.01"],
     [rb"Short vs boost::format: +\d+\.\d\dx \(goal >= 3\.00\) +vs \{fmt\}: +\d+\.\d\dx"]),
    ("json_text_benchmark",
     ["--benchmark_filter=^(Ovra|Nlohmann)WriteUtf8$", "--benchmark_min_time=0.01"],
     [rb"OvraWriteUtf8 +/ NlohmannWriteUtf8 += +\d+\.\d\d"]),
    # Without a minimum time on the command line, as docs/benchmarks.md runs it: 2 s a run.
    ("json_parse_benchmark", ["--benchmark_filter=^mixed/(Ovra|RapidJSON)(/|$)"],
     [rb"mixed \(\d+ characters\):",
      rb"Ovra +\d+\.\d\d ms( +peak +\d+\.\d MB +held +\d+\.\d MB)?\n",
      rb"Time ratio \(ours / RapidJSON; goal at most 1\.5\): \d+\.\d\d"]),
    ("json_parse_benchmark",
     ["--benchmark_filter=^doubles/", "--benchmark_min_time=0.01"],
     [rb"nlohmann +\d+\.\d\d ms( +peak +\d+\.\d MB +held +\d+\.\d MB)?\n",
      rb"Time ratio \(ours / RapidJSON\): \d+\.\d\d"]),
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

    def test_closing_figures_follow_the_runs_they_compare(self):
        for program, options, patterns in CLOSING_LINES:
            with self.subTest(program=program, options=options):
                done = subprocess.run([os.path.join(BUILD, "bin", program)] + options,
                                      stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=300)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                for pattern in patterns:
                    self.assertRegex(done.stdout, pattern)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1])
