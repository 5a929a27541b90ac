# SPDX-License-Identifier: GPL-3.0-or-later
"""Roads of a program started the way a desktop starts it: with a file from
the file manager ("Open with", a double click) or from a terminal, and with
the code page of the user's language. Under Xvfb, driven with xdotool; what
the grid shows is read from its pixels, what was typed from the saved file."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import ScreenWatch, def_bytes, read_def  # noqa: E402
import test_roads  # noqa: E402
from test_roads import RoadKit, ROW_H, row_y, MEMO, VALIDATE, OPEN_TITLE, OPEN_X, TOOL_Y  # noqa: E402

DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                             "darvel-editor.desktop")

# The grid's font (Times New Roman bold, which the system replaces with
# Liberation Serif).
GRID_FONT = test_roads.STATUS_FONT
# The text column at the starting size: after the 55 + 64 + 64 pixels of the
# fixed columns, to a little short of its right end.
TEXT_LEFT, TEXT_WIDTH = 188, 320


class DesktopRoads(RoadKit):
    def start_with(self, *args):
        # A settings folder of the road's own: no code page remembered from
        # another run.
        self.d.env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        plain = self.d.start
        self.d.start = lambda argv, cwd=None: plain(list(argv) + list(args), cwd)
        try:
            return super().start_program()
        finally:
            self.d.start = plain

    def keyboard(self, layout):
        subprocess.run(["setxkbmap", "-display", self.d.display, "-layout", layout], check=True)
        # The program takes the new layout from the server's notice.
        time.sleep(0.7)

    def grid_text(self, row, candidates):
        x, y, _, _ = self.d.geometry(self.main)
        top = y + row_y(row) - ROW_H // 2 + 1
        return self.d.read_text(x + TEXT_LEFT, top, TEXT_WIDTH, ROW_H - 2, candidates, GRID_FONT)

    def status_text(self, candidates):
        x, y, _, h = self.d.geometry(self.main)
        return self.d.read_text(x + 3, y + h - 17, 144, 14, candidates, GRID_FONT)

    def desktop_arguments(self, path):
        """The arguments a file manager gives the program for "Open with":
        the menu entry's Exec line, its field code %f replaced by the file as
        one argument, as the freedesktop rules for desktop entries say."""
        with open(DESKTOP_ENTRY, encoding="utf-8") as f:
            exec_line = next(line.split("=", 1)[1].strip() for line in f if line.startswith("Exec="))
        words = exec_line.split()
        self.assertEqual(words[0], "DarvelEditor")
        self.assertIn("%f", words, "the menu entry does not pass the file")
        return [path if w == "%f" else w for w in words[1:]]

    # --- the roads --------------------------------------------------------
    def test_file_on_command_line(self):
        entries = [(7, b"Greetings from the start"), (8, b"Second line"), (9, b"EndOfFile!")]
        # A name with a blank, as file managers pass them.
        src = self.write_def("started texts.def", entries)
        self.start_with(*self.desktop_arguments(src))
        # Row 2 made current, so row 1 shows as any other row.
        self.click_row(2)
        self.assertEqual(self.grid_text(1, ["Greetings from the start", "Second line", "EndOfFile!", ""]),
                         "Greetings from the start")
        self.assertEqual(self.status_text(["File loaded", "Click \"Open\" ...", "Reading string : 0001"]),
                         "File loaded")
        # The table is the file's: Save as writes it back unchanged.
        saved = self.save_as(os.path.join(self.work, "copy.def"))
        self.assertEqual(saved, def_bytes(entries))
        self.assert_alive()

    def test_codepage_on_command_line(self):
        hello, world = "Привет".encode("cp1251"), "Мир".encode("cp1251")
        entries = [(1, hello), (2, b"old"), (3, b"EndOfFile!")]
        src = self.write_def("cyrillic.def", entries)
        self.start_with("--codepage", "windows-1251", src)
        self.click_row(2)
        self.assertEqual(self.grid_text(1, ["Привет", hello.decode("cp1252"), "old", "Мир"]), "Привет")
        # Typed Cyrillic goes into the table as windows-1251 bytes.
        self.d.click(self.main, *MEMO)
        self.d.key(self.main, "ctrl+a")
        # Typed on a Russian keyboard layout, as a person typing Russian
        # does. (Without it xdotool maps a spare key anew for each letter, and
        # a key pressed right after its mapping changed is now and then lost.)
        self.keyboard("ru")
        self.d.type(self.main, "Мир")
        self.keyboard("us")
        self.d.click(self.main, *VALIDATE)
        saved = self.save_as(os.path.join(self.work, "typed.def"))
        self.assertEqual(read_def(saved), [(1, hello), (2, world), (3, b"EndOfFile!")])
        self.assert_alive()

    def test_reference_filter_and_fix_under_openbox(self):
        original = [(1, b"Open the file"), (2, b"Save %s as %d"), (3, b"Close the window."), (4, b"Print"),
                    (5, b"Quit"), (6, b"EndOfFile!")]
        translated = [(1, b"Ouvrir le fichier"), (2, b"Enregistrer %s"), (3, b"Fermer la fen\xeatre"),
                      (4, b"Print"), (5, b"Quitter"), (6, b"EndOfFile!")]
        self.start_with("--reference", self.write_def("en.def", original), self.write_def("fr.def", translated))
        # Ctrl+F: the filter bar takes the keys; "er" leaves rows 1, 2, 3 and 5.
        self.d.key(self.main, "ctrl+f")
        self.d.type_focused("er")
        # F8: the first row with a problem (row 2 lost a placeholder; row 3
        # its full stop).
        self.d.key_focused("F8")
        time.sleep(0.5)
        shot = os.environ.get("DARVEL_SCREENSHOT")
        if shot:
            self.d.screenshot(shot)
        # The editor box, right of the reference box, holds row 2's text:
        # the missing placeholder typed at its end, then Validate.
        self.d.click(self.main, MEMO[0] + 260, MEMO[1])
        self.d.key(self.main, "ctrl+End")
        self.d.type(self.main, " sous %d")
        self.d.click(self.main, *VALIDATE)
        saved = self.save_as(os.path.join(self.work, "fixed.def"))
        want = list(translated)
        want[1] = (2, b"Enregistrer %s sous %d")
        self.assert_saved(saved, want)
        self.assert_alive()

    def test_open_to_texts_painted_under_openbox(self):
        """How long a person waits for a large file: from Enter in the Open
        dialog until the grid shows the file's texts as it finally does. A
        printed figure (the median of five Opens, two files taken in turn),
        not a bar: the time depends on the machine."""
        files = []
        for name, word in (("first.def", b"Alpha"), ("second.def", b"Bravo")):
            entries = [(i, b"%s text number %d" % (word, i)) for i in range(1, 65535)]
            files.append((self.write_def(name, entries + [(65535, b"EndOfFile!")]), word.decode()))
        self.start_with()
        x, y, _, _ = self.d.geometry(self.main)
        # Rows 1 to 6 of the text column.
        box = (x + TEXT_LEFT, y + row_y(1) - ROW_H // 2, TEXT_WIDTH, ROW_H * 6)
        watch = ScreenWatch(self.d.display)
        self.addCleanup(watch.close)
        times = []
        last_final = watch.grab(*box)
        for turn in range(5):
            path, word = files[turn % 2]
            self.d.click_until(self.main, OPEN_X, TOOL_Y, lambda: (self.d.find(OPEN_TITLE) or [None])[0],
                               "window " + OPEN_TITLE)
            dlg = self.d.wait_window(OPEN_TITLE)
            self.d.key(dlg, "ctrl+a")
            self.d.type(dlg, path)
            time.sleep(0.3)  # the name typed has settled in the box
            enter = watch.press(0xFF0D)
            looks = watch.until_still(box)
            final_at, final = looks[-1]
            self.assertNotEqual(final, last_final, "the grid does not show the other file")
            last_final = final
            times.append((final_at - enter) * 1000)
            self.assertEqual(self.grid_text(2, ["Alpha text number 2", "Bravo text number 2"]),
                             word + " text number 2")
        times.sort()
        print(f"Open of 65,535 strings on a real X server with openbox, Enter in the Open dialog to the "
              f"texts painted: median {times[2]:.0f} ms (five Opens: "
              + ", ".join(f"{t:.0f}" for t in times) + " ms)", flush=True)
        self.assert_alive()


if __name__ == "__main__":
    unittest.main(verbosity=2)
