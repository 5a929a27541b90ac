#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes def files for the command-line tests, laid out as the editor's
writer lays them out (texts back to back after the index), so that a loaded
and saved copy is byte-identical.

    defgen.py OUT.def ID=HEXTEXT ...     texts given as hex bytes ("" for empty)
    defgen.py --many N OUT.def           N strings of varied bytes 0x15..0xFE
    defgen.py --blank IN.def OUT.def     IN's StringIDs with empty texts, but
                                         "EndOfFile!" kept where it stands
"""
import os
import sys

# The same layout and reading as the window tests use.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from desktop import def_bytes as layout, read_def  # noqa: E402


def many(n):
    entries = []
    for i in range(n):
        length = (i * 7) % 160
        text = bytes(0x15 + (i * 31 + k * 17) % (0xFF - 0x15) for k in range(length))
        entries.append((i * 3 - 1000, text))
    entries[-1] = (99999, b'EndOfFile!')
    return entries


def main(argv):
    if argv[0] == '--blank':
        entries = [(sid, text if text == b'EndOfFile!' else b'') for sid, text in read_def(open(argv[1], 'rb').read())]
        open(argv[2], 'wb').write(layout(entries))
        return
    if argv[0] == '--many':
        n = int(argv[1])
        open(argv[2], 'wb').write(layout(many(n)))
        return
    entries = []
    for entry in argv[1:]:
        sid, hextext = entry.split('=', 1)
        entries.append((int(sid), bytes.fromhex(hextext)))
    open(argv[0], 'wb').write(layout(entries))


if __name__ == '__main__':
    main(sys.argv[1:])
