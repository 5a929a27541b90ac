#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# def -> PO / XLIFF / CSV -> import = the same def, byte for byte. Each file is
# exported with itself as the translation and imported into a copy whose
# texts are all empty, so every text has to make the whole trip; and imported
# over itself, which must change nothing.
source "$(dirname "$0")/lib.sh"

allbytes=""
for b in $(seq 21 254); do allbytes+=$(printf '%02x' "$b"); done
singles=()
for b in $(seq 21 254); do singles+=("$((b * 1000 - 7))=$(printf '%02x' "$b")"); done

"$DEFGEN" allbytes.def 1=$allbytes 2=$(hex 'a\x15b\x1fc') "${singles[@]}" 99=$(hex 'EndOfFile!')
"$DEFGEN" empty.def 1= 2= 3=$(hex 'x') 4= 5=$(hex 'EndOfFile!')
"$DEFGEN" repeated.def 7=$(hex 'first') 7=$(hex 'second') -1=$(hex 'minus one') 7=$(hex 'third') \
  -2147483648=$(hex 'lowest') 2147483647=$(hex 'highest') -1=$(hex 'minus again') 0=
"$DEFGEN" eof.def 1=$(hex 'one') 2=$(hex 'EndOfFile!') 3=$(hex 'three') 4=$(hex 'EndOfFile!')
# Line breaks (CR LF, lone CR, lone LF, at the ends and alone) and 0xFF, "я"
# in windows-1251: "Новая игра".
"$DEFGEN" breaks.def 1=$(hex 'two\r\nlines') 2=$(hex 'lone\rCR') 3=$(hex 'lone\nLF') 4=$(hex '\r\n') 5=$(hex '\r') \
  6=$(hex '\n') 7=$(hex '\r\nfirst and last\r\n') 8=$(hex 'mixed\r\n\n\r\r\n') 9=$(hex '\xcd\xee\xe2\xe0\xff \xe8\xe3\xf0\xe0') \
  10=$(hex '\xff') 11=$(hex '=1+2\r\n') 12=$(hex "'quoted") 13=$(hex 'EndOfFile!')
"$DEFGEN" --many 65535 many.def
"$DEFGEN" none.def

for fixture in allbytes breaks empty repeated eof many none; do
  "$DEFGEN" --blank $fixture.def $fixture.blank.def
  for codepage in windows-1252 windows-1251 ISO-8859-2; do
    # The big file once per format is enough to show the scale.
    [ $fixture = many ] && [ $codepage = ISO-8859-2 ] && continue
    for format in po xlf csv; do
      name="$fixture/$codepage/$format"
      out=$fixture.$codepage.$format
      if ! def export --codepage $codepage $fixture.def --translation $fixture.def -o $out 2>/dev/null; then
        fail "$name: export"; continue
      fi
      if def import --codepage $codepage $fixture.blank.def $out -o $out.def >/dev/null &&
         cmp -s $fixture.def $out.def; then pass; else fail "$name: through the empty copy"; fi
      summary=$(def import --codepage $codepage $fixture.def $out -o $out.same.def)
      if cmp -s $fixture.def $out.same.def && [[ $summary == "0 replaced,"* ]]; then pass
      else fail "$name: over itself ($summary)"; fi
    done
  done
done

# The table above must hold what it claims: every byte 0x15..0xFE somewhere,
# and the code pages must really differ in what those bytes are.
western=$(def show --codepage windows-1252 allbytes.def)
cyrillic=$(def show --codepage windows-1251 allbytes.def)
[[ $western == *Æ* && $western != *Ж* ]] && pass || fail "windows-1252 does not show 0xC6 as Æ"
[[ $cyrillic == *Ж* && $cyrillic != *Æ* ]] && pass || fail "windows-1251 does not show 0xC6 as Ж"
[ "$(def show many.def | wc -l)" -eq 65536 ] && pass || fail "many.def does not hold 65,535 strings"
[ "$(def show --codepage windows-1251 --no-positions breaks.def | sed -n 2,4p)" = $'1\ttwo\\r\\nlines\n2\tlone\\rCR\n3\tlone\\nLF' ] &&
  pass || fail "show does not escape the line breaks: $(def show breaks.def)"
[ "$(def show --codepage windows-1251 --no-positions breaks.def | sed -n 10p)" = $'9\tНовая игра' ] &&
  pass || fail "windows-1251 does not show 0xFF as я: $(def show --codepage windows-1251 breaks.def)"
finish
