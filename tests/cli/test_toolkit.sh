#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# translate-toolkit judges our XLIFF and PO: its XLIFF-to-PO conversion of our
# XLIFF holds the same units as our own PO, a PO converted by its po2xliff
# imports the same as our own XLIFF, and pofilter finds nothing structurally
# wrong in an export of a file with itself as the translation.
# (A text that itself holds "&#x15;" is left out: translate-toolkit reads that
# as its escape of the control character, and writes no escape of its own for
# the literal text, so such a text cannot pass through it unchanged.)
source "$(dirname "$0")/lib.sh"

allbytes=""
for b in $(seq 21 254); do allbytes+=$(printf '%02x' "$b"); done
"$DEFGEN" texts.def 10=$(hex 'Open the door') 11= 12=$(hex 'Say "hi" & <b>bye</b>') 10=$(hex 'again') \
  -3=$allbytes 13=$(hex 'ctl\x15\x1a\x1f end') 16=$(hex 'two\r\nlines') 17=$(hex 'lone\rCR') 18=$(hex 'lone\nLF\n') \
  19=$(hex '\xff and \r\n\r\n') 15=$(hex 'EndOfFile!')
"$DEFGEN" --blank texts.def texts.blank.def
"$DEFGEN" --many 2000 many.def
"$DEFGEN" --blank many.def many.blank.def

for fixture in texts many; do
  def export $fixture.def --translation $fixture.def -o $fixture.po 2>/dev/null
  def export $fixture.def --translation $fixture.def -o $fixture.xlf 2>/dev/null

  # xliff2po of our XLIFF = our PO, unit by unit.
  xliff2po --progress=none $fixture.xlf $fixture.x2p.po
  "$HERE/pounits.py" $fixture.po > ours.units
  "$HERE/pounits.py" $fixture.x2p.po > theirs.units
  [ -s ours.units ] && cmp -s ours.units theirs.units && pass ||
    fail "$fixture: xliff2po of our XLIFF differs from our PO: $(diff ours.units theirs.units | head -3)"

  # po2xliff of our PO imports the same as our XLIFF.
  po2xliff --progress=none $fixture.po $fixture.p2x.xlf
  def import $fixture.blank.def $fixture.p2x.xlf -o $fixture.p2x.def > p2x.summary
  def import $fixture.blank.def $fixture.xlf -o $fixture.xlf.def > xlf.summary
  cmp -s $fixture.p2x.def $fixture.xlf.def && cmp -s $fixture.def $fixture.p2x.def && pass ||
    fail "$fixture: po2xliff's XLIFF imports otherwise than ours"
  cmp -s p2x.summary xlf.summary && pass || fail "$fixture: import summaries differ: $(cat p2x.summary xlf.summary)"
done

# pofilter: a file exported with itself as translation has no structural
# faults (a translation equal to its source is all it may notice).
pofilter --progress=none --excludefilter=unchanged texts.po filtered.po; touch filtered.po
if grep -q '(pofilter)' filtered.po; then fail "pofilter: $(grep '(pofilter)' filtered.po | sort | uniq -c)"; else pass; fi
# ... and pofilter does notice a broken translation, so the check above can fail.
sed 's/^msgstr "Say \\"hi\\" & <b>bye<\/b>"$/msgstr "Say \\"hi\\" & <b>bye"/' texts.po > broken.po
pofilter --progress=none --excludefilter=unchanged broken.po broken-filtered.po
grep -q '(pofilter) xmltags' broken-filtered.po && pass || fail "pofilter does not see a broken tag"
finish
