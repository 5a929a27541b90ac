# SPDX-License-Identifier: GPL-3.0-or-later
"""A person's roads through the real program, under Xvfb, with xdotool.

Every road starts the built program on a display of its own, waits out (or
closes) the splash, and then uses only the mouse and the keyboard: toolbar
clicks at the buttons' places, typing into the real file dialogs, clicks on
grid rows. Results are read from the files the program writes and, where a
file cannot tell, from the window's pixels.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, _regex, def_bytes, read_def, wait_file, wait_for  # noqa: E402

EDITOR = os.environ.get("DARVEL_EDITOR", "")
MAIN_TITLE = "Darvel def file editor"
OPEN_TITLE = "Open Darvel def file"
SAVE_TITLE = "Saving def file..."
SEARCH_TITLE = "Searching in string table"
IMPORT_TITLE = "Import strings"
REPLACE_TITLE = "Find and Replace"

# Places inside the main window at its starting size (572 x 349), from its
# layout: the toolbar's buttons are 45 wide with spacers of 21, 45 and 45
# between the groups; the grid's rows are 17 high under a 17 high header;
# the editor box and the Validate button fill the bottom panel.
W, H = 572, 349
TOOL_Y = 20
OPEN_X, SAVE_X, IMPORT_X, SEARCH_X, UNDO_X, ABOUT_X = 22, 67, 133, 223, 268, 358
GRID_TOP = 71            # the grid's panel starts under the 71 high top panel
ROW_H = 17
TEXT_X = 300             # inside column 3 ("String Text")
MEMO = (200, 295)
VALIDATE = (543, 292)
SPLASH_CLOSE = (616, 16)  # the splash's close button, inside the splash
NEUTRAL = (450, 58)       # beside the label under the toolbar
# The status bar's font (Times New Roman bold 12 px, which the system
# replaces with Liberation Serif).
STATUS_FONT = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf"


def row_y(row):
    # One pixel of frame, the header row, then the string rows.
    return GRID_TOP + 1 + ROW_H * row + ROW_H // 2


def sample_entries(n=6):
    return [(1000 + i, b"Text number %d" % i) for i in range(1, n + 1)]


class RoadKit(unittest.TestCase):
    """The steps a person takes, for every file of roads; no road of its own."""

    def setUp(self):
        if not EDITOR or not os.access(EDITOR, os.X_OK):
            self.skipTest("DARVEL_EDITOR does not name the built program")
        # Roads about focus and ownership run under a real window manager.
        self.d = Desktop(wm="openbox" if self._testMethodName.endswith("_under_openbox") else None)
        self.addCleanup(self.d.close)
        self.work = self.d.tmp

    # --- steps a person takes ---------------------------------------------
    def start_program(self):
        for attempt in (1, 2):
            self.proc = self.d.start([EDITOR])
            try:
                self.main = wait_for("the main window", self.find_main, timeout=30)
                break
            except Exception:
                print("no main window; the program", "ended with " + str(self.proc.returncode)
                      if self.proc.poll() is not None else "is still running", file=sys.stderr)
                print(self.d.app_output(), file=sys.stderr)
                windows = self.d.xdo("search", "--name", ".*", check=False).split()
                print("windows:", [(w, self.d.xdo("getwindowname", w, check=False)) for w in windows],
                      file=sys.stderr)
                if attempt == 2:
                    raise
                # A machine under heavy load once left the first start without
                # a window: a person would start it again.
                self.d.stop(self.proc)
        self.root = self.d.xdo("search", "--maxdepth", "0", "--name", ".*", check=False).split()[0]
        # There is no window manager to hand the new window the focus, as a
        # desktop would: give it, and the splash comes up over the main
        # window on that first activation. A person closes it with its button.
        def splash_up():
            found = self._splash()
            if not found:
                # Focus taken away and given again, so the window sees a
                # fresh focus-in even if the first came before it was ready.
                self.d.xdo("windowfocus", "--sync", self.root, check=False)
                self.d.focus(self.main)
            return found
        try:
            splash = wait_for("the splash", splash_up, timeout=8, interval=0.2)
        except Exception:
            # Rarely the server never tells the new window it has the focus,
            # so the splash never comes; it would have closed itself by now.
            print("the splash did not show; going on", file=sys.stderr)
            return self.main
        self.d.click(splash, *SPLASH_CLOSE)
        self.d.wait_gone(splash)
        return self.main

    def find_main(self):
        """The main window, by its title alone or with the file it shows
        (a file named at start may open before the window is looked for)."""
        out = self.d.xdo("search", "--onlyvisible", "--name",
                         "^(.* \u2013 )?" + _regex(MAIN_TITLE) + "$", check=False)
        return int(out.split()[0]) if out.split() else None

    def _splash(self):
        for wid in self.d.xdo("search", "--onlyvisible", "--class", "DarvelEditor", check=False).split():
            x, y, w, h = self.d.geometry(int(wid))
            if (w, h) == (635, 403):
                return int(wid)
        return None

    def file_dialog(self, button_x, title, path):
        self.d.click_until(self.main, button_x, TOOL_Y, lambda: (self.d.find(title) or [None])[0],
                           "window " + title)
        dlg = self.d.wait_window(title)
        # The name box may start with the last name chosen: replace it.
        self.d.key(dlg, "ctrl+a")
        self.d.type(dlg, path)
        self.d.key(dlg, "Return")
        self.d.wait_gone(dlg)
        self.back_to_main()

    def back_to_main(self):
        # Without a window manager the first press on the main window after
        # a dialog may be lost: a person clicks on a neutral place first.
        self.d.click(self.main, *NEUTRAL)

    def open_file(self, path):
        self.file_dialog(OPEN_X, OPEN_TITLE, path)

    def save_as(self, path):
        self.file_dialog(SAVE_X, SAVE_TITLE, path)
        return wait_file(path)

    def click_row(self, row):
        # The row is current when its text cell shows the selection colour.
        x, y, _, _ = self.d.geometry(self.main)
        def selected():
            r, g, b = self.d.pixel(x + TEXT_X, y + row_y(row))
            return b > 120 and b - r > 60
        self.d.click_until(self.main, TEXT_X, row_y(row), selected, f"row {row} to become current")

    def write_def(self, name, entries):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(def_bytes(entries))
        return path

    def assert_saved(self, saved, want):
        # The texts first, for a readable difference; then every byte.
        self.assertEqual(read_def(saved), want)
        self.assertEqual(saved, def_bytes(want))

    def assert_alive(self):
        self.assertIsNone(self.proc.poll(), "the program ended:\n" + self.d.app_output())


class Roads(RoadKit):
    def test_edit_validate_save(self):
        entries = sample_entries()
        src = self.write_def("texts.def", entries)
        self.start_program()
        self.open_file(src)
        self.click_row(3)
        self.d.click(self.main, *MEMO)
        self.d.key(self.main, "ctrl+End")
        self.d.type(self.main, " edited")
        self.d.click(self.main, *VALIDATE)
        out = os.path.join(self.work, "saved.def")
        saved = self.save_as(out)
        want = list(entries)
        want[2] = (want[2][0], want[2][1] + b" edited")
        self.assert_saved(saved, want)
        self.assert_alive()

    def test_wrong_extension_refused(self):
        entries = sample_entries()
        src = self.write_def("texts.def", entries)
        other = self.write_def("texts.txt", [(1, b"should never show")])
        self.start_program()
        self.open_file(src)
        self.file_dialog(OPEN_X, OPEN_TITLE, other)
        box = self.d.wait_window("Error")
        self.d.key(box, "Return")
        self.d.wait_gone(box)
        out = os.path.join(self.work, "after.def")
        self.assertEqual(self.save_as(out), def_bytes(entries))
        self.assert_alive()

    def test_search_twice(self):
        entries = [(1, b"alpha"), (2, b"needle one"), (3, b"beta"), (4, b"needle two"), (5, b"gamma")]
        src = self.write_def("texts.def", entries)
        self.start_program()
        self.open_file(src)
        search = self.d.click_until(self.main, SEARCH_X, TOOL_Y, lambda: (self.d.find(SEARCH_TITLE) or [None])[0],
                                    "the search window")
        # The search text box has the focus when the window first shows.
        self.d.type(search, "needle")
        self.d.key(search, "F3")
        self.d.key(search, "F3")
        self.back_to_main()
        # The second match is now the current row: Validate what the box
        # holds with a mark, and the saved file shows which row it was.
        self.d.click(self.main, *MEMO)
        self.d.key(self.main, "ctrl+End")
        self.d.type(self.main, "!")
        self.d.click(self.main, *VALIDATE)
        saved = self.save_as(os.path.join(self.work, "found.def"))
        want = list(entries)
        want[3] = (4, b"needle two!")
        self.assert_saved(saved, want)
        self.assert_alive()

    def test_import_selected_rows(self):
        entries = [(10, b"ten"), (20, b"twenty"), (30, b"thirty"), (40, b"forty")]
        src = self.write_def("main.def", entries)
        other = self.write_def("other.def", [(10, b"TEN"), (20, b"TWENTY"), (30, b"THIRTY"), (40, b"FORTY")])
        self.start_program()
        self.open_file(src)
        self.file_dialog(IMPORT_X, OPEN_TITLE, other)
        imp = self.d.wait_window(IMPORT_TITLE)
        self.assertEqual(self.d.transient_for(imp), self.main, "the import window belongs to the main window")
        _, _, iw, ih = self.d.geometry(imp)
        self.d.click(imp, iw // 2, ih - 20)   # between the two buttons: a neutral place
        # Rows 2 and 3 of the import grid: a click, then Shift+click.
        self.d.click(imp, 200, 1 + ROW_H * 2 + ROW_H // 2)
        self.d.click(imp, 200, 1 + ROW_H * 3 + ROW_H // 2, modifiers=("shift",))
        self.d.click(imp, iw // 3 - 100 + 50, ih - 43 + 1 + 20)   # btnImport
        self.d.wait_gone(imp)
        # Status panel 0 reports the texts copied.
        x, y, w, h = self.d.geometry(self.main)
        candidates = ["File loaded"] + [f"{n} strings imported." for n in range(5)]
        self.assertEqual(self.d.read_text(x + 3, y + h - 17, 144, 14, candidates, STATUS_FONT),
                         "2 strings imported.")
        saved = self.save_as(os.path.join(self.work, "imported.def"))
        want = [(10, b"ten"), (20, b"TWENTY"), (30, b"THIRTY"), (40, b"forty")]
        self.assertEqual(read_def(saved), want)
        self.assert_alive()

    def test_esc_stay_then_save(self):
        entries = sample_entries()
        src = self.write_def("texts.def", entries)
        self.start_program()
        self.open_file(src)
        self.click_row(2)
        self.d.click(self.main, *MEMO)
        self.d.key(self.main, "ctrl+End")
        self.d.type(self.main, " kept")
        self.d.click(self.main, *VALIDATE)
        self.d.key(self.main, "Escape")
        question = self.d.wait_window("Darveleditor")
        # "Stay" is the default answer: Enter keeps the program open.
        self.d.key(question, "Return")
        self.d.wait_gone(question)
        self.assert_alive()
        saved = self.save_as(os.path.join(self.work, "kept.def"))
        want = list(entries)
        want[1] = (want[1][0], want[1][1] + b" kept")
        self.assert_saved(saved, want)


    def test_replace_then_undo_under_openbox(self):
        entries = [(1, b"colour red"), (2, b"plain"), (3, b"colours of colour"), (4, b"EndOfFile!")]
        src = self.write_def("texts.def", entries)
        self.start_program()
        self.open_file(src)
        self.click_row(2)
        # Ctrl+H in the grid: the replace window, belonging to the main window,
        # with the focus in its Find field.
        self.d.key(self.main, "ctrl+h")
        replace = self.d.wait_window(REPLACE_TITLE)
        self.assertEqual(self.d.transient_for(replace), self.main, "the replace window belongs to the main window")
        wait_for("the replace window to be active", lambda: self.d.active_window() == replace, timeout=5)
        self.d.type_focused("colour")
        self.d.key_focused("Tab")
        self.d.type_focused("color")
        # The preview follows the typing after a pause; then Apply (Alt+A).
        time.sleep(1.5)
        self.d.key_focused("alt+a")
        self.d.key_focused("Escape")
        self.d.wait_gone(replace)
        self.back_to_main()
        want = [(1, b"color red"), (2, b"plain"), (3, b"colors of color"), (4, b"EndOfFile!")]
        self.assert_saved(self.save_as(os.path.join(self.work, "replaced.def")), want)
        # Ctrl+Z in the grid (a press on another row gives it the focus; one
        # on the current row would start the cell editor) takes the whole
        # replace back.
        self.click_row(3)
        self.d.key(self.main, "ctrl+z")
        self.assertEqual(self.save_as(os.path.join(self.work, "undone.def")), def_bytes(entries))
        self.assert_alive()

    def test_no_match_box_gives_focus_back_under_openbox(self):
        entries = [(1, b"alpha"), (2, b"beta"), (3, b"gamma")]
        src = self.write_def("texts.def", entries)
        self.start_program()
        self.open_file(src)
        search = self.d.click_until(self.main, SEARCH_X, TOOL_Y, lambda: (self.d.find(SEARCH_TITLE) or [None])[0],
                                    "the search window")
        self.d.type(search, "absent")
        self.d.key(search, "F3")
        box = self.d.wait_window("Information")
        self.assertEqual(self.d.transient_for(box), search, "the box belongs to the search window")
        self.d.key(box, "Return")
        self.d.wait_gone(box)
        # The window manager hands the focus on; the search window must get it back.
        wait_for("the search window to be active again", lambda: self.d.active_window() == search, timeout=5)
        # A person goes on typing without clicking anywhere: a new search term.
        self.d.key_focused("ctrl+a")
        self.d.type_focused("beta")
        self.d.key_focused("F3")
        # The search found row 2 and refilled the editor box; nothing else changed.
        self.back_to_main()
        self.d.click(self.main, *MEMO)
        self.d.key(self.main, "ctrl+End")
        self.d.type(self.main, "!")
        self.d.click(self.main, *VALIDATE)
        saved = self.save_as(os.path.join(self.work, "after.def"))
        self.assert_saved(saved, [(1, b"alpha"), (2, b"beta!"), (3, b"gamma")])
        self.assert_alive()

    def test_error_box_belongs_to_main_window_under_openbox(self):
        entries = sample_entries(3)
        src = self.write_def("texts.def", entries)
        self.start_program()
        self.open_file(src)
        # A failed Open: the default error box comes up right after the open
        # dialog has gone, before the window manager has given the focus back.
        self.file_dialog(OPEN_X, OPEN_TITLE, os.path.join(self.work, "missing.def"))
        box = self.d.wait_window("Darveleditor")
        self.assertEqual(self.d.transient_for(box), self.main, "the error box belongs to the main window")
        self.d.key(box, "Return")
        self.d.wait_gone(box)
        # The refused extension and the guard's warning belong there too.
        self.file_dialog(OPEN_X, OPEN_TITLE, self.write_def("notes.txt", entries))
        box = self.d.wait_window("Error")
        self.assertEqual(self.d.transient_for(box), self.main)
        self.d.key(box, "Return")
        self.d.wait_gone(box)
        self.assertEqual(self.save_as(os.path.join(self.work, "same.def")), def_bytes(entries))
        self.assert_alive()

    def test_ends_at_once_after_the_window_closes(self):
        # Another program of the same toolkit holds the lock of the toolkit's
        # shared settings file for the whole road, as one does while it
        # writes that file. Closing the window must not wait for it.
        config = os.path.join(self.work, "config")
        os.mkdir(config)
        self.d.env["XDG_CONFIG_HOME"] = config
        holder = subprocess.Popen([sys.executable, "-c", HOLD_LOCK, os.path.join(config, "QtProject.conf.lock")],
                                  stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        src = self.write_def("texts.def", sample_entries(3))
        self.start_program()
        # Both file dialogs used, as in a session's work.
        self.open_file(src)
        self.save_as(os.path.join(self.work, "saved.def"))
        self.d.key(self.main, "Escape")
        closed = time.monotonic()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.fail("the program had not ended 30 s after its window closed:\n" + self.d.app_output())
        # A figure for the log, not a limit.
        print(f"ended {time.monotonic() - closed:.3f} s after Esc", file=sys.stderr)
        self.assertEqual(self.proc.returncode, 0)


# Creates a lock file as the toolkit's lock does (the holder's process id,
# program and host, and an exclusive flock), says "held" and keeps it.
HOLD_LOCK = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o666)
fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
os.write(fd, f"{os.getpid()}\\n{os.path.basename(os.readlink('/proc/self/exe'))}\\n{os.uname().nodename}\\n".encode())
print("held", flush=True)
time.sleep(3600)
"""


if __name__ == "__main__":
    unittest.main(verbosity=2)
