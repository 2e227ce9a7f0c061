#!/usr/bin/env python3
"""Start-up of the built installer: program folder, options, option log, option check.

Each run gets a temporary HOME and its own session (setsid), so that no login name and
no controlling terminal make the installer look elsewhere for the user's home.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from installer_logs import clear_logs, logged_lines
from sanitizer_environment import sanitizer_variables

PROGRAM = None
# A user id no account has: a run as it has no home from the account database either.
NO_ACCOUNT_ID = 4254

OPTION_ORDER = [
    "version", "suicide", "debug", "config", "target", "log_file", "install_path",
    "archive_file", "installer_archive_file", "unprivileged", "cur_version", "mode",
    "installer_mode_version", "app_version", "guid", "connect", "role", "sid",
    "server_type", "sess_id", "just_run", "service",
]


class Run:
    def __init__(self, completed, home):
        self.code = completed.returncode
        self.out = completed.stdout.decode("utf-8", "replace")
        self.err = completed.stderr.decode("utf-8", "replace")
        self.logged = logged_lines(home) if home else []
        # What the log files got, then what reached the error stream before they existed.
        self.lines = self.logged + self.err.splitlines()

    def has(self, text):
        return any(text in line for line in self.lines)

    def assert_refusal_reported(self, test, case):
        """Checks with `test` that the run was refused (2) and said why in one line on its
        error stream: the text of the first error it logged."""
        test.assertEqual(self.code, 2, case)
        first = next((line for line in self.logged if "ERROR   <" in line), None)
        test.assertIsNotNone(first, case)
        test.assertEqual(self.err.splitlines(), [first.split("> ", 1)[1]], case)

    def option_lines(self):
        found = []
        for line in self.lines:
            m = re.search(r'<OptionsLogger::Log> "([^"]+)": (.*)$', line)
            if m:
                found.append((m.group(1), m.group(2)))
        return found


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="installer-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def run_program(self, *args, home=True, program=None, lang=None, clear=True, display=None,
                    user=None):
        """Runs the installer with `args` and HOME `home` (True: the test's own, None: unset),
        as the user id `user` when given (root only)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **sanitizer_variables()}
        if lang is not None:
            env["LANG"] = lang
        if display is not None:
            env["DISPLAY"] = display
        if home is True:
            home = self.home
        if home is not None:
            env["HOME"] = home
            if clear:
                clear_logs(home)
        # A hang fails the test instead of stopping the suite.
        become = [] if user is None else ["setpriv", f"--reuid={user}", f"--regid={user}",
                                          "--clear-groups"]
        completed = subprocess.run([*become, program or PROGRAM, *args], env=env,
                                   stdin=subprocess.DEVNULL, capture_output=True,
                                   start_new_session=True, timeout=60)
        return Run(completed, home)

    def write_options(self, text):
        folder = os.path.join(self.home, ".KvetAdmin")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "KvetAdminInstaller.conf"), "w", encoding="utf-8") as f:
            f.write(text)

    def test_version_is_printed_and_nothing_else_happens(self):
        run = self.run_program("--version")
        self.assertEqual(run.code, 0)
        self.assertEqual(run.out, "22.7248.45.0\n")
        self.assertEqual(run.option_lines(), [])

    def test_negative_version_switch_wins(self):
        run = self.run_program("--version", "--no-version")
        self.assertEqual(run.out, "")
        self.assertEqual(len(run.option_lines()), 22)
        self.assertEqual(run.code, 1)
        # PORTABLE, the default mode: the console shell runs and ends the run.
        self.assertTrue(run.has("TRACE   <Application::Execute> EXITING THE APPLICATION"))

    @unittest.skipUnless(os.geteuid() == 0, "taking a user id without an account needs root")
    def test_no_home_folder(self):
        """A run whose HOME is unset, empty or names no folder takes its account's home; with
        none there either (a user id no account has) it ends with 1, naming what is missing,
        and makes no folder."""
        missing = os.path.join(self.home, "missing")
        account = f", and the account database has no entry for user {NO_ACCOUNT_ID}"
        cases = [(None, "HOME is not set"), ("", "HOME is empty"),
                 (os.path.join(missing, "abc"), f"HOME {missing}/abc is no folder"),
                 (missing, f"HOME {missing} is no folder")]
        for home, why in cases:
            with self.subTest(home=home):
                run = self.run_program("--mode=1", home=home, user=NO_ACCOUNT_ID, clear=False)
                self.assertEqual(run.code, 1, home)
                self.assertEqual(run.err, f"Unable to get user logs folder directory: {why}"
                                 f"{account}\n")
                self.assertEqual(run.out, "")
                self.assertFalse(os.path.lexists(missing), home)

    def test_links_in_the_program_folder_are_never_followed(self):
        """As root, in a home the desktop user owns: a planted link must not lead the files out."""
        today = time.strftime("%Y%m%d")
        cases = [
            (".KvetAdmin", []),
            (os.path.join(".KvetAdmin", "logs"), [".KvetAdmin"]),
            (os.path.join(".KvetAdmin", "logs", today), [os.path.join(".KvetAdmin", "logs")]),
        ]
        for link, folders in cases:
            program_folder = os.path.join(self.home, ".KvetAdmin")
            if os.path.islink(program_folder):
                os.remove(program_folder)
            shutil.rmtree(program_folder, ignore_errors=True)
            for folder in folders:
                os.makedirs(os.path.join(self.home, folder))
            target = tempfile.mkdtemp(prefix="installer-link-target-")
            self.addCleanup(shutil.rmtree, target, True)
            os.symlink(target, os.path.join(self.home, link))

            run = self.run_program("--mode=9", clear=False)
            # The run goes on without its log files: the check still fails the mode.
            self.assertEqual(run.code, 2, (link, run.err))
            self.assertEqual(os.listdir(target), [], link)
            self.assertIn("could not be written (cannot open: a link stands on its path)",
                          run.err, link)
            self.assertTrue(os.path.islink(os.path.join(self.home, link)), link)

    def test_options_file_that_is_no_regular_file_or_too_large(self):
        folder = os.path.join(self.home, ".KvetAdmin")
        os.makedirs(folder)
        default = os.path.join(folder, "KvetAdminInstaller.conf")
        fifo = os.path.join(self.home, "options.fifo")
        os.mkfifo(fifo)
        large = os.path.join(self.home, "large.conf")
        with open(large, "w", encoding="utf-8") as f:
            f.write("mode=5\n" + "#" * (1024 * 1024) + "\n")
        cases = [
            ("default options file is a FIFO", lambda: os.mkfifo(default), []),
            ("options file named by --config is a FIFO", None, ["--config=" + fifo]),
            ("endless device", None, ["--config=/dev/zero"]),
            ("folder", lambda: os.makedirs(default), []),
            ("larger than 1 MiB", None, ["--config=" + large]),
        ]
        for name, plant, args in cases:
            if os.path.isdir(default):
                os.rmdir(default)
            elif os.path.lexists(default):
                os.remove(default)
            if plant:
                plant()
            version = self.run_program("--version", *args)
            self.assertEqual((version.code, version.out), (0, "22.7248.45.0\n"), name)

            run = self.run_program("--mode=5", "--role=0", *args)
            self.assertEqual(run.code, 2, (name, run.err))
            self.assertTrue(run.has("ERROR   <ConfigParser::load> Config file open error"), name)
            self.assertTrue(run.has("ERROR   <MainImpl> Invalid command line or options file"),
                            name)

    def test_placeholders_in_a_word_are_reported_as_written(self):
        cases = [
            (["--target=%value%"], "the argument ('%value%') for option '--target' is invalid"),
            (["--target", "x%value%"], "the argument ('x%value%') for option '--target' is invalid"),
            (["--mode=%original_token%%value%"],
             "the argument ('%original_token%%value%') for option '--mode' is invalid"),
            (["--mode=%canonical_option%%prefix%"],
             "the argument ('%canonical_option%%prefix%') for option '--mode' is invalid"),
            (["--debug=%value%"], "option '--debug' does not take any arguments"),
            (["--mode=1", "--mode=%value%"], "option '--mode' cannot be specified more than once"),
        ]
        for args, text in cases:
            run = self.run_program(*args)
            self.assertEqual(run.code, 2, args)
            self.assertTrue(run.has("ERROR   <BoostCommandLineParser::BoostCommandLineParser> "
                                    "Unable to parse options: " + text), (args, run.lines))

    def test_missing_options_per_mode(self):
        cases = [
            (["--mode=2"], ["ERROR   <zenkard::CheckArgs> Current version not set!"]),
            (["--mode=3"], ["ERROR   <zenkard::CheckArgs> Install path not set!",
                            "ERROR   <zenkard::CheckArgs> Target not set!"]),
            (["--mode=3", "--target=2"], ["ERROR   <zenkard::CheckArgs> Install path not set!"]),
            (["--mode=4", "--installer_mode_version=1"],
             ["ERROR   <zenkard::CheckArgs> Install path not set!",
              "ERROR   <zenkard::CheckArgs> Target not set!"]),
            (["--mode=4", "--install_path=/opt"],
             ["WARNING <zenkard::CheckArgs> Update from old maintenance detected!",
              "ERROR   <zenkard::CheckArgs> Target not set!"]),
            (["--mode=5"], ["ERROR   <zenkard::CheckArgs> Role not set!"]),
            (["--mode=6", "--target=0"], ["ERROR   <zenkard::CheckArgs> Install path not set!"]),
            (["--mode=9"], ["ERROR   <zenkard::CheckArgs> Unknown mode 9!!!"]),
            (["--mode=-1"], ["ERROR   <zenkard::CheckArgs> Unknown mode -1!!!"]),
        ]
        for args, errors in cases:
            run = self.run_program(*args)
            self.assertEqual(run.code, 2, args)
            found = [l.split("\t")[-1] for l in run.lines
                     if "<zenkard::CheckArgs>" in l and ("ERROR" in l or "WARNING" in l)]
            self.assertEqual(found, errors, args)
            self.assertFalse(run.has("Could not instantiate Application"), args)
            # Every mode, a window mode too (no window was shown), and a mode that is none,
            # tells its user why in one line on the error stream.
            first = next(e for e in errors if e.startswith("ERROR")).split("> ", 1)[1]
            self.assertEqual(run.err.splitlines(), [first], args)
            run.assert_refusal_reported(self, args)

    def test_valid_options_reach_the_shell(self):
        # The console modes reach the console shell; without a display (none here) no window
        # shell can be built.
        cases = [
            (["--mode=0"], "TRACE   <Application::Execute> EXITING THE APPLICATION"),
            (["--mode=1"], "ERROR   <MainImpl> Could not instantiate Application"),
            (["--mode=2", "--cur_version=1.0.0.0"],
             "TRACE   <Application::Execute> EXITING THE APPLICATION"),
            (["--mode=5", "--role=0"], "TRACE   <Application::Execute> EXITING THE APPLICATION"),
            (["--mode=6", "--target=0", "--install_path=/opt"],
             "ERROR   <MainImpl> Could not instantiate Application"),
        ]
        for args, line in cases:
            run = self.run_program(*args)
            self.assertEqual(run.code, 1, args)
            self.assertTrue(run.has(line), args)

    def test_a_window_mode_without_a_window_says_why_and_what_to_do(self):
        # No server listens on a display path inside the test's own folder.
        absent = os.path.join(self.home, "no-x-server") + ":0"
        advice = "Run the installer in a desktop session, or choose a mode without a window."
        cases = [
            (None, "no graphical display is set (the DISPLAY variable is empty)"),
            ("", "no graphical display is set (the DISPLAY variable is empty)"),
            (absent, f'on the display "{absent}": its X server cannot be reached'),
        ]
        for display, cause in cases:
            for args in (["--mode=1"], ["--mode=6", "--target=0", "--install_path=/opt"]):
                run = self.run_program(*args, display=display)
                self.assertEqual(run.code, 1, (display, args))
                # The windowing library's own text may come first; one line of ours follows.
                ours = [l for l in run.err.splitlines() if not l.startswith("Glfw Error")]
                self.assertEqual(len(ours), 1, (display, args, run.err))
                self.assertIn(cause, ours[0], (display, args))
                self.assertTrue(ours[0].endswith(advice), (display, args))
                logged = [l for l in logged_lines(self.home) if ours[0] in l]
                self.assertEqual(len(logged), 1, (display, args))
                self.assertIn("ERROR", logged[0])

    def test_option_log_lists_the_options_in_visiting_order(self):
        run = self.run_program("--mode=1", "--sid=secret-session", "--install_path=/opt/Квет")
        self.assertTrue(run.has("INFO    <OptionsLogger::Log> Program options: "))
        options = run.option_lines()
        self.assertEqual([name for name, _ in options], OPTION_ORDER)
        values = dict(options)
        self.assertEqual(values["mode"], "1")
        self.assertEqual(values["version"], "null")
        self.assertEqual(values["install_path"], "/opt/Квет")
        self.assertEqual(values["sid"], "HIDDEN")
        self.assertNotIn("secret-session", run.err)

    def test_options_file_is_read_and_the_command_line_wins(self):
        self.write_options("mode=2\ncur_version=1.2.3.4\ninstall_path=/from/file\n")
        from_file = self.run_program()
        self.assertEqual(dict(from_file.option_lines())["cur_version"], "1.2.3.4")
        self.assertEqual(from_file.code, 1)  # CHECK_UPDATE with its version: a shell is asked for

        run = self.run_program("--mode=5")
        values = dict(run.option_lines())
        self.assertEqual(values["mode"], "5")
        self.assertEqual(values["install_path"], "/from/file")
        self.assertEqual(run.code, 2)
        self.assertTrue(run.has("ERROR   <zenkard::CheckArgs> Role not set!"))

    def test_config_option_names_another_file(self):
        other = os.path.join(self.home, "other.conf")
        with open(other, "w", encoding="utf-8") as f:
            f.write("mode=5\n")
        run = self.run_program("--config=" + other)
        self.assertEqual(dict(run.option_lines())["mode"], "5")
        self.assertTrue(run.has("Role not set!"))

    def test_malformed_input_stops_before_anything_runs(self):
        options = os.path.join(self.home, ".KvetAdmin", "KvetAdminInstaller.conf")
        cases = [
            (["--mode=1", "--mode=2"], None,
             "Unable to parse options: option '--mode' cannot be specified more than once"),
            (["--mode=abc"], None,
             "Unable to parse options: the argument ('abc') for option '--mode' is invalid"),
            (["--mode=FULL_INSTALL"], None, "Unable to parse options: "),
            (["--debug=1"], None, "Unable to parse options: "),
            # The options file's errors name the file, the line and the option.
            (["--mode=1"], "target=abc\nmode=1\n", f"Config load error: {options}(1): the "
             "value ('abc') of option 'target' is not a whole number"),
            (["--mode=2"], "mode=2\nserver_type=abc\n", f"Config load error: {options}(2): "
             "the value ('abc') of option 'server_type' is not a whole number"),
            (["--mode=1"], "mode=1\nmode=1\n",
             f"Config parse error: {options}(2): duplicate key name 'mode'"),
            (["--mode=6"], "target=abc\n", "Config load error: "),
        ]
        # Every mode, with a window or without.
        cases += [([f"--mode={mode}", "--target=abc"], None, "Unable to parse options: ")
                  for mode in range(7)]
        for args, options_file, error in cases:
            if options_file is None:
                path = os.path.join(self.home, ".KvetAdmin", "KvetAdminInstaller.conf")
                if os.path.exists(path):
                    os.remove(path)
            else:
                self.write_options(options_file)
            run = self.run_program(*args)
            self.assertEqual(run.code, 2, args)
            self.assertTrue(run.has(error), (args, run.err))
            self.assertTrue(run.has("ERROR   <MainImpl> Invalid command line or options file"),
                            args)
            self.assertFalse(run.has("Forcing --unprivileged"), args)
            self.assertFalse(run.has("Could not instantiate Application"), args)
            run.assert_refusal_reported(self, args)

    def test_log_file_reconfigures_the_prefix(self):
        run = self.run_program("--log_file", "abc", "--mode=1")
        lines = [l for l in run.lines if "Logging reconfigured" in l]
        self.assertEqual(len(lines), 1, run.err)
        self.assertRegex(lines[0], r"INFO    <MainImpl> Logging reconfigured, previous log file "
                                   r"prefix  \d\d-\d\d-\d\d_KvetAdminInstaller$")
        # The reconfiguration comes before the option log.
        index = run.lines.index(lines[0])
        self.assertTrue(any("Program options" in l for l in run.lines[index:]))
        self.assertEqual(dict(run.option_lines())["log_file"], "abc")
        # Lines after the reconfiguration go to files named with the new prefix.
        renamed = glob.glob(os.path.join(self.home, ".KvetAdmin", "logs", "*", "*_abc-events.log"))
        self.assertEqual(len(renamed), 1)
        with open(renamed[0], encoding="utf-8") as f:
            self.assertIn("Logging reconfigured", f.read())

    def test_non_ascii_paths_whatever_the_locale(self):
        home = os.path.join(self.home, "домашняя папка")
        os.makedirs(os.path.join(home, ".KvetAdmin"))
        with open(os.path.join(home, ".KvetAdmin", "KvetAdminInstaller.conf"), "w",
                  encoding="utf-8") as f:
            f.write("mode=5\n")
        other = os.path.join(self.home, "другой.conf")
        with open(other, "w", encoding="utf-8") as f:
            f.write("mode=2\n")
        for lang in (None, "C", "xx_YY.UTF-8", "ru_RU.UTF-8"):
            run = self.run_program(home=home, lang=lang)
            self.assertEqual(run.code, 2, (lang, run.err))
            self.assertTrue(run.has("Role not set!"), lang)
            run = self.run_program("--config=" + other, home=home, lang=lang)
            self.assertEqual(run.code, 2, (lang, run.err))
            self.assertTrue(run.has("Current version not set!"), lang)

    def test_guid_and_service_from_the_program_file_name(self):
        folder = tempfile.mkdtemp(prefix="installer-copy-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.makedirs(os.path.join(folder, "bin"))
        # The program finds its libraries through "$ORIGIN/../lib".
        os.symlink(os.path.join(os.path.dirname(os.path.dirname(PROGRAM)), "lib"),
                   os.path.join(folder, "lib"))
        name = "KvetAdminInstaller_0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0_alpha-beta"
        copy = os.path.join(folder, "bin", name)
        shutil.copy2(PROGRAM, copy)

        run = self.run_program("--mode=1", program=copy)
        self.assertTrue(run.has("INFO    <zenkard::CheckArgs> Got guid = "
                                "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), run.err)
        self.assertTrue(run.has("INFO    <zenkard::CheckArgs> Got service = alpha-beta"))
        self.assertEqual(run.code, 1)

        given = self.run_program("--mode=1", "--guid=mine", program=copy)
        self.assertFalse(given.has("Got guid"))

        plain = self.run_program("--mode=1")
        self.assertFalse(plain.has("Got guid"))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
