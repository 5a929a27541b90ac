#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""darvel-def check --reference over the engine's own case table
(tests/text/check_cases.json): each case a string of a def file and its
original, every case's problems on its own line in file order, the exit
status, the numbers of --stats, the pairing of repeated IDs, and the
refusals of bad usage."""
import json
import os
import subprocess
import sys
import tempfile

DEF = os.environ['DARVEL_DEF']
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import defgen  # noqa: E402
from tally import Tally  # noqa: E402

CASES = json.load(open(os.path.join(HERE, '..', 'text', 'check_cases.json'), encoding='utf-8'))['cases']
NAMES = ['spaces', 'doubled-spaces', 'line-breaks', 'placeholders', 'punctuation', 'growth', 'guarded',
         'untranslated']

tally = Tally()
check = tally.check


def write_def(path, entries):
    open(path, 'wb').write(defgen.layout([(sid, text.encode('cp1252')) for sid, text in entries]))


def run(*args):
    return subprocess.run([DEF, 'check', *args], capture_output=True, text=True, encoding='utf-8')


def lines_by_key(stdout):
    found = {}
    order = []
    for line in stdout.splitlines():
        key, name, message = line.split('\t')
        found.setdefault(key, []).append((name, message))
        order.append(int(key))
    return found, order


work = tempfile.mkdtemp()
os.chdir(work)

# Every case through the command, one pair of files for each growth limit.
groups = {}
for i, case in enumerate(CASES):
    groups.setdefault(case.get('growth', ''), []).append((100 + i, case))
for growth, cases in groups.items():
    write_def('t.def', [(sid, c['text']) for sid, c in cases])
    write_def('o.def', [(sid, c['original']) for sid, c in cases if c['original'] is not None])
    chosen = [n for n in NAMES if growth or n != 'growth']
    args = ['t.def', '--reference', 'o.def', '--only', ','.join(chosen)] + (['--max-growth', growth] if growth else [])
    r = run(*args)
    found, order = lines_by_key(r.stdout)
    label = 'growth %s' % (growth or 'none')
    check(label + ': lines in file order', order == sorted(order), r.stdout)
    any_expected = False
    for sid, c in cases:
        got = found.get(str(sid), [])
        any_expected = any_expected or bool(c['expect'])
        check(c['name'], [n for n, _ in got] == c['expect'], '%r' % got)
        if 'messages' in c:
            check(c['name'] + ': messages', [m for _, m in got] == c['messages'], '%r' % got)
    check(label + ': exit 1 with problems, 0 without', r.returncode == (1 if any_expected else 0),
          '%d %s' % (r.returncode, r.stderr))
    check(label + ': summary on stderr, one line', r.stderr.count('\n') == 1 and r.stderr.startswith('darvel-def: t.def: '),
          r.stderr)

# The same files by default: untranslated is counted, not listed, and the
# numbers add up.
plain = groups['']
write_def('t.def', [(sid, c['text']) for sid, c in plain])
write_def('o.def', [(sid, c['original']) for sid, c in plain if c['original'] is not None])
r = run('t.def', '--reference', 'o.def')
found, _ = lines_by_key(r.stdout)
check('untranslated is not listed by default', all(n != 'untranslated' for v in found.values() for n, _ in v), r.stdout)
untranslated = sum('untranslated' in c['expect'] for _, c in plain)
check('the summary counts the untranslated', ('; %d untranslated' % untranslated) in r.stderr, r.stderr)
problems = sum(len([e for e in c['expect'] if e != 'untranslated']) for _, c in plain)
check('the summary counts the problems', (': %d problems in ' % problems) in r.stderr, r.stderr)
s = run('t.def', '--reference', 'o.def', '--stats')
stats = dict(line.split(': ', 1) for line in s.stdout.splitlines() if not line.startswith('  '))
missing = sum(c['original'] is None for _, c in plain)
check('--stats: strings', stats.get('strings') == str(len(plain)), s.stdout)
check('--stats: untranslated', stats.get('untranslated') == str(untranslated), s.stdout)
check('--stats: missing from the original', stats.get('missing from the original') == str(missing), s.stdout)
check('--stats: missing from this file', stats.get('missing from this file') == '0', s.stdout)
check('--stats: the statuses add up to the strings',
      sum(int(stats[k]) for k in ('untranslated', 'same, nothing to translate', 'different',
                                  'missing from the original')) == len(plain), s.stdout)
check('--stats: problems', stats.get('problems', '').startswith('%d in ' % problems), s.stdout)
check('--stats fails as the lines do', s.returncode == r.returncode == 1, '%d %d' % (s.returncode, r.returncode))

# Clean files pass.
write_def('clean.def', [(1, 'Ouvrir le fichier.'), (2, 'EndOfFile!')])
write_def('clean-en.def', [(1, 'Open the file.'), (2, 'EndOfFile!')])
r = run('clean.def', '--reference', 'clean-en.def')
check('a clean translation: exit 0, nothing on stdout', r.returncode == 0 and r.stdout == '', r.stdout + r.stderr)
check('a clean translation: the summary says so', 'no problems in 2 strings' in r.stderr, r.stderr)

# Repeated IDs pair by occurrence; strings missing on either side are counted.
write_def('rep.def', [(5, 'Un.'), (7, 'Sept'), (5, 'Deux ?'), (5, 'Trois !'), (8, 'Huit')])
write_def('rep-en.def', [(5, 'One.'), (5, 'Two?'), (9, 'Nine'), (7, 'Seven'), (5, 'Three!')])
r = run('rep.def', '--reference', 'rep-en.def')
check('repeated IDs pair by occurrence', r.returncode == 0 and r.stdout == '', r.stdout + r.stderr)
s = run('rep.def', '--reference', 'rep-en.def', '--stats')
check('missing on either side',
      'missing from the original: 1\n' in s.stdout and 'missing from this file: 1\n' in s.stdout, s.stdout)
write_def('rep-swapped.def', [(5, 'Deux ?'), (7, 'Sept'), (5, 'Un.'), (5, 'Trois !')])
r = run('rep-swapped.def', '--reference', 'rep-en.def', '--only', 'punctuation')
check('a repeated ID out of order is told by its key',
      r.returncode == 1 and r.stdout.splitlines() ==
      ['5\tpunctuation\tthe original ends with ".", this text with "?"',
       '5_2\tpunctuation\tthe original ends with "?", this text with "."'], r.stdout)

# Without a reference only doubled-spaces runs.
write_def('alone.def', [(1, 'a  b'), (2, ' x ')])
r = run('alone.def', '--skip', 'growth')
check('without a reference: doubled spaces only',
      r.returncode == 1 and r.stdout == '1\tdoubled-spaces\tspaces in a row after "a"\n', r.stdout + r.stderr)

# --spell: the words the dictionary does not know, alone or beside the text
# checks; the personal word list the editor keeps counts here too.
if os.path.exists('/usr/share/hunspell/en_US.dic'):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, 'data'))
    write_def('spell.def', [(10, 'The quick brwn fox'), (11, 'Hello wrold, hello  world'), (12, 'EndOfFile!')])
    write_def('spell-en.def', [(10, 'The quick brown fox'), (11, 'Hello world, hello world'), (12, 'EndOfFile!')])

    def spell(*args):
        return subprocess.run([DEF, 'check', 'spell.def', *args], capture_output=True, text=True,
                              encoding='utf-8', env=env)
    r = spell('--spell', 'en_US')
    check('--spell alone lists the unknown words only',
          r.returncode == 1 and r.stdout == '10\tspell\tbrwn\n11\tspell\twrold\n', r.stdout + r.stderr)
    r = spell('--spell', 'en_US', '--reference', 'spell-en.def')
    check('--spell beside the text checks',
          r.returncode == 1 and r.stdout.splitlines() ==
          ['10\tspell\tbrwn', '11\tdoubled-spaces\tspaces in a row after "wrold, hello"; the original has none',
           '11\tspell\twrold'],
          r.stdout + r.stderr)
    r = spell('--spell', 'en_US', '--skip', 'spell')
    check('--skip spell', r.returncode == 0 and r.stdout == '', r.stdout + r.stderr)
    os.makedirs(os.path.join(work, 'data', 'Darvel', 'DarvelEditor', 'spelling'))
    with open(os.path.join(work, 'data', 'Darvel', 'DarvelEditor', 'spelling', 'en_US.txt'), 'w') as f:
        f.write('brwn\nwrold\n')
    r = spell('--spell', 'en_US')
    check('the personal word list counts', r.returncode == 0 and r.stdout == '', r.stdout + r.stderr)
    r = spell('--spell', 'xx_YY')
    check('a dictionary not installed', r.returncode == 2 and r.stdout == '' and
          'no spelling dictionary for xx_YY: install hunspell-xx' in r.stderr, r.stderr)
else:
    print('SKIP: --spell (no en_US dictionary: install hunspell-en-us)')

# Bad usage: exit 2, one line naming the fault, nothing on stdout.
write_def('t.def', [(1, 'x')])
for name, args, says in [
    ('unknown name in --only', ['t.def', '--reference', 't.def', '--only', 'spaces,nope'],
     "--only: unknown check 'nope' (known: " + ', '.join(NAMES) + ')'),
    ('unknown name in --skip', ['t.def', '--skip', 'Spaces'], "--skip: unknown check 'Spaces'"),
    ('a check that needs the original', ['t.def', '--only', 'placeholders'], 'give --reference'),
    ('growth without a limit', ['t.def', '--reference', 't.def', '--only', 'growth'], 'give --max-growth'),
    ('a bad growth limit', ['t.def', '--reference', 't.def', '--max-growth', '50 %'], 'is not a growth limit'),
    ('a reference that cannot be read', ['t.def', '--reference', 'none.def'], 'none.def: File not found'),
    ('an unknown code page', ['t.def', '--reference', 't.def', '--codepage', 'x'], "unknown code page 'x'"),
]:
    r = run(*args)
    check(name, r.returncode == 2 and r.stdout == '' and says in r.stderr and r.stderr.count('\n') == 1,
          '%d %r %r' % (r.returncode, r.stdout, r.stderr))

tally.finish('test_check.py')
