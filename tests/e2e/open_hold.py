"""Holding a program at the moment it opens something: fanotify's permission events stop every
opening of a direct child of a watched folder until the test has looked at it, so that the
test acts at that moment however busy the machine (a look now and then comes too late when
the program is quick). Needs root and a kernel with fanotify's permission events.

    def seen(path):
        if path.endswith(".new"):
            ...  # the program waits in its opening of `path` meanwhile

    hold = HeldOpen(seen)
    hold.watch(folder)   # OSError without fanotify
    with hold:
        run = harness.run_installer(...)
"""
import ctypes
import os
import select
import struct
import threading

_FAN_CLOEXEC = 0x1
_FAN_CLASS_CONTENT = 0x4
_FAN_MARK_ADD = 0x1
_FAN_OPEN_PERM = 0x10000
_FAN_EVENT_ON_CHILD = 0x8000000
_FAN_ONDIR = 0x40000000
_FAN_ALLOW = 0x1
_AT_FDCWD = -100
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len, mask, fd, pid.
_EVENT = struct.Struct("IBBHQii")


def _libc():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                   ctypes.c_char_p]
    return libc


class HeldOpen:
    """While the block runs, every opening of a direct child (file or folder) of a watched
    folder waits until `seen(path)` has returned, on a thread of this object's own; then it
    goes on. An exception of `seen` ends the watch and leaves the block."""

    def __init__(self, seen):
        self.seen = seen
        self.error = None
        self._libc = _libc()
        self._fd = None
        self._thread = None

    def watch(self, folder):
        """Watches `folder` too, from now on (also from inside `seen`); OSError when fanotify
        cannot watch it."""
        if self._fd is None:
            fd = self._libc.fanotify_init(_FAN_CLOEXEC | _FAN_CLASS_CONTENT,
                                          os.O_RDONLY | os.O_CLOEXEC)
            if fd < 0:
                raise OSError(ctypes.get_errno(), "fanotify_init")
            self._fd = fd
        if self._libc.fanotify_mark(self._fd, _FAN_MARK_ADD,
                                    _FAN_OPEN_PERM | _FAN_EVENT_ON_CHILD | _FAN_ONDIR,
                                    _AT_FDCWD, folder.encode()) != 0:
            raise OSError(ctypes.get_errno(), "fanotify_mark " + folder)

    def __enter__(self):
        if self._fd is None:
            raise OSError("HeldOpen: no folder watched")
        self._stop_read, self._stop_write = os.pipe()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        os.write(self._stop_write, b"x")
        self._thread.join()
        self._fd = None
        os.close(self._stop_read)
        os.close(self._stop_write)
        if self.error is not None and exc[0] is None:
            raise self.error
        return False

    def _serve(self):
        try:
            while True:
                ready = select.select([self._fd, self._stop_read], [], [])[0]
                if self._stop_read in ready:
                    break
                data = os.read(self._fd, 4096)
                while data:
                    length, _, _, _, _, fd, _ = _EVENT.unpack_from(data)
                    data = data[length:]
                    if fd < 0:
                        continue
                    try:
                        self.seen(os.readlink(f"/proc/self/fd/{fd}"))
                    finally:
                        os.write(self._fd, struct.pack("iI", fd, _FAN_ALLOW))
                        os.close(fd)
        except BaseException as e:  # noqa: B902 (handed to the test's thread)
            self.error = e
        finally:
            # Openings still waiting go on as the watch ends.
            os.close(self._fd)
