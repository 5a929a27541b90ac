#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# darvel-def update and export --previous, judged by gettext and
# translate-toolkit: the new translation byte for byte, the report, the
# review PO (msgfmt --check, msgattrib --only-fuzzy, a round trip through
# msgen + msgfilter + msgattrib --clear-fuzzy + import), the whole-file PO
# against msgmerge's own merge, and the review XLIFF through xliff2po.
source "$(dirname "$0")/lib.sh"

# Version 1 of a menu, its French translation, and version 2: 1002 changed
# and moved to the front, 1005 changed, 1004 removed, 1006 new; 1001 repeats
# (its second string is 1001_2) and stays; "EndOfFile!" stays last.
"$DEFGEN" old.def 1001=$(hex 'New game') 1002=$(hex 'Load game') 1003=$(hex 'Options') 1004=$(hex 'Tutorial') \
  1005=$(hex 'Press a key to go on') 1001=$(hex 'New game (again)') 9999=$(hex 'EndOfFile!')
"$DEFGEN" old.fr.def 1001=$(hex 'Nouvelle partie') 1002=$(hex 'Charger une partie') 1003=$(hex 'Param\xe8tres') \
  1004=$(hex 'Didacticiel') 1005=$(hex 'Appuyez sur une touche') 1001=$(hex 'Nouvelle partie (encore)') \
  9999=$(hex 'EndOfFile!')
"$DEFGEN" new.def 1002=$(hex 'Load a game') 1001=$(hex 'New game') 1003=$(hex 'Options') \
  1005=$(hex 'Press any key to go on \\ ctl\x15') 1006=$(hex 'Credits') 1001=$(hex 'New game (again)') \
  9999=$(hex 'EndOfFile!')

# The new translation, byte for byte.
"$DEFGEN" expected.def 1002=$(hex 'Load a game') 1001=$(hex 'Nouvelle partie') 1003=$(hex 'Param\xe8tres') \
  1005=$(hex 'Press any key to go on \\ ctl\x15') 1006=$(hex 'Credits') 1001=$(hex 'Nouvelle partie (encore)') \
  9999=$(hex 'EndOfFile!')
"$DEFGEN" expected.keep.def 1002=$(hex 'Charger une partie') 1001=$(hex 'Nouvelle partie') \
  1003=$(hex 'Param\xe8tres') 1005=$(hex 'Appuyez sur une touche') 1006=$(hex 'Credits') \
  1001=$(hex 'Nouvelle partie (encore)') 9999=$(hex 'EndOfFile!')

def update old.def old.fr.def new.def -o new.fr.def --review review.po > report.txt 2> stderr.txt
check "update exits 0" [ $? -eq 0 ]
check "update writes the new translation" cmp -s expected.def new.fr.def
cat > expected-report.txt <<'EOF'
changed	1002	Load game	Load a game	Charger une partie
changed	1005	Press a key to go on	Press any key to go on \\ ctl\x15	Appuyez sur une touche
new	1006	Credits
removed	1004	Tutorial	Didacticiel
4 kept, 2 changed, 1 new, 1 removed, 0 untranslated (old: 7 strings, new: 7 strings)
EOF
cmp -s expected-report.txt report.txt && pass ||
  fail "the report lists what changed, escaped as show prints it: $(diff expected-report.txt report.txt)"
# kept + changed + new = new strings, kept + changed + removed = old strings.
read -r kept changed new removed < <(tail -1 report.txt | sed -E 's/^([0-9]+) kept, ([0-9]+) changed, ([0-9]+) new, ([0-9]+) removed.*/\1 \2 \3 \4/')
check "the counts add up to the new version" [ $((kept + changed + new)) -eq "$(def show new.def | tail -n +2 | wc -l)" ]
check "the counts add up to the old version" [ $((kept + changed + removed)) -eq "$(def show old.def | tail -n +2 | wc -l)" ]

def update old.def old.fr.def new.def -o new.keep.fr.def --keep-changed > /dev/null 2>&1
check "--keep-changed keeps the old translations" cmp -s expected.keep.def new.keep.fr.def

# The review PO: valid for gettext, fuzzy exactly where the original changed.
check "msgfmt --check accepts the review PO" msgfmt --check -o /dev/null review.po
check "msgattrib --only-fuzzy lists exactly the changed strings" \
  [ "$(msgattrib --only-fuzzy --no-obsolete review.po | grep '^msgctxt' | tr '\n' ' ')" = 'msgctxt "1002" msgctxt "1005" ' ]
check "the review holds the strings that need a person, no more" \
  [ "$(grep '^msgctxt' review.po | tr '\n' ' ')" = 'msgctxt "1002" msgctxt "1005" msgctxt "1006" ' ]
grep -q '^#| msgid "Load game"$' review.po && pass || fail "the old original is not the previous msgid"

# Unreviewed, the review changes nothing; reviewed, it finishes the job.
def import new.fr.def review.po -o unreviewed.def > /dev/null
check "an unreviewed review PO imports to no change" cmp -s new.fr.def unreviewed.def
msgen review.po -o review.en.po
msgfilter --keep-header -i review.en.po -o review.filtered.po sed -e 's/e/E/g' 2>/dev/null
msgattrib --clear-fuzzy review.filtered.po -o review.done.po
def import new.fr.def review.done.po -o reviewed.def > /dev/null
"$DEFGEN" expected.reviewed.def 1002=$(hex 'ChargEr unE partiE') 1001=$(hex 'Nouvelle partie') \
  1003=$(hex 'Param\xe8tres') 1005=$(hex 'AppuyEz sur unE touchE') 1006=$(hex 'CrEdits') \
  1001=$(hex 'Nouvelle partie (encore)') 9999=$(hex 'EndOfFile!')
check "update, review by msgfilter and msgattrib --clear-fuzzy, import: the expected def" \
  cmp -s expected.reviewed.def reviewed.def

# export --previous: the whole file. gettext's msgmerge of the old PO with the
# new POT marks the same entries fuzzy, with the same translations.
def export new.def --translation old.fr.def --previous old.def -o update.po 2>/dev/null
check "msgfmt --check accepts the whole-file update PO" msgfmt --check -o /dev/null update.po
check "msgattrib --only-fuzzy of the whole file lists exactly the changed strings" \
  [ "$(msgattrib --only-fuzzy update.po | grep '^msgctxt' | tr '\n' ' ')" = 'msgctxt "1002" msgctxt "1005" ' ]
def export old.def --translation old.fr.def -o old.po 2>/dev/null
def export new.def -o new.pot 2>/dev/null
msgmerge --quiet --previous --no-wrap old.po new.pot | msgattrib --no-obsolete -o merged.po
"$HERE/pounits.py" update.po | sort > ours.units
"$HERE/pounits.py" merged.po | sort > theirs.units
[ -s ours.units ] && cmp -s ours.units theirs.units && pass ||
  fail "msgmerge disagrees with export --previous: $(diff ours.units theirs.units | head -4)"
check "msgmerge's previous msgids are ours" cmp -s <(grep '^#|' update.po) <(grep '^#|' merged.po)

# The review XLIFF: translate-toolkit reads the changed units as fuzzy (not
# approved, a target) and the new one as untranslated.
def update old.def old.fr.def new.def -o new.fr.x.def --review review.xlf --target-language fr > /dev/null 2>&1
xliff2po --progress=none review.xlf review.x2p.po
/usr/bin/python3 - review.x2p.po > x2p.units <<'EOF'
import sys
from translate.storage import po
for unit in po.pofile.parsefile(sys.argv[1]).units:
    if not unit.isheader():
        print(unit.getlocations(), unit.isfuzzy(), unit.istranslated(), repr(unit.target))
EOF
cat > expected.x2p.units <<'EOF'
['1002'] True False 'Load a game'
['1005'] True False 'Press any key to go on \\ ctl\x15'
['1006'] False False ''
EOF
cmp -s expected.x2p.units x2p.units && pass ||
  fail "xliff2po keeps the review states: $(diff expected.x2p.units x2p.units)"
def import new.fr.x.def review.xlf -o unreviewed.x.def > /dev/null
check "an unreviewed review XLIFF imports to no change" cmp -s new.fr.x.def unreviewed.x.def

# Failures: exit 2, one line naming the file, nothing written.
for args in "missing.def old.fr.def new.def -o out.def --review out.po" \
            "old.def old.fr.def new.def -o out.def --review out.csv" \
            "old.def old.fr.def new.def -o out.def --review out.def" \
            "old.def old.fr.def new.def -o no-such-folder/out.def --review out.po"; do
  # shellcheck disable=SC2086
  def update $args > fail.out 2> fail.err
  status=$?
  [ $status -eq 2 ] && [ ! -e out.def ] && [ ! -e out.po ] && [ "$(wc -l < fail.err)" -eq 1 ] &&
    [ ! -s fail.out ] && pass || fail "update $args: status $status, $(cat fail.err)"
done
def export new.def --previous old.def -o x.po > /dev/null 2>&1
check "export --previous without --translation is refused" [ $? -eq 2 ] && check "and writes nothing" [ ! -e x.po ]
finish
