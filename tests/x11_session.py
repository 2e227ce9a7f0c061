"""An X server of the test's own and what the tests ask of it: finding a window, its
geometry, a screenshot, the pointer's shape, and the window manager's close request.

The server is Xvfb on a display number of the session's own; it is stopped when the session
ends. It runs with -noreset: by default it resets when its last client leaves, and a
connection made during the reset fails.

A number is never handed out twice by a test program, and programs start at random places
of a range far above the numbers Xvfb -displayfd picks (it takes the lowest free one): a
program whose server ended while a run still holds its DISPLAY (a run that has not yet
connected, an application it starts) must not find another test's server there, whose
windows and clicks it would then share.
"""
import ctypes
import itertools
import os
import random
import re
import struct
import subprocess
import time
import zlib


# What a program drawing on the session is given beside DISPLAY: Mesa's software renderer
# (llvmpipe) draws with a thread per processor by default; the windows are small, and on a
# busy machine every frame would wait until all those threads had been scheduled.
RENDERER_VARIABLES = {"LP_NUM_THREADS": "1"}


# The display numbers of the sessions (below those a test uses for a display nobody serves,
# from 40000); this program's go on from a random one.
FIRST_DISPLAY, LAST_DISPLAY = 1000, 39999
_displays = itertools.count(random.SystemRandom().randrange(FIRST_DISPLAY, LAST_DISPLAY + 1))
# Numbers tried for one session: another program's server may hold a few.
DISPLAY_ATTEMPTS = 50


def _next_display():
    return FIRST_DISPLAY + (next(_displays) - FIRST_DISPLAY) % (LAST_DISPLAY - FIRST_DISPLAY + 1)


class XvfbSession:
    def __init__(self, screen="1024x768x24"):
        for _ in range(DISPLAY_ATTEMPTS):
            number = _next_display()
            # Xvfb writes the number once it listens; it ends without it when another
            # server holds the number.
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-noreset", "-screen",
                 "0", screen, "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end, "rb") as pipe:
                ready = pipe.readline().strip()
            if ready == str(number).encode():
                self.display = ":%d" % number
                return
            self.close()
        raise RuntimeError("Xvfb did not start on any of %d display numbers" % DISPLAY_ATTEMPTS)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=30)

    def env(self):
        return {"DISPLAY": self.display, **RENDERER_VARIABLES}

    def run(self, *args):
        return subprocess.run(list(args), env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, timeout=30)

    def find_visible_window(self, name, process=None, timeout=60):
        """The id of the mapped window whose name matches, once `process` (or any program,
        without one) has shown it; None when the process ends first or the time runs out."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and (process is None or process.poll() is None):
            found = self.run("xdotool", "search", "--onlyvisible", "--name", name)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            # xdotool has no wait for a window to appear; poll gently.
            time.sleep(0.1)
        return None

    def geometry(self, window):
        """(x, y, width, height, viewable) from xwininfo."""
        out = self.run("xwininfo", "-id", str(window)).stdout.decode()

        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"), "IsViewable" in out)

    def screenshot(self, window=None):
        """An Image of the root window (or of one window), taken with xwd."""
        target = ["-id", str(window)] if window else ["-root"]
        data = self.run("xwd", "-silent", *target).stdout
        return read_xwd(data)

    def cursor_name(self):
        """The name of the pointer's shape the server shows now ("left_ptr", "hand2", ...:
        the one the window under the pointer set), read with the XFixes extension; empty for
        a shape without a name."""
        x11 = ctypes.CDLL("libX11.so.6")
        xfixes = ctypes.CDLL("libXfixes.so.3")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class CursorImage(ctypes.Structure):
            _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                        ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                        ("cursor_serial", ctypes.c_ulong),
                        ("pixels", ctypes.POINTER(ctypes.c_ulong)), ("atom", ctypes.c_ulong),
                        ("name", ctypes.c_char_p)]

        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot open " + self.display)
        try:
            image = xfixes.XFixesGetCursorImage(display)
            if not image:
                raise RuntimeError("no cursor image from " + self.display)
            name = (image.contents.name or b"").decode("ascii", "replace")
            x11.XFree(image)
            return name
        finally:
            x11.XCloseDisplay(display)

    def request_close(self, window):
        """Sends what a window manager sends when the user closes the window: a
        WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot open " + self.display)
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                raise RuntimeError("XSendEvent failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)


def read_xwd(data):
    """Decodes a ZPixmap XWD image of 24 or 32 bits per pixel (as Xvfb's 24-bit screens
    give) into an Image."""
    header = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    masks = header[14:17]
    ncolors = header[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("unsupported XWD image")
    step = bits_per_pixel // 8
    # The byte of each channel within a pixel, for 8-bit channels.
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    if any(mask >> shift != 0xFF or shift % 8 for mask, shift in zip(masks, shifts)):
        raise ValueError("unsupported XWD channel masks")
    positions = [shift // 8 if byte_order == 0 else step - 1 - shift // 8 for shift in shifts]
    offset = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        for channel, position in enumerate(positions):
            row[channel::3] = line[position::step]
        rows.append(bytes(row))
    return Image(width, height, rows)


class Image:
    """8-bit RGB pixels, rows top to bottom."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        return tuple(self.rows[y][3 * x: 3 * x + 3])

    def crop(self, left, top, width, height):
        return Image(width, height,
                     [row[3 * left: 3 * (left + width)] for row in self.rows[top:top + height]])

    def write_png(self, path):
        raw = b"".join(b"\x00" + row for row in self.rows)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))
