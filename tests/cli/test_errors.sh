#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Bad input: each case ends with exit status 2, one line on stderr that names
# the file (or the option) and the reason, and nothing written.
source "$(dirname "$0")/lib.sh"

"$DEFGEN" texts.def 10=$(hex 'Hello') 11=$(hex 'World') 12=$(hex 'EndOfFile!')
printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgctxt "10"\nmsgid "Hello"\nmsgstr "Hallo\n' > syntax.po
printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=ISO-8859-1\\n"\n\nmsgctxt "10"\nmsgid "Hello"\nmsgstr "Hall\xe9"\n' > latin1.po
printf '<?xml version="1.0"?>\n<xliff version="1.2"><file><body><trans-unit id="10"><target>Hallo</target></body></file></xliff>\n' > broken.xlf
printf '<?xml version="1.0"?>\n<html><body/></html>\n' > notxliff.xlf
printf 'StringNo,StringID,Source\r\n0001,10,Hello\r\n' > nocolumn.csv
printf 'StringID,Text\r\n10,Hallo\r\n11\r\n' > shortrow.csv
printf 'StringID,Text\r\n10,"Hallo\r\n' > unclosed.csv
printf 'StringID,Text\r\nten,Hallo\r\n' > notanid.csv
printf 'StringID,Text\r\n10,\xff\xfe\r\n' > notutf8.csv
printf 'StringID,Text\r\n10,Привет\r\n11,ok\r\n' > cyrillic.csv
printf 'StringID,Text\r\n10,a\0b\r\n' > nul.csv
printf '\x01\x00' > short.def
mkdir folder.def
mkfifo fifo.po

# name | expected text on stderr (a grep pattern) | command...
cases=(
  "syntax error in PO|syntax.po: line [0-9]+: |import texts.def syntax.po -o out.def"
  "PO in another charset|latin1.po: charset ISO-8859-1|import texts.def latin1.po -o out.def"
  "XLIFF not well-formed|broken.xlf: line 2: |import texts.def broken.xlf -o out.def"
  "XML that is not XLIFF|notxliff.xlf: not an XLIFF file|import texts.def notxliff.xlf -o out.def"
  "CSV without a Text column|nocolumn.csv: no Text column|import texts.def nocolumn.csv -o out.def"
  "CSV row without the Text|shortrow.csv: row 3: missing the Text column|import texts.def shortrow.csv -o out.def"
  "CSV with an open quote|unclosed.csv: not a valid CSV file|import texts.def unclosed.csv -o out.def"
  "CSV StringID not a number|notanid.csv: row 2: 'ten' is not a StringID|import texts.def notanid.csv -o out.def"
  "CSV not UTF-8|notutf8.csv: row 2: the Text is not valid UTF-8|import texts.def notutf8.csv -o out.def"
  "characters the code page lacks|cyrillic.csv: the code page windows-1252 cannot hold 1 translation.*10 \\(U\\+041F 'П'.*nothing written|import texts.def cyrillic.csv -o out.def"
  "a NUL in a translation|nul.csv: .*cannot hold.*U\\+0000|import texts.def nul.csv -o out.def"
  "unknown code page|unknown code page 'klingon'|show --codepage klingon texts.def"
  "unknown code page on export|unknown code page 'cp437'|export --codepage cp437 texts.def -o out.po"
  "missing def file|missing.def: File not found|show missing.def"
  "missing translations|missing.po: File not found|import texts.def missing.po -o out.def"
  "missing translated def|missing.def: File not found|export texts.def --translation missing.def -o out.po"
  "def file too short|short.def: Read beyond end of file|check short.def"
  "a folder|folder.def: |diff folder.def texts.def"
  "a FIFO as PO|fifo.po: |import texts.def fifo.po -o out.def"
  "unknown export format|out.txt: unknown format|export texts.def -o out.txt"
  "unknown import format|texts.txt: unknown format|import texts.def texts.txt -o out.def"
  "output folder missing|nowhere/out.def: |import texts.def cyrillic.csv -o nowhere/out.def --lossy"
  "no subcommand|--help\)$|"
  "unknown subcommand|--help\)$|frobnicate texts.def"
  "missing argument|--help\)$|import texts.def"
  "unknown option|--help\)$|show --colour texts.def"
  "bad show format|--help\)$|show --format xml texts.def"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name pattern command <<< "$c"
  rm -f out.def out.po
  # shellcheck disable=SC2086
  timeout 20 "$DARVEL_DEF" $command > stdout.txt 2> stderr.txt
  status=$?
  lines=$(wc -l < stderr.txt)
  if [ $status -ne 2 ]; then fail "$name: exit $status, not 2"; continue; fi
  if [ "$lines" -ne 1 ]; then fail "$name: $lines lines on stderr: $(cat stderr.txt)"; continue; fi
  if ! grep -Eq "^darvel-def: .*$pattern" stderr.txt; then fail "$name: stderr is: $(cat stderr.txt)"; continue; fi
  if [ -e out.def ] || [ -e out.po ] || [ -s stdout.txt ]; then fail "$name: something was written"; continue; fi
  pass
done

# A failed import leaves an existing output as it was, and no temporary beside it.
cp texts.def keep.def
"$DARVEL_DEF" import texts.def cyrillic.csv -o keep.def 2>/dev/null
cmp -s texts.def keep.def && [ "$(ls | grep -c keep)" -eq 1 ] && pass || fail "a failed import touched its output"

# --lossy writes '?' for what the code page lacks, and says so nowhere else.
"$DARVEL_DEF" import --lossy texts.def cyrillic.csv -o lossy.def > lossy.txt && pass || fail "--lossy failed"
[ "$("$DARVEL_DEF" show --no-positions lossy.def | sed -n 2p)" = "0001	10	??????" ] && pass || fail "--lossy text"
# ... and the same file in windows-1251 needs no loss at all.
"$DARVEL_DEF" import --codepage windows-1251 texts.def cyrillic.csv -o cyr.def > /dev/null && pass ||
  fail "windows-1251 import"
[ "$("$DARVEL_DEF" show --codepage windows-1251 --no-positions cyr.def | sed -n 2p)" = "0001	10	Привет" ] && pass ||
  fail "windows-1251 text"
[ "$(od -An -tx1 -j 32 -N 6 cyr.def | tr -d ' ')" = "cff0e8e2e5f2" ] && pass || fail "windows-1251 bytes"
finish
