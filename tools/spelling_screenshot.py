#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's picture of spell checking: the editor box with a
misspelt word underlined and its context menu open, on Xvfb with openbox, as
tools/screenshots.py takes the others. Needs a built program and the
hunspell-en-us dictionary:

    python3 tools/spelling_screenshot.py build/DarvelEditor docs/spelling.png

Look at the picture before committing it."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from screenshots import (GRID_TOP, ROW_H, calm_desktop, close_splash, frame, fresh_folder, run, shot,  # noqa: E402
                         titled, wait_splash, write_def)

TEXTS = [
    (1001, b"Welcome aboard, traveller!"),
    (1002, b"Open the gate"),
    (1010, b"The road to the harbor is closed"),
    (2004, b"Your ship is redy to sail %s"),
    (3001, b"Save your game?"),
    (9999, b"EndOfFile!"),
]
# Where the misspelt word of row 4 lies in the editor box, from the main
# window's client corner.
WORD_X, WORD_Y = 92, 271


def main(editor, out):
    with Desktop(1024, 1000) as d:
        config = os.path.join(d.tmp, "config")
        os.makedirs(os.path.join(config, "Darvel"))
        with open(os.path.join(config, "Darvel", "DarvelEditor.conf"), "w") as f:
            f.write("[General]\nspelling=en_US\n")
        d.env["XDG_CONFIG_HOME"] = config
        d.env["XDG_DATA_HOME"] = os.path.join(d.tmp, "data")
        calm_desktop(d, 1024, 1000)
        fresh_folder()
        texts = write_def("game-en.def", TEXTS)
        d.start([editor, texts])
        main_wid = d.wait_window(titled(texts), timeout=30)
        close_splash(d, wait_splash(d))

        # Row 4 current; the box shows its text with "redy" underlined; a
        # right-click on the word opens the menu of suggestions.
        d.click(main_wid, 300, GRID_TOP + 1 + ROW_H * 4 + ROW_H // 2)
        time.sleep(0.5)
        d.click(main_wid, WORD_X, WORD_Y, button=3)
        time.sleep(1.2)
        fx, fy, fw, fh = frame(d, main_wid)
        # The window and the menu below the box.
        shot(d, (fx, fy, fw, fh + 290), out)


if __name__ == "__main__":
    run(main)
