"""Reading what a run of the installer logged: its events files under the program folder."""
import glob
import os
import shutil


def logs_folder(home):
    return os.path.join(home, ".KvetAdmin", "logs")


def clear_logs(home):
    """Removes earlier runs' log files, so that a run reads only its own lines."""
    shutil.rmtree(logs_folder(home), ignore_errors=True)


def logged_lines(home):
    """The lines of every events file of the run, in the order they were written.

    A reconfigured prefix starts a second file after the first, so files are taken in the
    order they were made; a record of several lines keeps its lines together.
    """
    pattern = os.path.join(logs_folder(home), "*", "*-events*.log")
    paths = sorted(glob.glob(pattern), key=lambda p: (os.stat(p).st_ctime_ns, p))
    lines = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines.extend(f.read().splitlines())
    return lines
