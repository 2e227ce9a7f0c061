#!/usr/bin/env python3
"""The first process of a private network, mount and process namespace (run by unshare).

It brings the loopback interface up, mounts the given files over the system's (hosts file,
certificate folder), puts a tmpfs over each given folder, prints "READY" and then waits
until its standard input closes, reaping the orphans it adopts. When it ends, the namespaces
go with every process in them.

Usage: sandbox_init.py <config.json>, the config naming "binds" ([source, target] pairs),
"private" (folders to hide behind a tmpfs) and "scratch" (a folder of the run it may use).
"""
import json
import os
import signal
import subprocess
import sys


def mount(*args):
    subprocess.run(["mount", *args], check=True, stdin=subprocess.DEVNULL)


def make_private(folder, scratch):
    """Puts an empty tmpfs over `folder`; when it does not exist, over its nearest existing
    parent, whose entries are mounted back, so that nothing is created on the machine."""
    if os.path.isdir(folder):
        mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", folder)
        return
    parent = os.path.dirname(folder.rstrip("/"))
    while not os.path.isdir(parent):
        parent = os.path.dirname(parent)
    original = os.path.join(scratch, "original" + parent.replace("/", "_"))
    os.makedirs(original)
    mount("--rbind", parent, original)
    mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", parent)
    for name in os.listdir(original):
        source = os.path.join(original, name)
        target = os.path.join(parent, name)
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
            continue
        if os.path.isdir(source):
            os.mkdir(target)
        else:
            open(target, "w").close()
        mount("--rbind", source, target)
    os.makedirs(folder)


def reap_children(*_):
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        pass


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for source, target in config["binds"]:
        mount("--bind", source, target)
    for folder in config["private"]:
        make_private(folder, config["scratch"])
    # As the first process of the namespace it adopts every orphan, and must reap them.
    signal.signal(signal.SIGCHLD, reap_children)
    print("READY", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
