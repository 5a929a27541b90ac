#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's pictures of the real program as a person sees it: on an
X server (Xvfb) with a window manager (openbox), a desktop background, the
windows where the program puts them. Needs a built program:

    python3 tools/screenshots.py build/DarvelEditor docs/

Look at each picture before committing it."""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop, def_bytes, wait_for  # noqa: E402

MAIN_TITLE = "Darvel def file editor"
SEARCH_TITLE = "Searching in string table"
OPEN_TITLE = "Open Darvel def file"
IMPORT_TITLE = "Import strings"
REPLACE_TITLE = "Find and Replace"
TOOL_Y, SEARCH_X, IMPORT_X = 20, 223, 133
GRID_TOP, ROW_H = 71, 17
MARGIN = 48

TEXTS = [
    (1001, b"Welcome aboard, traveller!"),
    (1002, b"Open the gate"),
    (1010, b"The road to the harbour is closed"),
    (1011, b"Press any key to continue..."),
    (2001, b"You found a silver key"),
    (2002, b"The gate is locked"),
    (2003, b"Talk to the harbour master"),
    (2004, b"Your ship is ready to sail"),
    (3001, b"Save your game?"),
    (3002, b"Quit to the main menu"),
    (9999, b"EndOfFile!"),
]
RUSSIAN = [(sid, text.encode("cp1251")) for sid, text in [
    (1001, "Добро пожаловать на борт, путник!"),
    (1002, "Открыть ворота"),
    (1010, "Дорога в гавань закрыта"),
    (1011, "Нажмите любую клавишу..."),
    (2001, "Вы нашли серебряный ключ"),
    (2002, "Ворота заперты"),
    (2003, "Поговорите с начальником гавани"),
    (9999, "EndOfFile!"),
]]
TRANSLATED = [
    (1001, b"Willkommen an Bord, Reisender!"),
    (1002, b"\xd6ffne das Tor"),
    (1010, b"Die Stra\xdfe zum Hafen ist gesperrt"),
    (1011, b"Weiter mit einer beliebigen Taste..."),
    (2001, b"Du hast einen silbernen Schl\xfcssel gefunden"),
    (2002, b"Das Tor ist verschlossen"),
    (2003, b"Sprich mit dem Hafenmeister"),
    (9999, b"EndOfFile!"),
]


# A folder whose name reads well in the window's path label.
FOLDER = "/tmp/translations"


def calm_desktop(d, width, height):
    """A calm desktop background, then the window manager."""
    bg = os.path.join(d.tmp, "bg.png")
    subprocess.run(["/usr/bin/convert", "-size", f"{width}x{height}", "gradient:#4f7fa8-#27465f", bg], check=True)
    d.start(["/usr/bin/display", "-window", "root", bg])
    d.start(["openbox", "--sm-disable"])
    time.sleep(1.5)


def fresh_folder():
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)


def write_def(name, entries):
    """A def file of those (StringID, bytes) entries in FOLDER; its path."""
    path = os.path.join(FOLDER, name)
    with open(path, "wb") as f:
        f.write(def_bytes(entries))
    return path


def wait_splash(d):
    """The splash screen's window, once it shows."""
    def splash():
        for wid in d.xdo("search", "--onlyvisible", "--class", "DarvelEditor", check=False).split():
            if d.geometry(int(wid))[2:] == (635, 403):
                return int(wid)
        return None
    return wait_for("the splash", splash, timeout=15)


def close_splash(d, wid):
    """Closes the splash by its close button, as a person does."""
    d.click(wid, 616, 16)
    d.wait_gone(wid)
    time.sleep(0.5)


def run(main):
    """Runs main(program, out) with the command line's two arguments."""
    if len(sys.argv) != 3:
        sys.exit(f"usage: {os.path.basename(sys.argv[0])} BUILT_PROGRAM OUT")
    try:
        main(os.path.abspath(sys.argv[1]), sys.argv[2])
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)


def titled(path):
    """The main window's title with that file open."""
    return os.path.basename(path) + " \u2013 " + MAIN_TITLE


def frame(d, wid):
    """The window with its frame: the client's place, grown by openbox's
    border and title bar."""
    x, y, w, h = d.geometry(wid)
    return x - 4, y - 24, w + 8, h + 28


def union(*boxes):
    x0 = min(b[0] for b in boxes)
    y0 = min(b[1] for b in boxes)
    x1 = max(b[0] + b[2] for b in boxes)
    y1 = max(b[1] + b[3] for b in boxes)
    return x0, y0, x1 - x0, y1 - y0


def shot(d, box, path):
    x, y, w, h = box
    x, y = max(0, x - MARGIN), max(0, y - MARGIN)
    w, h = w + 2 * MARGIN, h + 2 * MARGIN
    subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   env=d.env, check=True)
    print("wrote", path)


def main(editor, out):
    with Desktop(1280, 800) as d:
        d.env["XDG_CONFIG_HOME"] = os.path.join(d.tmp, "config")
        calm_desktop(d, 1280, 800)
        fresh_folder()
        texts = write_def("game-en.def", TEXTS)
        other = write_def("game-de.def", TRANSLATED)

        # Started with a file, as a file manager starts it.
        d.start([editor, texts])
        main_wid = d.wait_window(titled(texts), timeout=30)

        splash_wid = wait_splash(d)
        time.sleep(1.0)
        # The whole screen, as a person sees it: the splash is larger than
        # the main window and both are centred, so it hides the main window
        # wholly until it closes.
        subprocess.run(["/usr/bin/import", "-window", "root", "-resize", "75%", "-depth", "8",
                        os.path.join(out, "splash.png")],
                       env=d.env, check=True)
        print("wrote", os.path.join(out, "splash.png"))
        close_splash(d, splash_wid)

        # The search window, moved beside the main window, after a search.
        d.click(main_wid, SEARCH_X, TOOL_Y)
        search = d.wait_window(SEARCH_TITLE)
        mx, my, mw, mh = frame(d, main_wid)
        d.xdo("windowmove", "--sync", search, mx + mw + 12, my + 40)
        time.sleep(0.5)
        d.click(search, 200, 95)
        d.xdo("type", "--delay", 20, "harbour")
        d.xdo("key", "F3")
        d.xdo("key", "F3")
        time.sleep(0.8)
        shot(d, union(frame(d, main_wid), frame(d, search)), os.path.join(out, "search-window.png"))
        d.xdo("key", "Escape")
        d.xdo("windowclose", search, check=False)
        d.xdo("windowunmap", search, check=False)
        time.sleep(0.5)

        # The find & replace window (Ctrl+H) with its preview of a replace
        # typed in, before Apply.
        d.focus(main_wid)
        d.xdo("key", "ctrl+h")
        replace = d.wait_window(REPLACE_TITLE)
        time.sleep(0.5)
        d.xdo("type", "--delay", 20, "harbour")
        d.xdo("key", "Tab")
        d.xdo("type", "--delay", 20, "port")
        time.sleep(1.5)
        shot(d, frame(d, replace), os.path.join(out, "replace-window.png"))
        d.xdo("key", "Escape")
        d.wait_gone(replace)
        time.sleep(0.5)

        # The import window with a second file read and rows 2 to 5 selected
        # with a click and a Shift+click.
        d.click(main_wid, IMPORT_X, TOOL_Y)
        dlg = d.wait_window(OPEN_TITLE)
        d.xdo("key", "ctrl+a")
        d.xdo("type", "--delay", 10, other)
        d.xdo("key", "Return")
        d.wait_gone(dlg)
        imp = d.wait_window(IMPORT_TITLE)
        time.sleep(0.5)
        d.click(imp, 250, 1 + ROW_H * 2 + ROW_H // 2)
        d.click(imp, 250, 1 + ROW_H * 5 + ROW_H // 2, modifiers=("shift",))
        time.sleep(0.8)
        shot(d, frame(d, imp), os.path.join(out, "import-window.png"))

        # A Russian file, started with its code page; the grid's popup menu
        # open on the "Code page" submenu.
        for p in list(d.procs):
            if p.args and p.args[0] == editor:
                d.stop(p)
        russian = write_def("game-ru.def", RUSSIAN)
        d.start([editor, "--codepage", "windows-1251", russian])
        main_wid = d.wait_window(titled(russian), timeout=30)
        close_splash(d, wait_splash(d))
        d.click(main_wid, 300, GRID_TOP + 1 + ROW_H * 3 + ROW_H // 2)
        d.click(main_wid, 300, GRID_TOP + 1 + ROW_H * 3 + ROW_H // 2, button=3)
        time.sleep(0.6)
        # The fifth item, under the separator: "Code page".
        x, y, _, _ = d.geometry(main_wid)
        d.xdo("mousemove", "--sync", x + 330, y + GRID_TOP + 1 + ROW_H * 3 + ROW_H // 2 + 78)
        time.sleep(1.2)
        fx, fy, fw, fh = frame(d, main_wid)
        shot(d, (fx, fy, fw + 60, fh + 262), os.path.join(out, "codepage-menu.png"))


if __name__ == "__main__":
    run(main)
