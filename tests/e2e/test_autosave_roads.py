# SPDX-License-Identifier: GPL-3.0-or-later
"""Roads through a crash: the program is killed with SIGKILL while its table
holds unsaved changes, and started again. Under Xvfb, driven with xdotool;
the autosave is read from the data folder of the road's own, the results from
the files the program writes."""

import glob
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Timeout, def_bytes, wait_for  # noqa: E402
from test_roads import RoadKit, MEMO, SPLASH_CLOSE, VALIDATE, sample_entries  # noqa: E402

# The question's title: the program's own, as every message box has it.
QUESTION_TITLE = "Darveleditor"


class AutosaveRoads(RoadKit):
    def start_program(self):
        # Quick turns, so that the road need not wait a minute.
        self.d.env["DARVEL_AUTOSAVE_INTERVAL_MS"] = "600"
        self.d.env["DARVEL_AUTOSAVE_SETTLE_MS"] = "200"
        return super().start_program()

    def autosave_folder(self):
        return os.path.join(self.d.env["XDG_DATA_HOME"], "DarvelEditor", "autosave")

    def autosaved_tables(self):
        return sorted(glob.glob(os.path.join(self.autosave_folder(), "*.def")))

    def edit_then_crash(self):
        """Opens a file, validates a changed text, waits until the autosave
        holds it, and kills the program. Returns the file, its bytes and the
        strings the table held."""
        entries = sample_entries()
        src = self.write_def("menu.def", entries)
        with open(src, "rb") as f:
            before = f.read()
        self.start_program()
        self.open_file(src)
        self.click_row(3)
        self.d.click(self.main, *MEMO)
        self.d.key(self.main, "ctrl+End")
        self.d.type(self.main, " typed before the crash")
        self.d.click(self.main, *VALIDATE)
        want = list(entries)
        want[2] = (want[2][0], want[2][1] + b" typed before the crash")

        def autosaved():
            for path in self.autosaved_tables():
                with open(path, "rb") as f:
                    if f.read() == def_bytes(want) and os.path.exists(path[:-len(".def")] + ".json"):
                        return path
            return None
        wait_for("the autosave of the edit", autosaved, timeout=20)
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(10)
        # The program had no chance to tidy: its autosave and its lock stay.
        self.assertTrue(glob.glob(os.path.join(self.autosave_folder(), "*.lock")))
        return src, before, want

    def question(self):
        """The question a new start asks about the leftover, once the splash
        has come and gone. The splash comes on the window's first
        activation; should the server not have told the window it has the
        focus (start_program then goes on without the splash), it is given
        the focus again, as a person would click on it."""
        root = self.d.xdo("search", "--maxdepth", "0", "--name", ".*", check=False).split()[0]

        def asked():
            found = self.d.find(QUESTION_TITLE)
            if found:
                return found[0]
            splash = self._splash()
            if splash:
                self.d.click(splash, *SPLASH_CLOSE)
            else:
                self.d.xdo("windowfocus", "--sync", root, check=False)
                self.d.focus(self.main)
            return None
        try:
            return wait_for("the question about the autosave", asked, timeout=30, interval=0.5)
        except Timeout:
            windows = self.d.xdo("search", "--onlyvisible", "--name", ".*", check=False).split()
            raise AssertionError(
                "no question; autosave folder: %s; windows: %s; program output:\n%s" % (
                    os.listdir(self.autosave_folder()),
                    [(w, self.d.xdo("getwindowname", w, check=False)) for w in windows],
                    self.d.app_output()))

    # --- the roads --------------------------------------------------------
    def test_recover_after_kill(self):
        src, before, want = self.edit_then_crash()
        self.start_program()
        box = self.question()
        # Recover is the default answer.
        self.d.key(box, "Return")
        self.d.wait_gone(box)
        self.back_to_main()
        self.assertEqual(self.find_main(), self.main)
        saved = self.save_as(os.path.join(self.work, "recovered.def"))
        self.assert_saved(saved, want)
        with open(src, "rb") as f:
            self.assertEqual(f.read(), before, "the autosave touched the file it came from")
        # Saved: nothing is left to recover.
        wait_for("the autosaves to go", lambda: not os.listdir(self.autosave_folder()), timeout=10)
        self.assert_alive()

    def test_discard_after_kill(self):
        src, before, _ = self.edit_then_crash()
        self.start_program()
        box = self.question()
        self.d.key(box, "alt+d")
        self.d.wait_gone(box)
        self.back_to_main()
        self.assertEqual(os.listdir(self.autosave_folder()), [])
        with open(src, "rb") as f:
            self.assertEqual(f.read(), before, "the autosave touched the file it came from")
        # The file opens as it is, with nothing more to offer.
        self.open_file(src)
        saved = self.save_as(os.path.join(self.work, "as-it-was.def"))
        self.assertEqual(saved, before)
        self.assertEqual(self.d.find(QUESTION_TITLE), [])
        self.assert_alive()


if __name__ == "__main__":
    unittest.main(verbosity=2)
