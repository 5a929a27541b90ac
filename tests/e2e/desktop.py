# SPDX-License-Identifier: GPL-3.0-or-later
"""A real X server (Xvfb) with the real program on it, driven with xdotool the
way a person would: windows found by their titles, clicks at the places the
window's layout puts its controls, keys and typing into the focused window."""

import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time


class Timeout(Exception):
    pass


class NoMatch(AssertionError):
    """The screen shows none of the texts a road expected there, or cannot
    tell two of them apart: the road fails with what was compared."""


# read_text's judgement, by the worst word's difference (root mean square of
# the grey levels, 0 the same, 1 black for white). The texts the roads read
# score 0.13-0.23 against their own rendering, and 0.35 or more against any
# other candidate; a word shape that differs scores 1.
TEXT_MATCH_LIMIT = 0.30     # above this the screen shows none of the texts
TEXT_MATCH_MARGIN = 0.08    # the best must beat the next by this much
# Blank columns that part two words (a space at 12 pixels is 3 or more;
# letters of a word are at most 1 apart).
WORD_GAP = 3
# Longer than a double click (Qt's interval is 400 ms), so two clicks at one
# place are never taken as one double click.
SETTLE = 0.8


def wait_for(what, check, timeout=20.0, interval=0.05):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Timeout("timed out waiting for " + what)
        time.sleep(interval)


class Desktop:
    """An Xvfb display of its own; everything started on it is torn down by PID.
    With wm="openbox" a real window manager runs on it, as on a desktop: it
    decides which window has the focus when one closes, and keeps boxes with
    the windows they belong to."""

    def __init__(self, width=1024, height=768, wm=None):
        self.procs = []
        self.repeated_clicks = []
        self.tmp = tempfile.mkdtemp(prefix="darvel-e2e.")
        self.runtime = os.path.join(self.tmp, "xdg")
        os.mkdir(self.runtime, 0o700)
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        # A data folder of its own: what the program keeps there (its
        # autosaves) never reaches the user's, nor another road's.
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.runtime, XDG_DATA_HOME=os.path.join(self.tmp, "data"))
        self.wm = wm
        if wm:
            self._start_wm(wm)

    def _start_wm(self, wm):
        if not shutil.which(wm):
            raise RuntimeError(wm + " is not installed (tools/common.sh lists it)")
        # Its own configuration folder: the stock settings, nothing of the user's.
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.tmp, "config"))

        def managing():
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                               capture_output=True, text=True)
            return "window id" in r.stdout

        # On a loaded machine a window manager now and then gives up while the
        # display is still settling: one that has exited is started once more.
        for _ in range(2):
            p = subprocess.Popen([wm, "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            self.procs.append(p)
            wait_for(wm + " to manage the display",
                     lambda: managing() or p.poll() is not None, timeout=45)
            if p.poll() is None:
                return
        raise RuntimeError(f"{wm} exited with {p.returncode} before managing the display")

    def close(self):
        for p in self.procs + [self.xvfb]:
            self.stop(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- programs -----------------------------------------------------------
    def start(self, argv, cwd=None):
        with open(os.path.join(self.tmp, "app.out"), "ab") as out:
            p = subprocess.Popen(argv, env=self.env, cwd=cwd or self.tmp, stdout=out,
                                 stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def app_output(self):
        try:
            with open(os.path.join(self.tmp, "app.out"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    # --- xdotool --------------------------------------------------------------
    def xdo(self, *args, check=True):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                           capture_output=True, text=True)
        if check and r.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
        return r.stdout.strip()

    def find(self, title):
        """Visible windows whose title is exactly `title`."""
        out = self.xdo("search", "--onlyvisible", "--name", "^" + _regex(title) + "$", check=False)
        return [int(w) for w in out.split()] if out else []

    def wait_window(self, title, timeout=20.0):
        return wait_for(f"window '{title}'", lambda: (self.find(title) or [None])[0], timeout)

    def wait_gone(self, wid, timeout=20.0):
        def gone():
            r = subprocess.run(["xdotool", "getwindowgeometry", str(wid)], env=self.env,
                               capture_output=True, text=True)
            if r.returncode != 0:
                return True
            vis = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env,
                                 capture_output=True, text=True).stdout
            return "IsUnMapped" in vis or "IsUnviewable" in vis
        wait_for(f"window {wid} to close", gone, timeout)

    def geometry(self, wid):
        out = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        vals = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    vals[key] = int(line.split(":")[1])
        return (vals["Absolute upper-left X"], vals["Absolute upper-left Y"], vals["Width"], vals["Height"])

    def click(self, wid, x, y, button=1, modifiers=()):
        """Click at (x, y) inside the window."""
        wx, wy, _, _ = self.geometry(wid)
        self.move_pointer(wx + x, wy + y)
        for m in modifiers:
            self.xdo("keydown", m)
        self.xdo("click", button)
        for m in reversed(modifiers):
            self.xdo("keyup", m)

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen and waits until it is
        there. A pointer already there is left alone: xdotool's --sync then
        waits for a motion that never comes (15 s, after a key press)."""
        out = self.xdo("getmouselocation", "--shell")
        at = dict(line.split("=", 1) for line in out.split())
        if (int(at["X"]), int(at["Y"])) != (x, y):
            self.xdo("mousemove", "--sync", x, y)

    def pixel(self, x, y):
        """The (r, g, b) of the screen at (x, y)."""
        out = subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"1x1+{x}+{y}", "txt:-"],
                             env=self.env, capture_output=True, text=True, check=True).stdout
        # A header line, then "0,0: (r,g,b)  #RRGGBB  srgb(...)"
        hexcode = out.strip().splitlines()[-1].split("#")[1][:6]
        return tuple(int(hexcode[i:i + 2], 16) for i in (0, 2, 4))

    def read_text(self, x, y, w, h, candidates, font):
        """Which of the candidate texts the screen shows in the box (x, y,
        w, h); see match_text. NoMatch fails the road when it is none of
        them, or not clearly one."""
        shot = os.path.join(self.tmp, "box.png")
        subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        "-colorspace", "gray", "-trim", "+repage", shot], env=self.env, check=True)
        return match_text(shot, candidates, font, f"the box ({x}, {y}, {w}x{h})")

    def click_until(self, wid, x, y, done, what, tries=3, wait=3.0):
        """Clicks at (x, y) until done() holds, and returns what it returned.
        Without a window manager Xvfb now and then loses the first press
        after a window closed, so a click that did not take is repeated, as
        a person would; but a repeat may not hide a fault. A click is only
        repeated after a wait long enough that a slow answer to it is not
        taken for a lost one; each repeat is written to stderr and kept in
        self.repeated_clicks; and a result reached only after a repeat must
        still hold a moment later, past the double click interval, so a
        second click that undid or changed what the first did fails the
        road here."""
        for attempt in range(1, tries + 1):
            self.click(wid, x, y)
            try:
                result = wait_for(what, done, timeout=wait)
            except Timeout:
                if attempt == tries:
                    break
                print(f"click {attempt} at ({x}, {y}) for {what} did not take; clicking again", file=sys.stderr)
                self.repeated_clicks.append(what)
                continue
            if attempt > 1:
                time.sleep(SETTLE)
                if not done():
                    raise AssertionError(f"{what}: reached after click {attempt}, then lost again: "
                                         "a repeated click changed what the first did")
            return result
        raise Timeout(f"no click took: {what} ({tries} clicks at ({x}, {y}), {wait:.1f} s after each)")

    def focus(self, wid):
        # Without a window manager focus is given explicitly before keys;
        # with one, it is asked to activate the window, as a click would.
        if self.wm:
            self.xdo("windowactivate", "--sync", wid, check=False)
        else:
            self.xdo("windowfocus", "--sync", wid, check=False)

    def active_window(self):
        """The window the window manager has made active, or None."""
        out = self.xdo("getactivewindow", check=False)
        return int(out) if out.isdigit() else None

    def transient_for(self, wid):
        """The window `wid` declares itself to belong to (WM_TRANSIENT_FOR), or None."""
        out = subprocess.run(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"], env=self.env,
                             capture_output=True, text=True).stdout
        if "window id #" not in out:
            return None
        return int(out.split("#")[1].split()[0], 16)

    def key_focused(self, *keys):
        """Keys to whatever window has the focus now, as a person types."""
        self.xdo("key", "--delay", 30, *keys)

    def type_focused(self, text):
        self.xdo("type", "--delay", 10, text)

    def key(self, wid, *keys):
        self.focus(wid)
        self.xdo("key", "--delay", 30, *keys)

    def type(self, wid, text):
        self.focus(wid)
        self.xdo("type", "--delay", 10, text)

    def screenshot(self, path):
        subprocess.run(["/usr/bin/import", "-window", "root", path], env=self.env, check=True)


def match_text(picture, candidates, font, where="the picture"):
    """Which of the candidate texts the picture (trimmed to its ink) shows.
    Each is drawn in the same font and compared with the picture's ink word
    by word: the same number of words, each word's drawing stretched to the
    width of the word in the picture (the program's and ImageMagick's glyph
    advances differ by a pixel here and there) and aligned at the top. The
    best must be a match (TEXT_MATCH_LIMIT) and clearly better than the next
    (TEXT_MATCH_MARGIN); otherwise NoMatch names every candidate's score, and
    the picture is kept in the current folder."""
    screen = _gray([picture])
    scored = sorted(((_text_score(screen, text, font), text) for text in candidates), key=lambda st: st[0][0])
    (best_score, _), best = scored[0]
    if best_score <= TEXT_MATCH_LIMIT and (len(scored) == 1 or scored[1][0][0] - best_score >= TEXT_MATCH_MARGIN):
        return best
    if best_score > TEXT_MATCH_LIMIT:
        verdict = f"none of the texts (the best scores {best_score:.3f}, over {TEXT_MATCH_LIMIT})"
    else:
        verdict = f"no text clearly: {best!r} and {scored[1][1]!r} score within {TEXT_MATCH_MARGIN}"
    kept = os.path.abspath(f"e2e-text-{os.getpid()}-{int(time.time() * 1000)}.png")
    shutil.copy(picture, kept)
    table = "; ".join(f"{text!r}: {score:.3f} ({why})" for (score, why), text in scored)
    raise NoMatch(f"{where} shows {verdict}; scores: {table}; picture kept as {kept}")


def _gray(convert_args):
    """(width, height, grey bytes row by row) of the image convert makes."""
    out = subprocess.run(["/usr/bin/convert", *convert_args, "-colorspace", "gray", "-depth", "8", "pgm:-"],
                         capture_output=True, check=True).stdout
    _, width, height, _, pixels = out.split(maxsplit=4)
    width, height = int(width), int(height)
    return width, height, pixels[:width * height]


def _words(image):
    """The (first, past last) columns of each word of ink, left to right."""
    width, height, px = image
    lo, hi = min(px, default=255), max(px, default=255)
    if hi - lo < 64:
        return []   # no ink at all
    cut = (lo + hi) // 2
    ink = [any(px[row * width + col] < cut for row in range(height)) for col in range(width)]
    words, start, end, gap = [], None, 0, 0
    for col, on in enumerate(ink + [False] * WORD_GAP):
        if on:
            if start is None:
                start = col
            gap, end = 0, col + 1
        elif start is not None:
            gap += 1
            if gap >= WORD_GAP:
                words.append((start, end))
                start = None
    return words


def _columns(image, first, last):
    width, height, px = image
    return b"".join(px[row * width + first:row * width + last] for row in range(height))


def _text_score(screen, text, font):
    """How far the screen's ink is from the text drawn in the font: the
    worst word's difference, and what was compared."""
    drawn = _gray(["-size", "1200x60", "xc:white", "-font", font, "-pointsize", "12", "-fill", "black",
                   "-annotate", "+4+30", text, "-trim", "+repage"]) if text else (1, 1, b"\xff")
    on_screen, in_drawing = _words(screen), _words(drawn)
    if len(on_screen) != len(in_drawing):
        return 1.0, f"{len(on_screen)} words on screen, {len(in_drawing)} drawn"
    if not on_screen:
        return 0.0, "both blank"
    _, height, _ = screen
    worst = 0.0
    for (s0, s1), (d0, d1) in zip(on_screen, in_drawing):
        width = s1 - s0
        word = subprocess.run(
            ["/usr/bin/convert", "-size", f"{d1 - d0}x{drawn[1]}", "-depth", "8", "gray:-",
             "-resize", f"{width}x{drawn[1]}!", "-background", "white", "-gravity", "north",
             "-extent", f"{width}x{height}", "-depth", "8", "gray:-"],
            input=_columns(drawn, d0, d1), capture_output=True, check=True).stdout
        mine = _columns(screen, s0, s1)
        diff = math.sqrt(sum((a - b) ** 2 for a, b in zip(mine, word)) / len(mine)) / 255
        worst = max(worst, diff)
    return worst, f"{len(on_screen)} words"


def _regex(text):
    out = []
    for ch in text:
        out.append("\\" + ch if ch in ".^$*+?()[]{}|\\" else ch)
    return "".join(out)


# --- def files ---------------------------------------------------------------
def def_bytes(entries):
    """entries: list of (string_id, text bytes). Laid out as the editor writes."""
    n = len(entries)
    out = bytearray(struct.pack("<II", n, 0))
    pos = 8 + 8 * n
    for sid, text in entries:
        out += struct.pack("<iI", sid, pos)
        pos += len(text) + 1
    for _, text in entries:
        out += text + b"\0"
    return bytes(out)


def read_def(data):
    """The (string_id, text) pairs of a def file, texts filtered as the editor reads them."""
    n, _ = struct.unpack_from("<II", data, 0)
    result = []
    for i in range(n & 0xFFFF):
        sid, off = struct.unpack_from("<iI", data, 8 + 8 * i)
        end = data.index(b"\0", off)
        # Like the program's reader: 0x01-0x14 are dropped, but for the line
        # breaks (0x0A, 0x0D); 0xFF is a letter in several code pages.
        text = bytes(b for b in data[off:end] if not (0x01 <= b <= 0x14) or b in (0x0A, 0x0D))
        result.append((sid, text))
    return result


def wait_file(path, timeout=20.0):
    def ready():
        try:
            return os.path.getsize(path) > 0
        except OSError:
            return False
    wait_for("file " + path, ready, timeout)
    with open(path, "rb") as f:
        return f.read()


# --- watching the screen --------------------------------------------------------
class ScreenWatch:
    """Reads a box of the screen straight from the X server (a few
    milliseconds a look, where `import` takes a tenth of a second), to time
    what a person sees change."""

    def __init__(self, display):
        import ctypes
        self._c = ctypes
        self._x = ctypes.CDLL("libX11.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XGetImage.restype = ctypes.POINTER(_XImage)
        self._x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._dpy = self._x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError("cannot open display " + display)
        self._root = self._x.XDefaultRootWindow(self._dpy)
        self._xtest = ctypes.CDLL("libXtst.so.6")
        self._xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    def press(self, keysym):
        """Presses and releases a key (keysym 0xff0d is Return) at once, and
        returns the monotonic time the server had it: xdotool takes a few
        milliseconds to start before its key goes out."""
        code = self._x.XKeysymToKeycode(self._dpy, keysym)
        self._xtest.XTestFakeKeyEvent(self._dpy, code, 1, 0)
        self._xtest.XTestFakeKeyEvent(self._dpy, code, 0, 0)
        self._x.XSync(self._dpy, 0)
        return time.monotonic()

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def grab(self, x, y, w, h):
        """The box's pixels as bytes (the server's own layout)."""
        z_pixmap, all_planes = 2, (1 << 64) - 1
        image = self._x.XGetImage(self._dpy, self._root, x, y, w, h, all_planes, z_pixmap)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            return self._c.string_at(image.contents.data, image.contents.bytes_per_line * h)
        finally:
            image.contents.destroy_image(image)

    def until_still(self, box, still=1.5, timeout=30.0, interval=0.002):
        """Looks at the box until it has not changed for `still` seconds, and
        returns the looks as (monotonic time, pixels), the last the box's
        final state."""
        looks = []
        end = time.monotonic() + timeout
        while True:
            now = time.monotonic()
            pixels = self.grab(*box)
            if not looks or looks[-1][1] != pixels:
                looks.append((now, pixels))
            elif now - looks[-1][0] >= still:
                return looks
            if now > end:
                raise Timeout("the screen did not settle")
            time.sleep(interval)


def _ximage_type():
    import ctypes

    class XImage(ctypes.Structure):
        pass
    destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))
    XImage._fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p), ("destroy_image_fn", destroy)]

    def destroy_image(self, pointer):
        return self.destroy_image_fn(pointer)
    XImage.destroy_image = destroy_image
    return XImage


_XImage = _ximage_type()
