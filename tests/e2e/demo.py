#!/usr/bin/env python3
"""The demonstration of the installer's main job, run by scripts/run_installer.sh.

Starts the local update server in a sandbox with the demo application published, runs an
update check and a portable install of the demo application, prints each step's exit code
and where its logs were kept, then removes the sandbox. Ends with 0 only when every step
ended with the exit code expected of it.

Usage: demo.py <build folder> [--expect STEP=CODE ...] [--logs FOLDER]
"""
import argparse
import os
import shutil
import sys

from demo_packages import RECORD_VARIABLE, read_starts
from harness import Harness
from sandbox import unavailable_reason

CURRENT_VERSION = "22.7248.45.0"
PUBLISHED_VERSION = "22.7248.46.0"

# The steps in order: name, what it does, the installer's arguments.
STEPS = [
    ("CHECK_UPDATE", f"update check of an installed {CURRENT_VERSION} (server has "
                     f"{PUBLISHED_VERSION})",
     ["--mode=2", "--cur_version=" + CURRENT_VERSION, "--target=0"]),
    ("PORTABLE", "portable install and start of the demo application",
     ["--mode=0", "--target=0"]),
]

MEANINGS = {0: "success", 1: "failure", 2: "invalid options", 42: "newer version available",
            43: "no usable installation"}


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--expect", action="append", default=[], metavar="STEP=CODE")
    parser.add_argument("--logs", help="where the steps' logs are kept "
                                       "(default: <build>/demo-logs)")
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


def main():
    args = parse_args()
    reason = unavailable_reason()
    if reason:
        print("The demonstration cannot run here: " + reason.strip(), file=sys.stderr)
        return 1
    shutil.rmtree(args.logs, ignore_errors=True)
    os.makedirs(args.logs)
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
