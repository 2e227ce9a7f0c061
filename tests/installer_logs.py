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

    A reconfigured prefix starts a second file: lines are ordered by their time stamp, then
    by the file that was made first, then by their place in the file.
    """
    entries = []
    pattern = os.path.join(logs_folder(home), "*", "*-events*.log")
    for path in glob.glob(pattern):
        made = os.stat(path).st_ctime_ns
        with open(path, encoding="utf-8", errors="replace") as f:
            for index, line in enumerate(f.read().splitlines()):
                entries.append((line.split("\t", 1)[0], made, index, line))
    entries.sort()
    return [entry[3] for entry in entries]
