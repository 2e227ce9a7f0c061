#!/usr/bin/env python3
"""The window modes of the built installer: under an X server of the test's own the
installer's frame is shown, drawn and asked to close; without a usable display the run fails
at once.

Usage: installer_window_test.py PROGRAM ARTIFACTS_FOLDER HELD_GL_FRAME_LIBRARY

HELD_GL_FRAME_LIBRARY is the stand-in for a GL driver that never comes back from a frame
(held_gl_frame.c), preloaded into the installer by the case that needs it.

Each run gets a temporary HOME and its own session (setsid), as in the other process tests.
The screenshot of the window is kept in the artifacts folder.
"""
import collections
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from installer_logs import clear_logs, logged_lines
from sanitizer_environment import sanitizer_variables
from x11_session import LAST_DISPLAY, RENDERER_VARIABLES, XvfbSession

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from harness import StartedRun  # noqa: E402
from installer_window import (CANCEL_KEEP, CANCEL_STOP, EVENT, PATH_DISPLAY,  # noqa: E402
                              PREFERENCES_SHOWN, InstallerWindow)

PROGRAM = None
ARTIFACTS = None
HELD_GL_FRAME = None

FRAME_TITLE = "KvetAdmin"
# The installer's own lines for a display that went away, and for one it cannot reach.
DISPLAY_LOST = "was lost while the window was open"
NO_WINDOW = "No window can be opened"
# How a run may end when its X server ends at a random moment of its start.
EXPECTED_LOSS_VERDICTS = ("lost while made", "lost on the page", "unreachable")


def cpu_share(pid, seconds):
    """The processor time (all threads, user and system) the process used per second of a
    `seconds` long wait, as a share of one core."""
    def used():
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    before, start = used(), time.monotonic()
    time.sleep(seconds)
    return (used() - before) / (time.monotonic() - start)


def session_left(pid):
    """The processes of the session that `pid` led (started with start_new_session) that
    still run, as "pid command" lines. An ended one that the system has not yet reaped (the
    run's own children end with it) does not count."""
    left = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except (OSError, ValueError):
            continue
        command, fields = stat[stat.find("(") + 1:stat.rfind(")")], stat.rfind(")")
        state, _, _, session = stat[fields + 2:].split()[:4]
        if int(session) == pid and state not in "ZX":
            left.append("%s %s" % (entry, command))
    return left


def end_session(pid):
    """Kills every process of the session that `pid` led."""
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def wait_for_file(path, process, timeout):
    """Whether `path` exists within `timeout` seconds, while `process` runs."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if process.poll() is not None or time.monotonic() > deadline:
            return os.path.exists(path)
        # The file is made by another process: there is nothing to wait on but the next look.
        time.sleep(0.05)
    return True


class WindowModeTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="installer-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def env(self, display):
        env = {"HOME": self.home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               **sanitizer_variables()}
        if display is not None:
            env.update({"DISPLAY": display, **RENDERER_VARIABLES})
        return env

    def start(self, display, *args, env=None):
        """Starts the installer on `display` with `env` added to its environment."""
        clear_logs(self.home)
        process = subprocess.Popen([PROGRAM, *args], env={**self.env(display), **(env or {})},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self.stop, process)
        return process

    def x_session(self):
        """A display of this test's own, closed after the test; skips the test without Xvfb."""
        try:
            x = XvfbSession()
        except (OSError, RuntimeError) as e:
            self.skipTest("Xvfb cannot be started: %s" % e)
        self.addCleanup(x.close)
        return x

    @staticmethod
    def stop(process):
        """Ends what is left of a run: the installer and anything of its session."""
        end_session(process.pid)
        process.communicate(timeout=30)

    def test_full_install_shows_its_frame_and_ends_on_the_close_request(self):
        x = self.x_session()

        process = self.start(x.display, "--mode=1")
        window = x.find_visible_window(FRAME_TITLE, process)
        if window is None:
            if process.poll() is None:
                process.kill()
            out, err = process.communicate(timeout=30)
            self.fail("no window shown; exit %s\n%s\n%s" % (
                process.returncode, err.decode("utf-8", "replace"),
                "\n".join(logged_lines(self.home))))

        left, top, width, height, viewable = x.geometry(window)
        self.assertTrue(viewable)
        self.assertEqual((width, height), (800, 700))
        # Centred on the 1024x768 screen.
        self.assertEqual((left, top), (112, 34))
        self.assertEqual(x.run("xdotool", "getwindowname", str(window)).stdout.decode().strip(),
                         "Установка KvetAdmin")

        # The window shows the drawn frame (backdrop with its glow, logo, top controls), not
        # a blank area. A frame drawn after the window was mapped may still be on its way:
        # look again until one arrives.
        for _ in range(50):
            frame = x.screenshot(window)
            samples = [frame.pixel(x_, y) for y in range(0, 700, 7) for x_ in range(0, 800, 7)]
            if len(set(samples)) > 16:
                break
        self.assertEqual((frame.width, frame.height), (800, 700))
        self.assertGreater(len(set(samples)), 16)

        screen = x.screenshot()
        os.makedirs(ARTIFACTS, exist_ok=True)
        screen.write_png(os.path.join(ARTIFACTS, "installer_full_install_window.png"))
        # The background animates, so the screen's copy of the window differs from the
        # window's own picture taken before: it must only be drawn there too.
        shown = screen.crop(left, top, width, height)
        self.assertGreater(len({shown.pixel(x_, y) for y in range(0, 700, 7)
                                for x_ in range(0, 800, 7)}), 16)

        # What the page costs while it waits for the user: a printed figure, not a check.
        print("idle CPU of the waiting preferences page: %.0f%% of a core" %
              (100 * cpu_share(process.pid, 2.0)), file=sys.stderr)

        # On the preferences page the close request of the window manager asks about
        # cancelling instead of ending the run: the installation has not been started.
        driver = InstallerWindow(x, StartedRun(process, self.home), ARTIFACTS, window)
        self.assertTrue(driver.request_close(), "\n".join(logged_lines(self.home)))
        lines = logged_lines(self.home)
        self.assertTrue(any("Application initialized with event handling mode : polling" in l
                            for l in lines))
        self.assertTrue(any("RECEIVED EVENT: ovra::zenkard::events::SetPreferences" in l
                            for l in lines), "\n".join(lines))
        self.assertFalse(any("RECEIVED EVENT: ovra::zenkard::Events::System::Exit" in l
                             for l in lines), "\n".join(lines))
        self.assertIsNone(process.poll())
        self.assertFalse(any("Could not" in l for l in lines))

        # The question's "Отмена" keeps the window; its "Прервать" ends the run.
        self.assertTrue(driver.shows_ring(CANCEL_KEEP, 188), "no cancel popup drawn")
        driver.save("installer_full_install_cancel_popup")
        self.assertTrue(driver.click(CANCEL_KEEP, "CancelInstallDecision<false>"))
        self.assertIsNone(process.poll())
        # The click must find the question drawn again: on a loaded machine it comes frames
        # after the close request, and a click before it lands on the page.
        self.assertTrue(driver.request_close())
        self.assertTrue(driver.shows_ring(CANCEL_KEEP, 188), "no second cancel popup drawn")
        self.assertTrue(driver.click(CANCEL_STOP, "CancelInstallDecision<true>"))
        process.communicate(timeout=60)
        # Nothing was installed: the run was cancelled before it started installing.
        self.assertEqual(process.returncode, 0, "\n".join(logged_lines(self.home)))

    def test_quick_keys_reach_the_window_and_dragging_its_top_moves_it(self):
        x = self.x_session()
        process = self.start(x.display, "--mode=1")
        window = x.find_visible_window(FRAME_TITLE, process)
        self.assertIsNotNone(window, "\n".join(logged_lines(self.home)))
        driver = InstallerWindow(x, StartedRun(process, self.home), ARTIFACTS, window)
        self.assertIsNotNone(driver.wait_for(PREFERENCES_SHOWN, timeout=60))

        # A key pressed and released at once (xdotool's "key") is seen every time: Return
        # commits the path field opened by a click on the path.
        for attempt in range(4):
            # The path's click area lies over the path, and once its field has been used it
            # shows no pointer shape of its own.
            self.assertTrue(driver.click(PATH_DISPLAY, "ActiveInputField", shaped=False),
                            attempt)
            before = driver.count(EVENT + "SetInstallPath")
            shown = driver.count(EVENT + "InstallPathBufferUpdated")
            # The field takes the keyboard focus on the frames after the logged click.
            time.sleep(0.3)
            x.run("xdotool", "key", "Return")
            self.assertTrue(driver.wait_for_another(EVENT + "SetInstallPath", before, 10),
                            "Return %d lost" % attempt)
            # The next click must find the path shown again, not the field it closed: a
            # click on the open field does not open it.
            self.assertTrue(driver.wait_for_another(EVENT + "InstallPathBufferUpdated", shown,
                                                    10), "path %d not shown again" % attempt)
        # Escape closes the cancel question, as its "Отмена" does.
        for attempt in range(3):
            self.assertTrue(driver.request_close())
            self.assertTrue(driver.shows_ring(CANCEL_KEEP, 188), "no cancel popup drawn")
            before = driver.count(EVENT + "CancelInstallDecision<false>")
            x.run("xdotool", "key", "Escape")
            self.assertTrue(driver.wait_for_another(EVENT + "CancelInstallDecision<false>",
                                                    before, 10), "Escape %d lost" % attempt)

        # Dragging the area above the page moves the undecorated window.
        left, top = x.geometry(window)[:2]
        x.run("xdotool", "mousemove", "--window", str(window), "400", "20", "mousedown", "1",
              "sleep", "0.2", "mousemove_relative", "--", "50", "30", "sleep", "0.2",
              "mouseup", "1")
        for _ in range(50):
            moved = x.geometry(window)[:2]
            if moved != (left, top):
                break
            time.sleep(0.05)
        self.assertEqual(moved, (left + 50, top + 30))
        self.assertIsNone(process.poll())

    def test_an_x_server_ending_while_the_window_is_made_ends_the_run_with_its_line(self):
        """The X server ends at a random moment of the run's start, as a desktop that goes
        away while the installer starts (a log-out, a dropped remote desktop): during the
        look at its screens, GLFW's start, the window's and its GL context's making, or the
        first frames. Every run ends with the installer's own line and code: 1 while the
        window is made (or 1 with the unreachable display's line when the server went before
        the first connection), 0 once the preferences page is up, where the loss cancels as
        the user would; never by a signal, never with Xlib's line, and nothing of the run is
        left running once it ended. Half the moments fall in the first half second, the
        window's first frames on a busy machine, where a software renderer may wait for good
        inside a frame. Three runs at a time keep the machine busy.
        INSTALLER_WINDOW_LOSS_RUNS sets the number of runs, for a longer loop by hand."""
        # Each run costs a good part of a minute under the sanitizers.
        default_runs = 24 if sanitizer_variables() else 120
        runs = int(os.environ.get("INSTALLER_WINDOW_LOSS_RUNS", default_runs))
        # The moments are drawn from the time the window takes to show here, its first
        # frame included.
        x = self.x_session()
        begun = time.monotonic()
        process = self.start(x.display, "--mode=1")
        self.assertIsNotNone(x.find_visible_window(FRAME_TITLE, process),
                             "\n".join(logged_lines(self.home)))
        span = time.monotonic() - begun
        self.stop(process)

        def one_run(number):
            home = tempfile.mkdtemp(prefix="installer-home-")
            try:
                server = XvfbSession()
                run = subprocess.Popen(
                    [PROGRAM, "--mode=1"], env={**self.env(server.display), "HOME": home},
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE, start_new_session=True)
                time.sleep(random.uniform(0, 0.5 if number // 2 % 2 else span))
                # Killed, or told to end, as a session's end does it.
                if number % 2:
                    server.process.kill()
                server.close()
                try:
                    err = run.communicate(timeout=120)[1].decode("utf-8", "replace")
                except subprocess.TimeoutExpired:
                    end_session(run.pid)
                    run.communicate()
                    return "no end", ""
                left = session_left(run.pid)
                if left:
                    end_session(run.pid)
                    return "left running", " ".join(left)
                verdict = self.loss_verdict(run.returncode, err)
                if verdict not in EXPECTED_LOSS_VERDICTS:
                    # What the run logged tells where it ended.
                    err += "\nits last lines:\n" + "\n".join(logged_lines(home)[-30:])
                return verdict, err
            finally:
                shutil.rmtree(home, True)

        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            verdicts = list(pool.map(one_run, range(runs)))
        counts = collections.Counter(verdict for verdict, _ in verdicts)
        print("display ended at a random moment of %.2f s, %d runs: %s" %
              (span, runs, dict(counts)), file=sys.stderr)
        wrong = [(verdict, err) for verdict, err in verdicts
                 if verdict not in EXPECTED_LOSS_VERDICTS]
        self.assertEqual(wrong[:3], [])
        # The moments reached into the window's making.
        self.assertGreater(counts["lost while made"], 0, counts)

    def test_a_display_lost_while_the_driver_holds_a_frame_ends_the_run_with_its_line(self):
        """The GL driver never comes back from a frame (the stand-in holds the run's glFinish
        for good, as a software renderer that waits for a display gone in the window's first
        frames) and the X server ends meanwhile: the run ends all the same, with the
        installer's own line and code, and leaves nothing running. The first frame is held
        before the window is shown, a later one while its page waits for the user."""
        variables = {"LD_PRELOAD": HELD_GL_FRAME}
        if "ASAN_OPTIONS" in os.environ:
            # The stand-in is loaded before the sanitizer's runtime, which refuses that by
            # default.
            variables["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        folder = tempfile.mkdtemp(prefix="installer-held-frame-")
        self.addCleanup(shutil.rmtree, folder, True)
        for frame in (1, 40):
            with self.subTest(frame=frame):
                x = self.x_session()
                held = os.path.join(folder, "held-%d" % frame)
                process = self.start(x.display, "--mode=1",
                                     env={**variables,
                                          "OVRA_HELD_GL_FRAME": "%d:%s" % (frame, held)})
                self.assertTrue(wait_for_file(held, process, 120),
                                "\n".join(logged_lines(self.home)))
                # Killed, as a session's end does it.
                x.process.kill()
                x.close()
                try:
                    err = process.communicate(timeout=120)[1].decode("utf-8", "replace")
                except subprocess.TimeoutExpired:
                    end_session(process.pid)
                    process.communicate(timeout=30)
                    self.fail("the run never ended:\n" + "\n".join(logged_lines(self.home)))
                self.assertEqual(self.loss_verdict(process.returncode, err), "lost on the page",
                                 err)
                self.assertEqual(session_left(process.pid), [])

    @staticmethod
    def loss_verdict(code, err):
        if code < 0:
            return "signal %d" % -code
        if "XIO" in err or "X connection to" in err:
            return "Xlib's line"
        lines = err.count(DISPLAY_LOST), err.count(NO_WINDOW)
        if lines == (1, 0) and code in (0, 1):
            return "lost on the page" if code == 0 else "lost while made"
        if lines == (0, 1) and code == 1:
            return "unreachable"
        return "code %d, %d lost lines, %d unreachable lines" % (code, *lines)

    def test_the_number_of_an_ended_display_is_served_by_no_later_session(self):
        """A run still holding the DISPLAY of a server that ended (one that has not yet
        connected, as in the loss case above) must find nobody there, never the server of a
        session started since, whose windows another test clicks."""
        ended = XvfbSession()
        display = ended.display
        ended.process.kill()
        ended.close()
        later = []
        for _ in range(3):
            later.append(XvfbSession())
            self.addCleanup(later[-1].close)
        self.assertNotIn(display, [x.display for x in later])

    def test_without_a_usable_display_a_window_mode_fails_at_once(self):
        # A display number above those Xvfb -displayfd and the sessions take, with no server.
        number = LAST_DISPLAY + 1 + os.getpid() % 20000
        while os.path.exists("/tmp/.X11-unix/X%d" % number):
            number += 1
        for display in (None, ":%d" % number):
            process = self.start(display, "--mode=1")
            out, err = process.communicate(timeout=60)
            lines = logged_lines(self.home) + err.decode("utf-8", "replace").splitlines()
            self.assertEqual(process.returncode, 1, (display, lines))
            created = [i for i, l in enumerate(lines)
                       if "ERROR" in l and "Could not create imgui render context" in l]
            failed = [i for i, l in enumerate(lines)
                      if "ERROR   <MainImpl> Could not instantiate Application" in l]
            self.assertEqual(len(created), 1, (display, lines))
            self.assertEqual(len(failed), 1, (display, lines))
            self.assertLess(created[0], failed[0])
            self.assertTrue(any(l.startswith("Glfw Error ") for l in lines), display)
            # The null back-ends are never tried for the installer.
            self.assertFalse(any("Forced backends" in l for l in lines), display)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    ARTIFACTS = os.path.abspath(sys.argv.pop(1))
    HELD_GL_FRAME = os.path.abspath(sys.argv.pop(1))
    unittest.main()
