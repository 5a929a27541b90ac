# SPDX-License-Identifier: GPL-3.0-or-later
"""The e2e roads' own judges, without a display: the text matcher must name
the text a picture shows, and say so when it shows none of the candidates
or cannot tell them apart; a repeated click must not hide what went wrong."""

import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Desktop, NoMatch, Timeout, match_text  # noqa: E402

FONT = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf"
STATUS = ["File loaded"] + [f"{n} strings imported." for n in range(5)]


class TextMatcher(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="darvel-matcher.")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.tmp])
        # Pictures kept by a failed match go here, not into the source tree.
        cwd = os.getcwd()
        os.chdir(self.tmp)
        self.addCleanup(os.chdir, cwd)

    def screen(self, text, clip_bottom=0):
        """The text as a screen shows it: grey ground, glyphs a little
        further apart than ImageMagick sets them, trimmed to its ink and
        maybe cut at the bottom (a box drawn too low)."""
        path = os.path.join(self.tmp, f"screen{len(os.listdir(self.tmp))}.png")
        args = ["/usr/bin/convert", "-size", "300x24", "xc:#efefef", "-font", FONT, "-pointsize", "12",
                "-kerning", "0.4", "-fill", "black", "-annotate", "+3+15", text, "-colorspace", "gray",
                "-trim", "+repage"]
        if clip_bottom:
            args += ["-gravity", "south", "-chop", f"0x{clip_bottom}", "+gravity", "+repage"]
        subprocess.run(args + [path], check=True)
        return path

    def test_names_the_text_shown(self):
        cases = [
            ("one digit apart", "3 strings imported.", STATUS, 0),
            ("cut at the bottom", "2 strings imported.", STATUS, 1),
            ("Cyrillic", "Привет", ["Привет", "Мир", "old", "Ïðèâåò"], 0),
            ("several words", "Greetings from the start", ["Greetings from the start", "Second line", ""], 0),
        ]
        for what, shown, candidates, clip in cases:
            with self.subTest(what):
                self.assertEqual(match_text(self.screen(shown, clip), candidates, FONT), shown)

    def test_blank_box(self):
        blank = os.path.join(self.tmp, "blank.png")
        subprocess.run(["/usr/bin/convert", "-size", "40x12", "xc:#efefef", blank], check=True)
        self.assertEqual(match_text(blank, ["x", "", "File loaded"], FONT), "")

    def test_none_of_the_candidates(self):
        cases = [
            ("another number", "7 strings imported.", STATUS),
            ("another word", "Second line", ["Second lime"]),
            ("other words", "Reading string : 0001", ["File loaded", 'Click "Open" ...']),
            ("ink where a blank was expected", "Hello", [""]),
        ]
        for what, shown, candidates in cases:
            with self.subTest(what):
                with self.assertRaises(NoMatch) as caught:
                    match_text(self.screen(shown), candidates, FONT)
                # The message names what was compared, and keeps the picture.
                self.assertIn(repr(candidates[0]), str(caught.exception))
                kept = str(caught.exception).rsplit("picture kept as ", 1)[1]
                self.assertTrue(os.path.exists(kept))

    def test_too_close_to_tell(self):
        # Two candidates that draw the same: no answer is a fair one.
        with self.assertRaises(NoMatch) as caught:
            match_text(self.screen("File loaded"), ["File loaded", "File  loaded"], FONT)
        self.assertIn("no text clearly", str(caught.exception))


class FakeDesktop(Desktop):
    """Clicks go to on_click(number of the click) instead of an X server."""

    def __init__(self, on_click):
        self.repeated_clicks = []
        self.clicks = 0
        self.on_click = on_click

    def click(self, wid, x, y, button=1, modifiers=()):
        self.clicks += 1
        self.on_click(self.clicks)


class RepeatedClicks(unittest.TestCase):
    def setUp(self):
        settle = desktop.SETTLE
        desktop.SETTLE = 0.2
        self.addCleanup(setattr, desktop, "SETTLE", settle)
        self.state = {"done": False}

    def later(self, seconds, value):
        t = threading.Timer(seconds, self.state.__setitem__, ("done", value))
        t.start()
        self.addCleanup(t.cancel)

    def click_until(self, on_click, tries=3):
        self.d = FakeDesktop(on_click)
        return self.d.click_until(1, 10, 10, lambda: self.state["done"], "the thing", tries=tries, wait=0.6)

    def test_first_click_takes(self):
        self.assertTrue(self.click_until(lambda n: self.state.__setitem__("done", True)))
        self.assertEqual((self.d.clicks, self.d.repeated_clicks), (1, []))

    def test_slow_answer_is_not_clicked_again(self):
        self.assertTrue(self.click_until(lambda n: self.later(0.3, True) if n == 1 else None))
        self.assertEqual(self.d.clicks, 1)

    def test_lost_click_is_repeated_and_told(self):
        self.assertTrue(self.click_until(lambda n: self.state.__setitem__("done", n == 2)))
        self.assertEqual((self.d.clicks, self.d.repeated_clicks), (2, ["the thing"]))

    def test_repeat_that_undoes_fails(self):
        # The second click reaches the state, and a moment later it is gone
        # (what a double click or a toggle does).
        def on_click(n):
            if n == 2:
                self.state["done"] = True
                self.later(0.05, False)
        with self.assertRaises(AssertionError) as caught:
            self.click_until(on_click)
        self.assertIn("lost again", str(caught.exception))

    def test_no_click_takes(self):
        with self.assertRaises(Timeout):
            self.click_until(lambda n: None, tries=2)
        self.assertEqual(self.d.clicks, 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
