#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What other tools see of our headers and states. gettext: a PO with a
# language passes msgfmt --check --check-header without a single warning, a
# POT passes msgfmt --check, and our PO header has every field msginit writes
# (but Plural-Forms, which a def file has no use for). translate-toolkit: an
# exported translation is approved and final, not a draft.
source "$(dirname "$0")/lib.sh"

"$DEFGEN" menu.def 1001=$(hex 'New game') 1002=$(hex 'Load game') 9999=$(hex 'EndOfFile!')
"$DEFGEN" menu.fr.def 1001=$(hex 'Nouvelle partie') 1002=$(hex 'Charger') 9999=$(hex 'EndOfFile!')
"$DEFGEN" menu2.def 1001=$(hex 'New game') 1002=$(hex 'Load a game') 1003=$(hex 'Credits') 9999=$(hex 'EndOfFile!')

# The language: given, or from the name by gettext's habit; no note then.
for case in "x.po --target-language de:de" "fr.po:fr" "menu.fr.po:fr" "pt_BR.po:pt_BR" "sr@latin.po:sr@latin"; do
  args=${case%:*}
  language=${case##*:}
  out=${args%% *}
  # shellcheck disable=SC2086
  def export menu.def --translation menu.fr.def -o $args 2> export.err
  [ "$(grep -c '^darvel-def: .*names no language' export.err)" -eq 0 ] && pass || fail "$out: a note about the language"
  grep -qx "\"Language: $language\\\\n\"" "$out" && pass || fail "$out: Language is not $language: $(grep Language: "$out")"
  msgfmt --check --check-header -o /dev/null "$out" 2> msgfmt.err && [ ! -s msgfmt.err ] && pass ||
    fail "msgfmt --check --check-header on $out: $(head -2 msgfmt.err)"
done

# No language: the note says PO editors will ask, and suggests a template.
def export menu.def -o menu.po 2> export.err
grep -q '^darvel-def: menu.po: .*names no language.*-o menu.pot$' export.err && pass ||
  fail "no note for a PO without a language: $(cat export.err)"
grep -qx '"Language: \\n"' menu.po && pass || fail "menu.po has a Language"
def export menu.def -o menu.pot 2> export.err
[ "$(grep -c 'names no language' export.err)" -eq 0 ] && pass || fail "a note for a template"
check "msgfmt --check passes the template" msgfmt --check -o /dev/null menu.pot 2>/dev/null
# A translation begun from our template with gettext's own msginit passes too.
msginit --no-translator --locale=de --input=menu.pot --output-file=de.po 2>/dev/null
check "msginit's PO of our template passes msgfmt --check" msgfmt --check -o /dev/null de.po

# Every field gettext writes: msginit's header fields against ours.
fields() { msgattrib --no-wrap "$1" 2>/dev/null | sed -n '/^msgstr ""$/,/^$/p' | grep -o '^"[A-Za-z-]*:' | sort; }
missing=$(comm -23 <(fields de.po | grep -v Plural-Forms) <(fields fr.po))
[ -z "$missing" ] && [ -n "$(fields fr.po)" ] && pass || fail "header fields gettext writes and we do not: $missing"

# The review PO of an update takes its language the same way.
def update menu.def menu.fr.def menu2.def -o menu2.fr.def --review review.fr.po > /dev/null 2>&1
grep -qx '"Language: fr\\n"' review.fr.po && pass || fail "the review's Language"
msgfmt --check --check-header -o /dev/null review.fr.po 2> msgfmt.err && [ ! -s msgfmt.err ] && pass ||
  fail "msgfmt --check --check-header on review.fr.po: $(head -2 msgfmt.err)"

# XLIFF: a translation from a def file is the text that ships.
def export menu.def --translation menu.fr.def -o menu.fr.xlf --target-language fr 2>/dev/null
/usr/bin/python3 - menu.fr.xlf > states.txt <<'PY'
import sys
from translate.storage import xliff
for unit in xliff.xlifffile.parsefile(sys.argv[1]).unit_iter():
    state = [name for name, n in unit.statemap.items() if n == unit.get_state_n()]
    print(unit.xmlelement.get("id"), unit.isapproved(), unit.isfuzzy(), state)
PY
cat > expected-states.txt <<'PY'
1001 True False ['final']
1002 True False ['final']
9999 True False ['final']
PY
cmp -s expected-states.txt states.txt && pass || fail "translate-toolkit's states: $(diff expected-states.txt states.txt)"
finish
