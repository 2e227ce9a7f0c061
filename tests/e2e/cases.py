"""Test cases (subtests) that end what they started, passed or failed: a case that fails while
its installer waits for a click leaves it running for none of the next cases, nor until the
test's clean-up. A run left waiting would keep its window on a shared X server, where the
next case's look for the installer's window could find it instead of its own."""
import contextlib
import os
import signal
import unittest


def end_run(run):
    """Ends a run (the harness's StartedRun) a failed case left waiting for its user: its
    whole session, since the command that entered the sandbox passes no signal on."""
    if run.process.poll() is None:
        os.killpg(run.process.pid, signal.SIGKILL)
    run.process.communicate(timeout=30)


class CasesEndTheirRuns(unittest.TestCase):
    @contextlib.contextmanager
    def case(self, *msg, **params):
        """A subtest (subTest's arguments) whose end_with_case steps run as it ends."""
        with self.subTest(*msg, **params), contextlib.ExitStack() as ends:
            self._case_ends = ends
            try:
                yield
            finally:
                self._case_ends = None

    def end_with_case(self, step, *args):
        """Runs `step(*args)` when the current case ends (when the test ends, outside one)."""
        if getattr(self, "_case_ends", None) is not None:
            self._case_ends.callback(step, *args)
        else:
            self.addCleanup(step, *args)
