#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Python's csv module judges our CSV: it reads our export into exactly the
rows we mean (texts a spreadsheet would run as formulas behind an apostrophe),
our export imports back into exactly the texts it came from, and a CSV it
writes (its own quoting, columns in another order, an extra column) imports
back into exactly the texts it holds."""
import csv
import os
import subprocess
import sys
import tempfile

DEF = os.environ['DARVEL_DEF']
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import defgen  # noqa: E402
from tally import Tally  # noqa: E402

tally = Tally()
check = tally.check


def cp1252(data):
    # As the program shows bytes: the five bytes windows-1252 leaves
    # undefined keep their own value.
    return ''.join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode('cp1252') for b in data)


def spreadsheet(text):
    # What a spreadsheet is given: an apostrophe in front of a text it would
    # otherwise run as a formula (and of one that begins with an apostrophe).
    return "'" + text if text and text[0] in "=+-@\t\r'" else text


entries = [
    (10, b'plain'),
    (11, b''),
    (12, b'comma, "quote" and \x15 control'),
    (10, b'  blanks at both ends  '),
    (-1, bytes(range(0x15, 0x100))),
    (14, b'two\r\nlines'),
    (15, b'lone\rCR'),
    (16, b'lone\nLF'),
    (17, b'\r\n'),
    (18, b'=HYPERLINK("http://example.invalid","click")'),
    (19, b"'quoted'"),
    (20, b'-1'),
    (21, b'\xff'),
    (13, b'EndOfFile!'),
]
translated = [
    (10, b'schlicht'),
    (11, b'leer'),
    (12, b'Komma, "Zitat" und \x16 Steuerzeichen'),
    (10, b' wieder '),
    (-1, bytes(range(0xFF, 0x14, -1))),
    (14, b'zwei\r\nZeilen'),
    (15, b'\rCR allein'),
    (16, b'LF allein\n'),
    (17, b'\n'),
    (18, b'+49 30 1234'),
    (19, b"''"),
    (20, b'@home'),
    (21, b'\xff\xff'),
    (13, b'EndOfFile!'),
]

with tempfile.TemporaryDirectory() as work:
    src = os.path.join(work, 'texts.def')
    tr = os.path.join(work, 'translated.def')
    open(src, 'wb').write(defgen.layout(entries))
    open(tr, 'wb').write(defgen.layout(translated))

    # Our CSV, as Python reads it.
    out = os.path.join(work, 'texts.csv')
    subprocess.run([DEF, 'export', src, '--translation', tr, '-o', out], check=True, capture_output=True)
    with open(out, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f, strict=True))
    expected = [['StringNo', 'StringID', 'Source', 'Text']] + [
        ['%04d' % (i + 1), str(sid), spreadsheet(cp1252(text)), spreadsheet(cp1252(translated[i][1]))]
        for i, (sid, text) in enumerate(entries)]
    check('python reads our rows', rows == expected, '\n%r\n%r' % (rows, expected))
    check('the guarded cells are there', ["'=HYPERLINK(" in r[2] for r in rows].count(True) == 1 and
          ["'+49" in r[3] for r in rows].count(True) == 1, rows)
    check('our lines end in CR LF', open(out, 'rb').read().count(b'\r\n') ==
          len(entries) + 1 + sum(t.count(b'\r\n') for _, t in entries + translated))

    # Our CSV imports back into exactly the translated texts, apostrophes off.
    back = os.path.join(work, 'back.def')
    run = subprocess.run([DEF, 'import', src, out, '-o', back], capture_output=True, text=True)
    check('our CSV imports', run.returncode == 0, run.stderr)
    check('our CSV gives the translated texts, byte for byte',
          os.path.exists(back) and open(back, 'rb').read() == defgen.layout(translated))

    # A CSV Python writes: Text first, an extra column, its default quoting.
    theirs = os.path.join(work, 'theirs.csv')
    with open(theirs, 'w', newline='', encoding='utf-8') as f:
        w = csv.writer(f)
        w.writerow(['Text', 'Note', 'StringID'])
        for sid, text in translated:
            w.writerow([spreadsheet(cp1252(text)), 'x,y', sid])
    result = os.path.join(work, 'result.def')
    run = subprocess.run([DEF, 'import', src, theirs, '-o', result], capture_output=True, text=True)
    check('python\'s CSV imports', run.returncode == 0, run.stderr)
    check('python\'s CSV gives the translated texts',
          os.path.exists(result) and open(result, 'rb').read() == defgen.layout(translated))
    check('import summary', run.stdout.startswith('13 replaced, 0 unchanged, 0 without translation, 1 "EndOfFile!" kept'),
          run.stdout)

tally.finish('test_csv.py')
