#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU gettext judges our PO: msgfmt --check accepts every PO and POT we write,
# msgcat reads it back to the same entries, msgen's English "translation"
# imports to the very same def file, and a PO changed by msgfilter imports
# to exactly the texts the filter made.
source "$(dirname "$0")/lib.sh"

allbytes=""
for b in $(seq 21 254); do allbytes+=$(printf '%02x' "$b"); done
# Line breaks of every kind and 0xFF ("я" in windows-1251) among the texts.
breaks=(15=$(hex 'two\r\nlines') 16=$(hex 'lone\rCR') 17=$(hex 'lone\nLF\n') 18=$(hex '\xcd\xee\xe2\xe0\xff \xe8\xe3\xf0\xe0'))
"$DEFGEN" texts.def 10=$(hex 'Press a key') 11= 12=$(hex 'Say "hi" \\ back') 10=$(hex 'again a') \
  -3=$allbytes 13=$(hex 'tail\x15\x1f') "${breaks[@]}" 14=$(hex 'EndOfFile!')
"$DEFGEN" --many 65535 many.def
"$DEFGEN" --blank texts.def blank.def
"$DEFGEN" --blank many.def many.blank.def

# Every PO we write: plain, with translations, a template, another code page.
def export texts.def -o plain.po 2>/dev/null
def export texts.def --translation texts.def -o translated.po --target-language de 2>/dev/null
def export texts.def -o template.pot 2>/dev/null
def export --codepage windows-1251 texts.def --translation texts.def -o cyrillic.po 2>/dev/null
def export many.def --translation many.def -o many.po 2>/dev/null
for po in plain.po translated.po template.pot cyrillic.po many.po; do
  check "msgfmt --check $po" msgfmt --check -o /dev/null "$po" 2>msgfmt.err
  grep -q 'error' msgfmt.err && fail "msgfmt reports an error on $po: $(grep error msgfmt.err | head -1)"
done

# msgcat writes the catalogue in its own layout; the entries stay ours.
for po in translated.po cyrillic.po many.po; do
  msgcat "$po" -o "cat-$po"
  check "msgcat keeps every entry of $po" cmp -s <(msgcat --no-wrap --sort-output "$po") \
    <(msgcat --no-wrap --sort-output "cat-$po")
done
def import blank.def cat-translated.po -o cat.def >/dev/null
check "msgcat's copy imports to the same def" cmp -s texts.def cat.def
def import --codepage windows-1251 blank.def cat-cyrillic.po -o cat1251.def >/dev/null
check "msgcat's windows-1251 copy imports to the same def" cmp -s texts.def cat1251.def

# msgen fills every msgstr with its msgid.
msgen plain.po -o en.po
def import blank.def en.po -o en.def >/dev/null
check "msgen + import gives the same def" cmp -s texts.def en.def
msgen --no-wrap template.pot -o en-template.po
def import blank.def en-template.po -o en-template.def >/dev/null
check "msgen of the template + import gives the same def" cmp -s texts.def en-template.def
def export many.def -o many-plain.po 2>/dev/null
msgen many-plain.po -o many-en.po
def import many.blank.def many-en.po -o many-en.def >/dev/null
check "msgen + import gives the same 65,535-string def" cmp -s many.def many-en.def

# msgfilter changes every msgstr; the import must hold exactly those texts.
# --keep-header: the filter would otherwise turn "charset" into "chbrset".
msgfilter --keep-header -i en.po -o filtered.po sed -e 's/a/b/g' 2>/dev/null
summary=$(def import texts.def filtered.po -o filtered.def)
"$DEFGEN" expected.def 10=$(hex 'Press b key') 11= 12=$(hex 'Sby "hi" \\ bbck') 10=$(hex 'bgbin b') \
  -3=$(python3 -c "import sys; print(bytes.fromhex(sys.argv[1]).replace(b'a', b'b').hex())" "$allbytes") 13=$(hex 'tbil\x15\x1f') \
  "${breaks[@]}" 14=$(hex 'EndOfFile!')
check "msgfilter's texts imported" cmp -s expected.def filtered.def
[[ $summary == "5 replaced, 4 unchanged, 1 without translation, 1 \"EndOfFile!\" kept"* ]] && pass ||
  fail "msgfilter import summary: $summary"

# A fuzzy entry is no translation.
sed '0,/^msgctxt "12"$/s//#, fuzzy\nmsgctxt "12"/' en.po > fuzzy.po
def import blank.def fuzzy.po -o fuzzy.def >/dev/null
[ "$(def show fuzzy.def | awk -F'\t' '$2 == 12 {print $4}')" = "" ] && pass || fail "a fuzzy entry was imported"
finish
