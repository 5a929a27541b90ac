# SPDX-License-Identifier: GPL-3.0-or-later
"""A real X server (Xvfb) with the real program on it, driven with xdotool the
way a person would: windows found by their titles, clicks at the places the
window's layout puts its controls, keys and typing into the focused window."""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time


class Timeout(Exception):
    pass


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
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.runtime)
        self.wm = wm
        if wm:
            self._start_wm(wm)

    def _start_wm(self, wm):
        if not shutil.which(wm):
            raise RuntimeError(wm + " is not installed (tools/common.sh lists it)")
        # Its own configuration folder: the stock settings, nothing of the user's.
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.tmp, "config"))
        p = subprocess.Popen([wm, "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.procs.append(p)

        def managing():
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                               capture_output=True, text=True)
            return "window id" in r.stdout
        wait_for(wm + " to manage the display", managing, timeout=20)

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
        self.xdo("mousemove", "--sync", wx + x, wy + y)
        for m in modifiers:
            self.xdo("keydown", m)
        self.xdo("click", button)
        for m in reversed(modifiers):
            self.xdo("keyup", m)

    def pixel(self, x, y):
        """The (r, g, b) of the screen at (x, y)."""
        out = subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"1x1+{x}+{y}", "txt:-"],
                             env=self.env, capture_output=True, text=True, check=True).stdout
        # A header line, then "0,0: (r,g,b)  #RRGGBB  srgb(...)"
        hexcode = out.strip().splitlines()[-1].split("#")[1][:6]
        return tuple(int(hexcode[i:i + 2], 16) for i in (0, 2, 4))

    def read_text(self, x, y, w, h, candidates, font):
        """Which of the candidate texts the screen shows in the box (x, y, w, h):
        each is drawn in the same font and compared with the box's ink."""
        shot = os.path.join(self.tmp, "box.png")
        subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        "-colorspace", "gray", "-trim", "+repage", shot], env=self.env, check=True)
        size = subprocess.run(["identify", "-format", "%wx%h", shot], capture_output=True, text=True,
                              check=True).stdout.strip()
        best, best_score = None, None
        for i, text in enumerate(candidates):
            cand = os.path.join(self.tmp, f"cand{i}.png")
            subprocess.run(["/usr/bin/convert", "-size", "600x40", "xc:white", "-font", font, "-pointsize", "12",
                            "-fill", "black", "-annotate", "+2+25", text, "-colorspace", "gray", "-trim",
                            "+repage", "-resize", size + "!", cand], check=True)
            r = subprocess.run(["/usr/bin/compare", "-metric", "RMSE", shot, cand, "null:"],
                               capture_output=True, text=True)
            score = float(r.stderr.split("(")[1].split(")")[0])
            if best_score is None or score < best_score:
                best, best_score = text, score
        return best

    def click_until(self, wid, x, y, done, what, tries=4, wait=1.5):
        """Clicks, and clicks again while nothing happened, as a person would
        when a click did not take."""
        for _ in range(tries):
            self.click(wid, x, y)
            try:
                return wait_for(what, done, timeout=wait)
            except Timeout:
                pass
        raise Timeout("no click took: " + what)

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
        text = bytes(b for b in data[off:end] if 0x15 <= b <= 0xFE)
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
