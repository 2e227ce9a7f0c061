#!/usr/bin/env python3
"""The demonstration of the installer's main job, run by scripts/run_installer.sh, and of
its window modes, run by scripts/show_window.sh.

Starts the local update server in a sandbox with the demo application published, runs an
update check and a portable install of the demo application, prints each step's exit code
and where its logs were kept, then removes the sandbox. Ends with 0 only when every step
ended with the exit code expected of it.

With --window MODE it runs one window mode instead (FULL_INSTALL; DO_UPDATE and ASK_UPDATE
of an installed older version) against the same server. With DISPLAY set the window opens
there, for its user to go through, and the demonstration ends when the run and every
installer it started have ended; without DISPLAY (or with --xvfb) the window opens on an X
server of its own, the first page on which the run waits for its user is saved as
<logs>/<MODE>.png and the run is then ended.

Usage: demo.py <build folder> [--expect STEP=CODE ...] [--logs FOLDER]
       demo.py <build folder> --window MODE [--xvfb] [--logs FOLDER]
"""
import argparse
import os
import shutil
import signal
import sys
import time

import installer_window as w
from demo_packages import RECORD_VARIABLE, read_starts
from harness import Harness
from installer_logs import logs_folder
from sandbox import unavailable_reason
from x11_session import RENDERER_VARIABLES, XvfbSession

CURRENT_VERSION = "22.7248.45.0"
PUBLISHED_VERSION = "22.7248.46.0"
# This build's own version, as the server's installer version document gives it.
INSTALLER_VERSION = "22.7248.45.0"

# The steps in order: name, what it does, the installer's arguments.
STEPS = [
    ("CHECK_UPDATE", f"update check of an installed {CURRENT_VERSION} (server has "
                     f"{PUBLISHED_VERSION})",
     ["--mode=2", "--cur_version=" + CURRENT_VERSION, "--target=0"]),
    ("PORTABLE", "portable install and start of the demo application",
     ["--mode=0", "--target=0"]),
]

MEANINGS = {0: "success", 1: "failure", 2: "invalid options", 42: "newer version available",
            43: "no usable installation", 44: "failed after the new version was in place"}

# The window modes: their arguments (the installed folder follows for the updates), whether
# they update an installed CURRENT_VERSION, and the line logged with the first page on which
# the run waits for its user and the button drawn on it (its centre and width): the
# preferences page, the update's finish page, the update offer.
WINDOW_MODES = {
    "FULL_INSTALL": (["--mode=1"], False, w.PREFERENCES_SHOWN, w.INSTALL_BUTTON, 188),
    "DO_UPDATE": (["--mode=4", "--installer_mode_version=1", "--target=0"], True,
                  w.UPDATE_DONE, w.FINISH_BUTTON, 197),
    # The installed application passes its own version, which the offer shows.
    "ASK_UPDATE": (["--mode=6", "--installer_mode_version=1", "--target=0",
                    "--cur_version=" + CURRENT_VERSION], True,
                   "RECEIVED EVENT: ovra::zenkard::status::RemoteVersion", w.UPDATE_BUTTON, 188),
}


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--expect", action="append", default=[], metavar="STEP=CODE")
    parser.add_argument("--logs", help="where the steps' logs are kept "
                                       "(default: <build>/demo-logs)")
    parser.add_argument("--window", choices=sorted(WINDOW_MODES),
                        help="run this window mode instead of the main job")
    parser.add_argument("--xvfb", action="store_true",
                        help="show the window on an X server of its own, even with DISPLAY set")
    args = parser.parse_args()
    args.expected = {}
    for item in args.expect:
        step, _, code = item.partition("=")
        args.expected[step] = int(code)
    args.logs = os.path.abspath(args.logs or os.path.join(args.build, "demo-logs"))
    return args


def describe(code):
    return f"{code} ({MEANINGS.get(code, 'unexpected')})"


def run_step(h, name, what, installer_args, logs):
    print(f"\n== {name}: {what}", flush=True)
    print("   KvetAdminInstaller_linux " + " ".join(installer_args), flush=True)
    home = h.new_home()
    record = os.path.join(home, "demo-app-starts")
    seen = len(h.requests())
    run = h.run_installer(*installer_args, home=home, env={RECORD_VARIABLE: record})
    requests = h.requests()[seen:]
    for request in requests:
        print(f"   server: GET https://{request['host']}{request['path']}")
    if not requests:
        print("   server: no request")
    starts = [s for s in read_starts(record) if s["args"] != ["--target"]]
    if starts:
        print("   demo application started with: " + " ".join(starts[-1]["args"]))
    errors = [line for line in run.lines if "\tERROR\t" in line]
    if errors:
        print("   last error logged: " + errors[-1].split("\t")[-1].strip())
    kept = os.path.join(logs, name)
    if os.path.isdir(run.log_folder):
        shutil.copytree(run.log_folder, kept)
    print(f"   exit code {describe(run.code)}; logs in {kept}", flush=True)
    return run.code


def installers_left(h):
    """Whether an installer still runs in the sandbox: one the run started anew, under its own
    name or as a maintenance program, each with its mode on its command line."""
    return h.sandbox.run(["pgrep", "-f", "--", "--mode"]).returncode == 0


def show_window(h, mode, xvfb, logs):
    """Runs one window mode against the started server of `h`; its exit status."""
    installer_args, update, line, button, width = WINDOW_MODES[mode]
    home = h.new_home()
    if update:
        folder = h.install_app(h.demo_app(CURRENT_VERSION), home)
        # The maintenance program an installation leaves in its tree, which an accepted
        # update offer starts when the server has no newer installer.
        h.sandbox.run(["cp", h.installer_package(), os.path.join(folder, "maintenance")])
        h.site.publish_installer(h.installer_package(), INSTALLER_VERSION)
        installer_args = installer_args + ["--install_path=" + folder]
        print(f"Installed: the demo application {CURRENT_VERSION} in {folder}")
    print(f"\n== {mode}\n   KvetAdminInstaller_linux " + " ".join(installer_args), flush=True)
    env = {RECORD_VARIABLE: os.path.join(home, "demo-app-starts")}
    if xvfb:
        x = XvfbSession()
        env.update(x.env())
    else:
        env.update({k: os.environ[k] for k in ("DISPLAY", "XAUTHORITY") if k in os.environ})
        env.update(RENDERER_VARIABLES)
    run = h.start_installer(*installer_args, home=home, env=env)
    kept = os.path.join(logs, mode)
    try:
        if xvfb:
            code = save_first_page(x, run, mode, line, button, width, logs)
        else:
            print(f"   the window opens on {os.environ['DISPLAY']}; the demonstration ends "
                  "when it and every installer it started have ended", flush=True)
            code = run.finish(timeout=24 * 3600).code
            print(f"   exit code {describe(code)}", flush=True)
            while installers_left(h):
                # A process in another namespace: there is nothing to wait on but the next look.
                time.sleep(1)
    finally:
        if run.process.poll() is None:
            os.killpg(run.process.pid, signal.SIGKILL)
            run.process.communicate(timeout=60)
        if xvfb:
            x.close()
        if os.path.isdir(logs_folder(home)):
            shutil.copytree(logs_folder(home), kept)
    print(f"   logs in {kept}")
    return code


def save_first_page(x, run, mode, line, button, width, logs):
    """Waits for the first page on which the run waits for its user and saves its picture; 0
    when it was shown."""
    window = w.InstallerWindow(x, run, logs)
    found = window.wait_for(line, w.FAILED)
    if found is None or line not in found or window.window is None:
        print(f"   the page was not reached; last lines logged:\n{run.log_tail(20)}")
        return 1
    window.shows_ring(button, width)
    window.save(mode)
    print(f"   the window's first page: {os.path.join(logs, mode + '.png')}")
    return 0


def forget_logs(logs, names):
    """Removes the earlier demonstration's entries `names` (folders or files) of the folder
    `logs`, which is made when missing."""
    os.makedirs(logs, exist_ok=True)
    for name in names:
        path = os.path.join(logs, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)


def main():
    args = parse_args()
    reason = unavailable_reason()
    if reason:
        print("The demonstration cannot run here: " + reason.strip(), file=sys.stderr)
        return 1
    # Only what this run writes again is removed: the other steps' logs stay.
    if args.window:
        forget_logs(args.logs, [args.window, args.window + ".png"])
    else:
        forget_logs(args.logs, [name for name, _, _ in STEPS])
    if args.window:
        with Harness(args.build) as h:
            h.site.publish_app(h.demo_app(PUBLISHED_VERSION))
            h.start_server()
            return show_window(h, args.window, args.xvfb or not os.environ.get("DISPLAY"),
                               args.logs)
    results = []
    with Harness(args.build) as h:
        print(f"Local update server: https://{h.hosts.version()} and "
              f"https://{h.hosts.update()} (127.0.0.1 in a private network, test CA)")
        h.site.publish_app(h.demo_app(PUBLISHED_VERSION))
        h.start_server()
        for name, what, installer_args in STEPS:
            results.append((name, run_step(h, name, what, installer_args, args.logs)))

    print("\nstep          exit code                      expected")
    ok = True
    for name, code in results:
        expected = args.expected.get(name)
        matches = expected is None or code == expected
        ok = ok and matches
        shown = "-" if expected is None else describe(expected)
        print(f"{name:<13} {describe(code):<30} {shown}{'' if matches else '   MISMATCH'}")
    print(f"\nLogs: {args.logs}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
