# SPDX-License-Identifier: GPL-3.0-or-later
"""The count of a CLI test script's checks: each named check passes or
fails (a failure is printed with its detail at once), and finish() prints
the totals and ends the script with status 1 when any failed."""
import sys


class Tally:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def check(self, name, ok, detail=''):
        if ok:
            self.passed += 1
        else:
            self.failures.append(name)
            print('FAIL:', name, detail)

    def finish(self, script):
        print('%s: %d passed, %d failed' % (script, self.passed, len(self.failures)))
        sys.exit(1 if self.failures else 0)
