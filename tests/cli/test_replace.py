#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Python's re judges darvel-def replace: for every case both understand,
the texts darvel-def writes (and the changes --dry-run prints) are exactly
what re.sub makes of the same texts decoded through the same code page.
Then the refusals: "EndOfFile!", characters the code page lacks or the file
cannot keep, and bad input, each leaving the output file alone."""
import os
import re
import subprocess
import sys
import tempfile

DEF = os.environ['DARVEL_DEF']
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import defgen  # noqa: E402
from tally import Tally  # noqa: E402

tally = Tally()
check = tally.check


# The bytes windows-1252 (and windows-1251: 0x98) leave undefined show as
# the character of the same value, as in the editor.
UNDEFINED = {'cp1252': (0x81, 0x8D, 0x8F, 0x90, 0x9D), 'cp1251': (0x98,)}


def decode(data, codec):
    return ''.join(chr(b) if b in UNDEFINED[codec] else bytes([b]).decode(codec) for b in data)


def encode(text, codec):
    return b''.join(bytes([ord(c)]) if ord(c) in UNDEFINED[codec] else c.encode(codec) for c in text)


def escaped(text):
    """A text as darvel-def show prints it."""
    out = []
    for c in text:
        o = ord(c)
        if c == '\\':
            out.append('\\\\')
        elif c == '\t':
            out.append('\\t')
        elif c == '\n':
            out.append('\\n')
        elif c == '\r':
            out.append('\\r')
        elif o < 0x20 or o == 0x7F:
            out.append('\\x%02x' % o)
        elif 0x80 <= o < 0xA0:
            out.append('\\u%04x' % o)
        else:
            out.append(c)
    return ''.join(out)


ENGLISH = [
    'Running the quick brown fox, singing and jumping.',
    'Reading is the thing; Thing two; nothing.',
    'cat, concat, Cat and CAT: a.b and axb and A.B',
    'me@home you@work them@there',
    'Testing 123 and 4567, the end.',
    'EndOfFile!',
    '',
    'xx axxb x',
    'Caf\u00e9 caf\u00e9 CAF\u00c9 na\u00efve \u00e6ther \u00dfing',
    'back\\slash $1 and \\1 stay as they are',
]
RUSSIAN = [
    '\u041a\u043e\u0442 \u0438 \u043a\u043e\u0442\u0438\u043a, \u043a\u043e\u0442!',
    '\u041a\u041e\u0422 \u0441\u043a\u043e\u0442 \u043a\u043e\u0442\u0430',
    '\u0427\u0438\u0442\u0430\u044e\u0449\u0438\u0439 reading \u0451\u0436\u0438\u043a \u0401\u0416\u0418\u041a',
    'EndOfFile!',
]


def fixture(texts, codec, first_id=10):
    return [(first_id + i, encode(t, codec)) for i, t in enumerate(texts)]


def python_replace(entries, codec, pattern, repl, flags, whole, ids):
    """What re makes of entries; the changes as (id, before, after)."""
    if whole:
        edge = r'(?:(?<!\w)|(?!\w))'
        pattern = edge + '(?:' + pattern + ')' + edge
    rx = re.compile(pattern, flags)
    out, changes = [], []
    for sid, data in entries:
        text = decode(data, codec)
        new = text
        if data != b'EndOfFile!' and (ids is None or sid in ids):
            new = rx.sub(repl, text)
        if new != text:
            changes.append((sid, text, new))
        out.append((sid, encode(new, codec)))
    return out, changes


# name, texts, code page, darvel-def arguments, and the same for re:
# pattern, replacement (a string, or a function for a literal), flags,
# whole words, StringIDs taking part.
CASES = [
    ('plain', ENGLISH, 'cp1252', ['the', 'THE'], (re.escape('the'), lambda m: 'THE', 0, False, None)),
    ('plain is literal', ENGLISH, 'cp1252', ['a.b', '\\1$1'], (re.escape('a.b'), lambda m: '\\1$1', 0, False, None)),
    ('plain, case folded', ENGLISH, 'cp1252', ['CAF\u00c9', 'bar', '--ignore-case'],
     (re.escape('CAF\u00c9'), lambda m: 'bar', re.I, False, None)),
    ('plain, whole words', ENGLISH, 'cp1252', ['cat', 'dog', '--whole-word'],
     (re.escape('cat'), lambda m: 'dog', 0, True, None)),
    ('regex -ing to -ed, case folded', ENGLISH, 'cp1252', [r'\b(\w+)ing\b', r'\1ed', '--regex', '--ignore-case'],
     (r'\b(\w+)ing\b', r'\1ed', re.I, False, None)),
    ('regex, $ groups', ENGLISH, 'cp1252', [r'(\w+)@(\w+)', '$2 at $1', '--regex'],
     (r'(\w+)@(\w+)', r'\2 at \1', 0, False, None)),
    ('regex, named group', ENGLISH, 'cp1252', [r'(?P<n>\d+)', r'<\g<n>>', '--regex'],
     (r'(?P<n>\d+)', r'<\g<n>>', 0, False, None)),
    ('regex, escapes in the replacement', ENGLISH, 'cp1252', [r'\s*,\s*', r'\\', '--regex'],
     (r'\s*,\s*', r'\\', 0, False, None)),
    ('regex, empty matches', ENGLISH, 'cp1252', ['x*', '-', '--regex'], ('x*', '-', 0, False, None)),
    ('regex, whole words', ENGLISH, 'cp1252', [r'thing|cat', 'X', '--regex', '--whole-word', '--ignore-case'],
     (r'thing|cat', 'X', re.I, True, None)),
    ('regex, only listed IDs', ENGLISH, 'cp1252', [r'[aeiou]', '_', '--regex', '--ids', '11-12, 18'],
     (r'[aeiou]', '_', 0, False, {11, 12, 18})),
    ('cyrillic whole words, case folded', RUSSIAN, 'cp1251',
     ['\u043a\u043e\u0442', '\u043f\u0451\u0441', '--whole-word', '--ignore-case', '--codepage', 'windows-1251'],
     (re.escape('\u043a\u043e\u0442'), lambda m: '\u043f\u0451\u0441', re.I, True, None)),
    ('cyrillic regex word class', RUSSIAN, 'cp1251',
     [r'\b(\w)(\w*)\b', r'\2\1', '--regex', '--codepage', 'windows-1251'],
     (r'\b(\w)(\w*)\b', r'\2\1', 0, False, None)),
]

with tempfile.TemporaryDirectory() as work:
    def path(name):
        return os.path.join(work, name)

    def run(*args):
        return subprocess.run([DEF, 'replace', *args], capture_output=True)

    # Many texts of all sorts of bytes, for one more case against re.
    many = defgen.many(400)
    CASES.append(('varied bytes, case folded class', None, 'cp1252', ['[a-f\u00e0-\u00e5]+', '#', '--regex',
                                                                     '--ignore-case'],
                  ('[a-f\u00e0-\u00e5]+', '#', re.I, False, None)))

    for name, texts, codec, args, (pattern, repl, flags, whole, ids) in CASES:
        entries = many if texts is None else fixture(texts, codec)
        src = path('in.def')
        out = path('out.def')
        open(src, 'wb').write(defgen.layout(entries))
        expected, changes = python_replace(entries, codec, pattern, repl, flags, whole, ids)
        check(name + ': some text changes', len(changes) > 0)
        dry = run(src, *args, '--dry-run')
        lines = ['%d\t%s\t%s' % (sid, escaped(a), escaped(b)) for sid, a, b in changes]
        got = dry.stdout.decode('utf-8').splitlines()
        check(name + ': --dry-run lists what re changes', dry.returncode == 0 and got == lines,
              '\n%s\n%r\n%r' % (dry.stderr, got, lines))
        check(name + ': --dry-run writes nothing', not os.path.exists(out))
        real = run(src, *args, '-o', out)
        check(name + ': runs', real.returncode == 0, real.stderr)
        check(name + ': writes what re makes',
              os.path.exists(out) and open(out, 'rb').read() == defgen.layout(expected))
        check(name + ': counts on stderr', b'%d text' % len(changes) in real.stderr and real.stdout == b'',
              real.stderr)
        if os.path.exists(out):
            os.remove(out)

    # --- refusals ---------------------------------------------------------------
    src = path('in.def')
    entries = fixture(ENGLISH, 'cp1252')
    open(src, 'wb').write(defgen.layout(entries))
    out = path('out.def')
    kept = b'kept as it was'

    r = run(src, 'File', 'Data', '-o', out)
    check('"EndOfFile!" is kept', r.returncode == 0 and open(out, 'rb').read() == defgen.layout(entries), r.stderr)
    check('"EndOfFile!" is counted', b'0 texts changed' in r.stderr and b'1 "EndOfFile!" kept' in r.stderr,
          r.stderr)

    def refused(name, args, says, target=out):
        open(target, 'wb').write(kept)
        r = run(src, *args, '-o', target)
        err = r.stderr.decode('utf-8')
        check(name + ': exit 2', r.returncode == 2, err)
        check(name + ': one line that says why', err.count('\n') == 1 and err.startswith('darvel-def: ') and
              all(s in err for s in says), err)
        check(name + ': the output is untouched', open(target, 'rb').read() == kept)
        check(name + ': no temporary left', sorted(os.listdir(work)) == sorted(['in.def', os.path.basename(target)]),
              os.listdir(work))

    refused('a character the code page lacks', ['the', '\u0416'],
            [src + ': ', "U+0416 '\u0416'", 'windows-1252', 'IDs 10, 11, 13, 14', '--lossy'])
    refused('a character the reader drops', [' ', r'\t', '--regex'], [src + ': ', 'U+0009', 'IDs 10'])
    refused('invalid expression', ['(\\w+', 'x', '--regex'], ['missing closing parenthesis', 'character 5'])
    refused('unknown group', ['(a)', r'\2', '--regex'], ['no group 2'])
    refused('unknown escape', ['a', r'\q', '--regex'], ['unknown escape'])
    refused('bad StringID list', ['a', 'b', '--ids', '10-x'], ['--ids', '"x" is not a StringID'])
    refused('backwards range', ['a', 'b', '--ids', '20-10'], ['runs backwards'])
    refused('unknown code page', ['a', 'b', '--codepage', 'klingon'], ["unknown code page 'klingon'"])
    refused('empty find', ['', 'b'], ['empty'])
    os.remove(out)

    r = run(src, 'the', 'b')
    check('no output and no --dry-run is refused', r.returncode == 2 and b'-o OUT.def' in r.stderr, r.stderr)

    r = run(src, 'the', '\u0416\u2192', '--lossy', '-o', out)
    expected, _ = python_replace(entries, 'cp1252', 'the', lambda m: '??', 0, False, None)
    check('--lossy writes ? for what the code page lacks',
          r.returncode == 0 and open(out, 'rb').read() == defgen.layout(expected), r.stderr)
    os.remove(out)

    # The output replaces an existing file whole, through the program's writer.
    open(out, 'wb').write(b'old' * 1000)
    r = run(src, 'cat', 'dog', '-o', out)
    check('an existing output is replaced', r.returncode == 0 and
          open(out, 'rb').read() == defgen.layout(python_replace(entries, 'cp1252', 'cat', 'dog', 0, False, None)[0]))

tally.finish('test_replace.py')
