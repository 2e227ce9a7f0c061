#!/usr/bin/env python3
"""The console shell of the built installer: the console modes reach it, it logs the system
information, runs the task loop until the exit event and returns the run's exit code.

Each run gets a temporary HOME and its own session (setsid), so that no login name and no
controlling terminal make the installer look elsewhere for the user's home.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from installer_logs import clear_logs, logged_lines
from sanitizer_environment import sanitizer_variables

PROGRAM = None

# Options that pass the check, per console mode.
CONSOLE_MODES = {
    "PORTABLE": ["--mode=0"],
    "CHECK_UPDATE": ["--mode=2", "--cur_version=1.0.0.0"],
    "SELF_UPDATE": ["--mode=3", "--target=2", "--install_path=/opt/kvet"],
    "LAUNCHER": ["--mode=5", "--role=0"],
}

FAKE_LSHW = """#!/bin/sh
[ "$1 $2" = "-C display" ] || exit 3
cat <<'END'
  *-display
       description: VGA compatible controller
       product: UHD Graphics 620
       vendor: Intel Corporation
       resources: irq:131 memory:eb000000-ebffffff
END
"""

HEADERS = ["[OSInfoData]", "[SystemInfoData]", "[CPUInfoData]", "[GPUInfoData]",
           "[DisplayInfoData]", "[WindowSystemInfoData]", "[StorageInfoData]",
           "[AppVersionInfoData]", "[RevisionInfoData]"]


class ConsoleShellTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="installer-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.bin = os.path.join(self.home, "bin")
        os.makedirs(self.bin)
        lshw = os.path.join(self.bin, "lshw")
        with open(lshw, "w", encoding="utf-8") as f:
            f.write(FAKE_LSHW)
        os.chmod(lshw, stat.S_IRWXU)

    def run_program(self, *args):
        env = {"HOME": self.home,
               "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
               **sanitizer_variables()}
        clear_logs(self.home)
        completed = subprocess.run([PROGRAM, *args], env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, start_new_session=True, timeout=60)
        stderr = completed.stderr.decode("utf-8", "replace").splitlines()
        return completed.returncode, logged_lines(self.home) + stderr

    def test_console_modes_run_the_shell_and_end_with_one_without_a_pipeline(self):
        for mode, args in CONSOLE_MODES.items():
            code, lines = self.run_program(*args)
            self.assertEqual(code, 1, (mode, lines))

            created = [i for i, l in enumerate(lines) if "INFO    <Application::Create> " in l]
            self.assertEqual(len(created), 1, mode)
            # The system information is one message: its lines follow in collector order.
            at = created[0]
            for header in HEADERS:
                self.assertIn(header, lines[at:], (mode, header))
                at = lines.index(header, at)
            self.assertIn("  App version: 22.7248.45.0", lines)
            self.assertIn("  Build with revision: r15457.fb7a0be8f", lines)
            self.assertIn(" - [0] Intel UHD Graphics 620 | mem: 0 cache: 0 freq: 0", lines)
            self.assertIn("   Window system type: Undefined", lines)

            setup = [i for i, l in enumerate(lines)
                     if "<AppController::Init> Setup pipeline for mode " + mode in l]
            exiting = [i for i, l in enumerate(lines)
                       if l.endswith("TRACE   <Application::Execute> EXITING THE APPLICATION")]
            self.assertEqual(len(setup), 1, (mode, lines))
            self.assertEqual(len(exiting), 1, (mode, lines))
            self.assertLess(created[0], setup[0])
            self.assertLess(setup[0], exiting[0])
            self.assertTrue(any("RECEIVED EVENT: ovra::zenkard::Events::System::Exit" in l
                                for l in lines[setup[0]:exiting[0]]), mode)
            self.assertFalse(any("Could not instantiate" in l for l in lines), mode)

    def test_window_modes_do_not_reach_the_console_shell(self):
        code, lines = self.run_program("--mode=1")
        self.assertEqual(code, 1)
        self.assertFalse(any("<Application::Create>" in l for l in lines))
        self.assertFalse(any("EXITING THE APPLICATION" in l for l in lines))

    def test_an_option_error_stops_before_the_shell(self):
        code, lines = self.run_program("--mode=5")
        self.assertEqual(code, 2)
        self.assertFalse(any("[OSInfoData]" in l for l in lines))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
