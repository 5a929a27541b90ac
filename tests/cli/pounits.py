#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the units of a PO file as translate-toolkit reads them, one per line:
its references, flags, source and target. Used to compare two PO files by
content, whatever their layout."""
import sys

from translate.storage import po

for unit in po.pofile.parsefile(sys.argv[1]).units:
    if unit.isheader():
        continue
    print(repr((unit.getlocations(), unit.isfuzzy(), unit.source, unit.target)))
