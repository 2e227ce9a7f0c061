#!/usr/bin/env python3
"""The scripts refuse a wrong argument before they install or build anything: each refusal
ends at once with 2 and the script's usage line. The commands they would install or build
with (apt-get, dpkg-query, cmake, ...) are stand-ins first on PATH that note their call and
fail; the build folders are the test's own. Arguments a script takes reach those commands.

Usage: script_arguments_test.py <repository>
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
# What a script would install or build with.
STAND_INS = ("apt-get", "dpkg-query", "sudo", "locale-gen", "cmake", "ninja", "clang",
             "clang++", "ctest", "python3")
USAGE = {
    "fuzz.sh": "usage: fuzz.sh SECONDS [TARGET...]",
    "run_sanitizers.sh": "usage: run_sanitizers.sh [asan|tsan|clang]...",
    "show_window.sh": "usage: show_window.sh FULL_INSTALL|DO_UPDATE|ASK_UPDATE",
    "install_deps.sh": "usage: install_deps.sh [program|window|all]",
    "run_tests.sh": "usage: run_tests.sh",
    "build_program.sh": "usage: build_program.sh",
}
# (script, arguments): each is refused.
REFUSED = [
    ("fuzz.sh", []),
    ("fuzz.sh", ["10m", "ini"]),
    ("fuzz.sh", ["abc"]),
    ("fuzz.sh", ["0"]),
    ("fuzz.sh", ["-5"]),
    ("fuzz.sh", ["1.5", "ini"]),
    ("fuzz.sh", ["060"]),
    ("fuzz.sh", ["9999999999"]),
    ("fuzz.sh", [""]),
    ("fuzz.sh", ["60", "tsam"]),
    ("fuzz.sh", ["60", "ini", "json_text", "inii"]),
    ("fuzz.sh", ["60", "fuzz_ini"]),
    ("fuzz.sh", ["60", "ini", "ini"]),
    ("fuzz.sh", ["60", ""]),
    ("fuzz.sh", ["60", "ini json_text"]),
    ("fuzz.sh", ["60", "*"]),
    ("run_sanitizers.sh", ["asan", "tsam"]),
    ("run_sanitizers.sh", ["ASAN"]),
    ("run_sanitizers.sh", [""]),
    ("show_window.sh", []),
    ("show_window.sh", ["FULL_INSTAL"]),
    ("show_window.sh", ["full_install"]),
    ("show_window.sh", ["FULL_INSTALL", "DO_UPDATE"]),
    ("install_deps.sh", ["windows"]),
    ("install_deps.sh", ["program", "window"]),
    ("run_tests.sh", ["-R", "base_text_test"]),
    ("build_program.sh", ["--tests"]),
]
# (script, arguments): each is taken, and the script goes on to install what it needs.
TAKEN = [
    ("fuzz.sh", ["60"]),
    ("fuzz.sh", ["1", "ini", "json_text"]),
    ("run_sanitizers.sh", []),
    ("run_sanitizers.sh", ["tsan", "clang"]),
    ("show_window.sh", ["ASK_UPDATE"]),
    ("install_deps.sh", ["window"]),
    ("install_deps.sh", []),
    ("run_tests.sh", []),
    ("build_program.sh", []),
]


class ScriptArgumentsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix=f"ovra-script-arguments-{os.getpid()}-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.shims = os.path.join(self.folder, "bin")
        os.mkdir(self.shims)
        self.calls = os.path.join(self.folder, "calls")
        for name in STAND_INS:
            path = os.path.join(self.shims, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(f'#!/bin/sh\necho "{name} $*" >>"{self.calls}"\nexit 97\n')
            os.chmod(path, stat.S_IRWXU)
        self.builds = os.path.join(self.folder, "builds")

    def run_script(self, script, arguments):
        """(exit code, standard error, the stand-ins' calls) of one run of the script."""
        if os.path.exists(self.calls):
            os.remove(self.calls)
        env = {**os.environ, "PATH": self.shims + os.pathsep + os.environ.get("PATH", ""),
               "OVRA_BUILD_DIR": os.path.join(self.builds, "build"),
               "OVRA_FUZZ_BUILD_DIR": os.path.join(self.builds, "build-fuzz")}
        env.pop("DISPLAY", None)
        # A refusal comes before any work: a minute is plenty on a busy machine.
        done = subprocess.run(["bash", os.path.join(SOURCE, "scripts", script), *arguments],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)
        calls = []
        if os.path.exists(self.calls):
            with open(self.calls, encoding="utf-8") as f:
                calls = f.read().splitlines()
        return done.returncode, done.stderr, calls

    def test_a_wrong_argument_is_refused_with_2_and_the_usage_line_before_any_work(self):
        for script, arguments in REFUSED:
            with self.subTest(script=script, arguments=arguments):
                code, err, calls = self.run_script(script, arguments)
                self.assertEqual(code, 2, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].endswith(USAGE[script]), err)
                self.assertTrue(lines[0].startswith(script[:-3] + ": "), err)
                self.assertEqual(calls, [])
                self.assertFalse(os.path.exists(self.builds))

    def test_the_arguments_a_script_takes_reach_its_installation(self):
        for script, arguments in TAKEN:
            with self.subTest(script=script, arguments=arguments):
                code, err, calls = self.run_script(script, arguments)
                # The first stand-in called ends the script with its own code.
                self.assertEqual(code, 97, err)
                self.assertTrue(calls, err)
                self.assertTrue(re.match(r"(dpkg-query|apt-get|sudo) ", calls[0]), calls)

    def test_every_fuzz_target_has_its_seed_corpus(self):
        """fuzz.sh knows the targets by their corpus folders: each target built has one."""
        with open(os.path.join(SOURCE, "fuzz", "CMakeLists.txt"), encoding="utf-8") as f:
            built = set(re.findall(r"^ovra_add_fuzzer\((\w+)", f.read(), re.MULTILINE))
        corpora = set(os.listdir(os.path.join(SOURCE, "fuzz", "corpus")))
        self.assertTrue(built)
        self.assertEqual(built, corpora)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1])
