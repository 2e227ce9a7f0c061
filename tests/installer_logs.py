"""Reading what a run of the installer logged: its events files under the program folder."""
import glob
import os
import shutil


def logs_folder(home):
    return os.path.join(home, ".KvetAdmin", "logs")


def clear_logs(home):
    """Removes earlier runs' log files, so that a run reads only its own lines."""
    shutil.rmtree(logs_folder(home), ignore_errors=True)


# When each events file was first seen (its change time then), by path: the order of the
# files, which must not change while runs that share a home go on writing to them.
_first_seen = {}


def logged_lines(home):
    """The lines of every events file of the run, in the order they were written.

    A reconfigured prefix starts a second file after the first, so files are taken in the
    order they were made; a record of several lines keeps its lines together. A file keeps
    its place once seen: a file's change time moves with every write, so runs that share a
    home and write at once would otherwise swap their files, and a run's lines counted from
    an earlier count of lines (StartedRun.earlier_lines) would be another run's.
    """
    pattern = os.path.join(logs_folder(home), "*", "*-events*.log")
    found = glob.glob(pattern)
    for path in [p for p in _first_seen if p.startswith(logs_folder(home) + os.sep)]:
        if path not in found:
            del _first_seen[path]  # removed (clear_logs): a new file may take its name
    for path in found:
        if path not in _first_seen:
            try:
                _first_seen[path] = os.stat(path).st_ctime_ns
            except FileNotFoundError:
                continue
    paths = sorted((p for p in found if p in _first_seen), key=lambda p: (_first_seen[p], p))
    lines = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines.extend(f.read().splitlines())
    return lines
