"""Driving the installer's window as its user does: clicking its pages' and popups' buttons
with xdotool on an X server of the test's own, waiting for what the run logs, and keeping a
screenshot of each page and popup reached.

The positions come from the window's layout: the pages are drawn in a content area at
(40, 40) of the 800x700 frame; the popups are centred in the frame, their button row 356
wide and 48 high, 48 above the popup's lower edge, the primary button (188 wide) on its
right, the secondary one (168 wide) on its left, or the primary one alone in its middle.
"""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from installer_logs import logged_lines  # noqa: E402

# The frame's title, as xdotool searches it.
FRAME_TITLE = "KvetAdmin"
FRAME_SIZE = (800, 700)
CONTENT_ORIGIN = (40, 40)

EVENT = "RECEIVED EVENT: ovra::zenkard::events::"
PREFERENCES_SHOWN = EVENT + "SetPreferences"
INSTALL_DONE = "Installation finished, wait user"
UPDATE_DONE = "Update finished, wait user"
FAILED = "Installer got error!"


def _page_button(left, top, width, height=48):
    """The centre of a page's button placed at (left, top) of the content area."""
    return (CONTENT_ORIGIN[0] + left + width // 2, CONTENT_ORIGIN[1] + top + height // 2)


# The failure pages by what failed: (title, sub-title, the start of the text), as the window
# logs a page's texts once it shows them.
PAGE_LOGGED = "Failure page: "
DOWNLOAD_FAILED = ("Не удалось установить Kvet Admin", "Ошибка скачивания",
                   "Не удалось связаться с сервером, проверьте соединение с интернетом")
UNPACK_FAILED = ("Не удалось установить Kvet Admin", "Ошибка распаковки",
                 "Архив поврежден, проверьте настройки антивируса")
WRITE_FAILED = ("Не удалось установить Kvet Admin", "Ошибка записи данных",
                "Недостаточно места на диске или диск поврежден")
# The package manager's refusal: its reason follows the text.
REFUSED = ("Не удалось установить Kvet Admin", "Ошибка установки пакета",
           "Системный менеджер пакетов отклонил пакет:")
START_FAILED = ("Не удалось запустить Kvet Admin", "Ошибка запуска",
                "Не удалось запустить установленное приложение, проверьте настройки антивируса")
# The trust rules refused the program: their reason follows the text.
START_REFUSED = ("Не удалось запустить Kvet Admin", "Ошибка запуска",
                 "Установленное приложение не запущено:")


def page_line(page):
    """The start of the logged line of the failure page `page` (one of the above)."""
    return PAGE_LOGGED + ". ".join(page)


def undrawable(text):
    """The characters of `text` that the window's text fonts do not hold, which it would draw
    as "?": those outside the ranges its font atlas is built with (glyph_ranges.h)."""
    header = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
        __file__)))), "installer", "app", "gui", "glyph_ranges.h")
    with open(header, encoding="utf-8") as f:
        body = re.search(r"kTextGlyphRanges\[\]\s*=\s*\{([^}]*)\}", f.read()).group(1)
    bounds = [int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]+", body)]
    ranges = list(zip(bounds[0::2], bounds[1::2]))
    return sorted({c for c in text if not any(low <= ord(c) <= high for low, high in ranges)})


# The preferences page's "Установить", the new-version page's "Обновить".
INSTALL_BUTTON = _page_button(532, 534, 188)
UPDATE_BUTTON = INSTALL_BUTTON
# The finished page's "Начать работу" (drawn 9 to the left of its place).
FINISH_BUTTON = _page_button(532 - 9, 534, 197)
# The preferences page's install path, which a click opens for editing: the path row at
# (0, 541), the path 34 right of the folder icon.
PATH_DISPLAY = (CONTENT_ORIGIN[0] + 34 + 60, CONTENT_ORIGIN[1] + 541 + 16)
# The failure page's "Завершить".
FAIL_BUTTON = _page_button(1, 534, 188)
# The failure page's title (white, from (0, 180) of the content area, 42 high) and its
# sub-title and text below it (from (0, 254)): (left, top, width, height) in the window.
FAIL_TITLE_BOX = (CONTENT_ORIGIN[0], CONTENT_ORIGIN[1] + 180, 511, 42)
FAIL_TEXT_BOX = (CONTENT_ORIGIN[0], CONTENT_ORIGIN[1] + 254, 494, 90)
# The frame's own close button: the cross, 24 square, in the top controls' corner 40 from
# the frame's top right corner.
FRAME_CLOSE_BUTTON = (FRAME_SIZE[0] - 40 - 12, 40 + 12)


def _popup_row_centre(height):
    """The centre of the button row of a popup of this height."""
    top = (FRAME_SIZE[1] - height) // 2
    return FRAME_SIZE[0] // 2, top + height - 48 - 24


# A place of the frame where no page or popup puts a control (near its lower left corner):
# the window shows the arrow there.
BACKDROP_SPOT = (8, FRAME_SIZE[1] - 8)
# The pointer's shape the window shows where the pointer meets no control it can press.
ARROW = "left_ptr"

PATH_ISSUE_OK = _popup_row_centre(256)
_CANCEL_ROW = _popup_row_centre(232)
# The cancel question: "Отмена" keeps installing, "Прервать" ends the run.
CANCEL_KEEP = (_CANCEL_ROW[0] + 178 - 94, _CANCEL_ROW[1])
CANCEL_STOP = (_CANCEL_ROW[0] - 178 + 84, _CANCEL_ROW[1])


class Miss:
    """A wait on the window that did not come true: false, and what a failed assertion on it
    prints (its repr) says what was waited for, what the window showed and what the run
    logged last."""

    def __init__(self, text):
        self.text = text

    def __bool__(self):
        return False

    def __repr__(self):
        return self.text


class InstallerWindow:
    """One started run's window on `x` (an XvfbSession); `run` is the harness's StartedRun."""

    # Pictures kept by misses so far, for their names.
    _misses = 0

    def __init__(self, x, run, artifacts, window=None, held=True):
        self.x = x
        self.run = run
        self.artifacts = artifacts
        self.window = window
        # False for the window of an installer the run started anew, whose process the test
        # does not hold: waits then end only on their time-outs.
        self.own = held

    def ended(self):
        return self.own and self.run.process.poll() is not None

    def wait_for(self, *texts, timeout=180):
        """The first logged line holding one of `texts` (None when the run ends first); finds
        the window once it has been shown."""
        line = self.run.wait_for_line(*texts, timeout=timeout)
        if line is not None and self.window is None:
            self.window = self.x.find_visible_window(FRAME_TITLE, self.run.process)
        return line

    def count(self, text):
        return sum(text in line for line in logged_lines(self.run.home))

    def wait_for_another(self, text, before, timeout=60):
        """Waits until `text` has been logged more often than `before` times; a Miss when
        it never is."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.count(text) > before:
                return True
            if self.ended():
                return self.count(text) > before or self.miss("%r logged again" % text)
            time.sleep(0.1)
        return self.miss("%r logged again within %s s" % (text, timeout))

    def miss(self, awaited):
        """The Miss of a wait for `awaited`: the pointer's shape, whether the run ended, its
        last lines; the window's picture is kept as miss-<n>.png beside the others."""
        try:
            shape = self.x.cursor_name()
        except (OSError, RuntimeError):
            shape = "unknown: the display is gone"
        state = ("ended with %s" % self.run.process.returncode if self.ended()
                 else "running")
        kept = ""
        if self.artifacts and self.window is not None:
            InstallerWindow._misses += 1
            name = "miss-%d-%d" % (os.getpid(), InstallerWindow._misses)
            try:
                self.save(name)
                kept = ", picture " + name + ".png"
            except (OSError, ValueError, struct.error):
                pass
        tail = "\n".join(logged_lines(self.run.home)[self.run.earlier_lines:][-20:])
        return Miss("no %s (pointer %r, run %s%s); its last lines:\n%s"
                    % (awaited, shape, state, kept, tail))

    def shows_ring(self, centre, width, timeout=30):
        """Whether the window draws (within `timeout`) the orange ring of a rounded button of
        this width centred at `centre`: its left edge crosses the button's middle line."""
        left = centre[0] - width // 2
        deadline = time.monotonic() + timeout
        while True:
            picture = self.x.screenshot(self.window)
            if any(_is_orange(picture.pixel(x_, centre[1])) for x_ in range(left - 3, left + 4)):
                return True
            if time.monotonic() > deadline or self.ended():
                return False
            time.sleep(0.05)

    def shows_failure_texts(self, timeout=30):
        """Whether the window draws (within `timeout`) the failure page's title and, below
        it, its text: white glyphs in each box. An empty page shows only the backdrop there."""
        deadline = time.monotonic() + timeout
        while True:
            picture = self.x.screenshot(self.window)
            if all(_white_pixels(picture, box) >= 40 for box in (FAIL_TITLE_BOX, FAIL_TEXT_BOX)):
                return True
            if time.monotonic() > deadline or self.ended():
                return False
            time.sleep(0.05)

    def is_mapped(self):
        """Whether the window is on the screen; False once it is unmapped or gone."""
        info = self.x.run("xwininfo", "-id", str(self.window))
        return info.returncode == 0 and b"IsViewable" in info.stdout

    def wait_until_unmapped(self, timeout=60):
        """Whether the window left the screen (unmapped, or gone with its run) within
        `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while self.is_mapped():
            if time.monotonic() > deadline:
                return False
            # X has no wait for another client's unmap; poll gently.
            time.sleep(0.1)
        return True

    def point_at(self, centre, timeout=60, shaped=True):
        """Moves the pointer onto the control at `centre` and waits until the window has
        taken the move; False when it never does. The window reads the pointer once a frame,
        and a press is the control's only on a frame that drew it under the pointer, enabled
        and not under a popup: on a busy machine the next frame may come long after the move,
        and the page or popup of the last one drawn may not be the one the test waits for.
        Such a frame shows the control's pointer shape (a hand, a text cursor) instead of the
        backdrop's arrow; the pointer goes to the backdrop first, so that the shape seen is
        the one this move brought. The move is sent again until it is taken. A control that
        shows no shape of its own (`shaped` false) is only moved to."""
        if not shaped:
            self.move_pointer(centre)
            return True
        deadline = time.monotonic() + timeout
        for spot, arrow in ((BACKDROP_SPOT, True), (centre, False)):
            while True:
                self.move_pointer(spot)
                if (self.x.cursor_name() == ARROW) == arrow:
                    break
                if self.ended() or time.monotonic() > deadline:
                    return self.miss("%s shape at %s" % ("arrow" if arrow else "control's", spot))
                # The shape changes with a frame of another process: look again shortly.
                time.sleep(0.05)
        return True

    def move_pointer(self, spot):
        self.x.run("xdotool", "mousemove", "--window", str(self.window), str(spot[0]),
                   str(spot[1]))

    def click(self, centre, event, timeout=60, shaped=True):
        """Clicks the button at `centre` once the window has taken the pointer's move there
        (point_at, `shaped` as there) and waits for the logged `event` the click raises;
        False when either never comes."""
        before = self.count(EVENT + event)
        pointed = self.point_at(centre, timeout, shaped)
        if not pointed:
            return pointed
        self.x.run("xdotool", "click", "1")
        return self.wait_for_another(EVENT + event, before, timeout)

    def request_close(self):
        """The window manager's close request; False when the window never takes it."""
        before = self.count(EVENT + "CancelInstallClicked")
        self.x.request_close(self.window)
        return self.wait_for_another(EVENT + "CancelInstallClicked", before)

    def click_close_button(self):
        """The frame's own close button; False when the click never lands."""
        return self.click(FRAME_CLOSE_BUTTON, "CancelInstallClicked")

    def save(self, name):
        """Saves the window's picture as <artifacts>/<name>.png; returns the picture."""
        picture = self.x.screenshot(self.window)
        os.makedirs(self.artifacts, exist_ok=True)
        picture.write_png(os.path.join(self.artifacts, name + ".png"))
        return picture


def _white_pixels(picture, box):
    left, top, width, height = box
    return sum(all(c >= 0xE0 for c in picture.pixel(x_, y_))
               for y_ in range(top, top + height) for x_ in range(left, left + width))


def _is_orange(pixel):
    return all(abs(a - b) <= 40 for a, b in zip(pixel, (0xF4, 0x78, 0x43)))
