# SPDX-License-Identifier: GPL-3.0-or-later
"""What a translator sees of darvel-def's PO export in a PO editor: Debian's
Poedit opens the file under Xvfb with a window manager, with a home and
settings folders of its own (nothing of the user's, no first-run state).
A PO whose name gives the language opens without the red "Language of the
translation isn't set" bar, and saving it (Ctrl+S) brings no error box; a
PO whose name gives none shows both, so the judge is seen to see them.
Poedit opens the file straight away, with no first-run window; one that
came instead would fail the road with the titles on the screen. Runs only
where poedit is installed."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Timeout, def_bytes, wait_for  # noqa: E402

NOT_INSTALLED = "poedit is not installed: the PO editor's judgement of the export is left out"

ENTRIES = [(10, b"Open file"), (11, b"Save file"), (12, b"Quit the game")]


def is_bar_red(rgb):
    # The warning bar's red, (237, 54, 54) in Poedit 3.2.
    r, g, b = rgb
    return r > 200 and g < 90 and b < 90


def is_selection_blue(rgb):
    # The selected first row of the list, (53, 132, 228): the file is loaded.
    r, g, b = rgb
    return r < 90 and 100 < g < 170 and b > 200


class PoEditor(unittest.TestCase):
    def setUp(self):
        if not shutil.which("poedit"):
            self.skipTest(NOT_INSTALLED)
        self.darvel_def = os.environ.get("DARVEL_DEF", "")
        if not os.path.isfile(self.darvel_def):
            self.skipTest("DARVEL_DEF does not name the built darvel-def")
        self.work = tempfile.mkdtemp(prefix="darvel-po-editor.")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        with open(os.path.join(self.work, "menu.def"), "wb") as f:
            f.write(def_bytes(ENTRIES))
        self.d = Desktop(1024, 768, wm="openbox")
        self.addCleanup(self.d.close)

    # --- helpers --------------------------------------------------------------
    def export(self, name):
        out = os.path.join(self.work, name)
        r = subprocess.run([self.darvel_def, "export", os.path.join(self.work, "menu.def"), "-o", out],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return out

    def start_poedit(self, path):
        # A home of its own for each start: Poedit keeps one instance a user
        # and would hand the file to the one before.
        home = tempfile.mkdtemp(prefix="home.", dir=self.work)
        env = dict(self.d.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1")
        with open(os.path.join(self.work, "poedit.out"), "ab") as out:
            p = subprocess.Popen(["poedit", path], env=env, cwd=self.work, stdout=out, stderr=subprocess.STDOUT)
        # Poedit does not end on SIGTERM: it is killed, by its PID, at the end.
        self.addCleanup(self.kill, p)
        return p

    @staticmethod
    def kill(p):
        if p.poll() is None:
            p.kill()
        p.wait()

    def visible_titles(self):
        out = self.d.xdo("search", "--onlyvisible", "--name", ".", check=False)
        titles = {}
        for wid in out.split():
            name = self.d.xdo("getwindowname", wid, check=False)
            if name:
                titles[int(wid)] = name
        return titles

    def file_window(self, name):
        def found():
            for wid, title in self.visible_titles().items():
                if title.startswith(name + " ") and title.endswith("Poedit"):
                    return wid
            return None
        try:
            return wait_for(f"Poedit's window of {name}", found, timeout=40)
        except Timeout:
            self.fail(f"no Poedit window for {name}; windows: {sorted(self.visible_titles().values())}\n"
                      + self.poedit_output())

    def colours(self, wid, *tests):
        """How many of the window's pixels (every third of every third row)
        pass each test of (r, g, b)."""
        x, y, w, h = self.d.geometry(wid)
        data = subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                               "-depth", "8", "ppm:-"], env=self.d.env, capture_output=True, check=True).stdout
        # P6, width, height, maximum, then the samples.
        fields = data.split(maxsplit=4)
        width, height, body = int(fields[1]), int(fields[2]), fields[4]
        counts = [0] * len(tests)
        for row in range(0, height, 3):
            line = body[row * width * 3:(row + 1) * width * 3]
            for rgb in zip(line[0::9], line[1::9], line[2::9]):
                for i, test in enumerate(tests):
                    if test(rgb):
                        counts[i] += 1
        return counts

    def poedit_output(self):
        try:
            with open(os.path.join(self.work, "poedit.out"), "rb") as f:
                return f.read().decode(errors="replace")[-3000:]
        except OSError:
            return ""

    def screenshot(self, name):
        """Kept in DARVEL_E2E_SHOTS when it names a folder, to look at."""
        keep = os.environ.get("DARVEL_E2E_SHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            self.d.screenshot(os.path.join(keep, name))

    def saved_by_poedit(self, path):
        with open(path, encoding="utf-8") as f:
            return "X-Generator: Poedit" in f.read()

    # --- the road ---------------------------------------------------------------
    def test_exported_po_opens_and_saves_without_complaint(self):
        # (output name, whether Poedit should complain of the language)
        cases = [("fr.po", False), ("texts.po", True)]
        for name, complains in cases:
            with self.subTest(name):
                self.check_in_poedit(name, complains)

    def check_in_poedit(self, name, complains):
        path = self.export(name)
        with open(path, encoding="utf-8") as f:
            written = f.read()
        p = self.start_poedit(path)
        wid = self.file_window(name)
        others = set(self.visible_titles()) - {wid}

        # Loaded when the first row shows selected; the language bar comes
        # with the file, before that.
        def red_once_loaded():
            blue, red = self.colours(wid, is_selection_blue, is_bar_red)
            return [red] if blue > 50 else None
        red = wait_for(f"{name} to show its rows", red_once_loaded, timeout=30)[0]
        self.screenshot(f"poedit-{name}-opened.png")
        if complains:
            self.assertGreater(red, 2000, f"{name}: no red language bar to be seen")
        else:
            self.assertLess(red, 20, f"{name}: Poedit shows a red bar ({red} red pixels)")

        # Ctrl+S: Poedit writes the file and compiles it with msgfmt, and
        # shows what msgfmt complained of in a box of its own.
        mo = os.path.splitext(path)[0] + ".mo"
        self.d.key(wid, "ctrl+s")
        wait_for(f"Poedit to save {name}",
                 lambda: os.path.exists(mo) and self.saved_by_poedit(path),
                 timeout=30)

        def boxes():
            return {w: t for w, t in self.visible_titles().items() if w != wid and w not in others}
        if complains:
            shown = wait_for("the box of what the save found", boxes, timeout=15)
            self.screenshot(f"poedit-{name}-saved.png")
            self.assertTrue(any("Error" in t or "Validation" in t for t in shown.values()), shown)
        else:
            # The box would come as soon as the file is compiled, which it is.
            time.sleep(1.5)
            self.screenshot(f"poedit-{name}-saved.png")
            self.assertEqual(boxes(), {}, f"{name}: Poedit showed a box on saving")
            with open(path, encoding="utf-8") as f:
                saved = f.read()
            self.assertIn('"Language: fr\\n"', written)
            self.assertIn('"Language: fr\\n"', saved)
        self.kill(p)


if __name__ == "__main__":
    unittest.main(verbosity=2)
