"""A private network, mount and process namespace in which commands run as on the machine.

Inside it the loopback interface is up and is the only network; the hosts file and the
system's certificate folder are the run's own; the given folders (the rpm database, the
install prefix) are empty tmpfs mounts. Nothing done inside changes the machine, and every
process started inside ends when the sandbox is closed.

    with Sandbox(workdir, binds=[(hosts, "/etc/hosts")], private=["/var/lib/rpm"]) as box:
        box.run(["curl", "https://..."])
"""
import json
import os
import select
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The exit code CTest takes as a skipped test.
SKIP_CODE = 77


def unavailable_reason():
    """Why sandboxes cannot be made here, or None when they can."""
    if os.geteuid() != 0:
        return "the end-to-end tests need root (private namespaces and mounts)"
    for tool in ("unshare", "nsenter", "ip", "mount"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            return f"the end-to-end tests need the {tool} command"
    probe = subprocess.run(["unshare", "--net", "--mount", "--pid", "--fork", "true"],
                           capture_output=True, stdin=subprocess.DEVNULL)
    if probe.returncode != 0:
        return "unshare refused private namespaces: " + probe.stderr.decode(errors="replace")
    return None


def skip_unless_available():
    """Ends the test program with CTest's skip code when no sandbox can be made."""
    reason = unavailable_reason()
    if reason:
        print("SKIPPED: " + reason.strip(), flush=True)
        sys.exit(SKIP_CODE)


def read_ready_line(process, what, timeout):
    """Waits for a line starting with "READY" on the process's output and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError(f"{what} did not become ready within {timeout} s")
        readable, _, _ = select.select([process.stdout], [], [], left)
        if not readable:
            continue
        line = process.stdout.readline().decode("utf-8", "replace")
        if not line:
            err = process.stderr.read().decode("utf-8", "replace") if process.stderr else ""
            raise RuntimeError(f"{what} ended before it was ready "
                               f"(code {process.wait()}): {err}")
        if line.startswith("READY"):
            return line.strip()


class Sandbox:
    def __init__(self, workdir, binds=(), private=()):
        self.workdir = workdir
        self.binds = [list(b) for b in binds]
        self.private = list(private)
        self._init = None
        self.pid = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        scratch = os.path.join(self.workdir, "sandbox")
        os.makedirs(scratch, exist_ok=True)
        config = os.path.join(scratch, "config.json")
        with open(config, "w", encoding="utf-8") as f:
            json.dump({"binds": self.binds, "private": self.private, "scratch": scratch}, f)
        self._init = subprocess.Popen(
            ["unshare", "--net", "--mount", "--propagation", "private", "--pid", "--fork",
             "--kill-child", "--mount-proc", sys.executable,
             os.path.join(HERE, "sandbox_init.py"), config],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            read_ready_line(self._init, "the sandbox", 60)
            self.pid = self._first_child(self._init.pid)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _first_child(pid):
        # unshare forks the namespace's first process; commands enter the namespaces by its
        # process id.
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as f:
            return int(f.read().split()[0])

    def command(self, args):
        """`args` wrapped so that they run inside the sandbox."""
        return ["nsenter", "--target", str(self.pid), "--net", "--mount", "--pid", "--",
                *args]

    def popen(self, args, **kwargs):
        return subprocess.Popen(self.command(args), **kwargs)

    def run(self, args, timeout=120, check=False):
        """Runs a command inside, in a session of its own, and returns its CompletedProcess
        with the output captured. On a time-out the whole session is killed (nsenter passes
        no signal on) and TimeoutExpired is raised."""
        command = self.command(args)
        with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, start_new_session=True) as process:
            try:
                out, err = process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                # Not read to the end: a program started detached may still hold the pipes.
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                raise
        completed = subprocess.CompletedProcess(command, process.returncode, out, err)
        if check:
            completed.check_returncode()
        return completed

    def mount_tmpfs(self, folder, size, owner=None):
        """A tmpfs of `size` (mount's size text, e.g. "64k") over `folder`, inside only; its
        top folder (mode 1777) belongs to the user id `owner`, root's when None."""
        self.run(["mkdir", "-p", folder], check=True)
        owned = f",uid={owner},gid={owner}" if owner is not None else ""
        self.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=1777{owned}", "tmpfs",
                  folder], check=True)

    def close(self):
        if self._init is None:
            return
        init, self._init = self._init, None
        try:
            init.stdin.close()
        except OSError:
            pass
        try:
            init.wait(timeout=30)
        except subprocess.TimeoutExpired:
            init.kill()
            init.wait()
        init.stdout.close()
        init.stderr.close()
