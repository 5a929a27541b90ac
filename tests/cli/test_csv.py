#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Python's csv module judges our CSV: it reads our export into exactly the
rows we mean, and a CSV it writes (its own quoting, columns in another order,
an extra column) imports back into exactly the texts it holds."""
import csv
import os
import subprocess
import sys
import tempfile

DEF = os.environ['DARVEL_DEF']
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import defgen  # noqa: E402

failures = []
passed = 0


def check(name, ok, detail=''):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(name)
        print('FAIL:', name, detail)


def cp1252(data):
    # As the program shows bytes: the five bytes windows-1252 leaves
    # undefined keep their own value.
    return ''.join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode('cp1252') for b in data)


entries = [
    (10, b'plain'),
    (11, b''),
    (12, b'comma, "quote" and \x15 control'),
    (10, b'  blanks at both ends  '),
    (-1, bytes(range(0x15, 0xFF))),
    (13, b'EndOfFile!'),
]
translated = [
    (10, b'schlicht'),
    (11, b'leer'),
    (12, b'Komma, "Zitat" und \x16 Steuerzeichen'),
    (10, b' wieder '),
    (-1, bytes(range(0xFE, 0x14, -1))),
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
        ['%04d' % (i + 1), str(sid), cp1252(text), cp1252(translated[i][1])] for i, (sid, text) in enumerate(entries)]
    check('python reads our rows', rows == expected, '\n%r\n%r' % (rows, expected))
    check('our lines end in CR LF', open(out, 'rb').read().count(b'\r\n') == len(entries) + 1)

    # A CSV Python writes: Text first, an extra column, its default quoting.
    theirs = os.path.join(work, 'theirs.csv')
    with open(theirs, 'w', newline='', encoding='utf-8') as f:
        w = csv.writer(f)
        w.writerow(['Text', 'Note', 'StringID'])
        for sid, text in translated:
            w.writerow([cp1252(text), 'x,y', sid])
    result = os.path.join(work, 'result.def')
    run = subprocess.run([DEF, 'import', src, theirs, '-o', result], capture_output=True, text=True)
    check('python\'s CSV imports', run.returncode == 0, run.stderr)
    check('python\'s CSV gives the translated texts',
          os.path.exists(result) and open(result, 'rb').read() == defgen.layout(translated))
    check('import summary', run.stdout.startswith('5 replaced, 0 unchanged, 0 without translation, 1 "EndOfFile!" kept'),
          run.stdout)

print('test_csv.py: %d passed, %d failed' % (passed, len(failures)))
sys.exit(1 if failures else 0)
