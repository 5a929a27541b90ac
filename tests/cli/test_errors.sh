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
printf 'StringID,Text\r\n10,a\tb\r\n11,x\x01y\x14\r\n' > tab.csv
printf 'StringID,Text\r\n10,Ж\tЖ\r\n' > both.csv
printf 'StringID,Text\r\n10,smile \xf0\x9f\x98\x80\r\n' > emoji.csv
printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgctxt "10"\nmsgid "Hello"\nmsgstr "a\\000b"\n' > nul.po
printf 'msgctxt "10"\nmsgid "Hello"\nmsgstr "Hallo"\n\nmsgctxt "10"\nmsgid "Hullo"\nmsgstr "Hallo"\n' > twice.po
printf '<?xml version="1.0"?>\n<!DOCTYPE xliff [<!ENTITY x SYSTEM "file:///etc/hostname">]>\n<xliff version="1.2"><file><body><trans-unit id="10"><target>&x;</target></trans-unit></body></file></xliff>\n' > doctype.xlf
printf '\x01\x00' > short.def
mkdir folder.def folder.po folder.xlf folder.csv
mkfifo fifo.po
# 65,535 entries sharing one 4,096-byte text: a 528 KB file that opens, and
# whose texts written out one by one would pass the reader's 256 MB.
/usr/bin/python3 - <<'PY'
import struct
n, text = 65535, b'x' * 4096 + b'\0'
head = struct.pack('<II', n, 0) + b''.join(struct.pack('<iI', i, 8 + 8 * n) for i in range(n))
open('shared.def', 'wb').write(head + text)
PY
printf 'StringID,Text\r\n' > none.csv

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
  "bytes the reader drops|tab.csv: 2 translation\\(s\\) hold characters whose byte the def reader drops: 10 \\(U\\+0009\\), 11 \\(U\\+0001 U\\+0014\\); nothing written|import texts.def tab.csv -o out.def"
  "lacking and dropped at once|both.csv: the code page windows-1252 cannot hold 1 translation\\(s\\): 10 \\(U\\+0416 'Ж'\\); 1 translation\\(s\\) hold .* 10 \\(U\\+0009\\)|import texts.def both.csv -o out.def"
  "a character outside the BMP|emoji.csv: .*10 \\(U\\+1F600 '😀'\\)|import --codepage windows-1251 texts.def emoji.csv -o out.def"
  "a NUL escape in a PO|nul.po: line 7: an escape stands for a NUL byte|import texts.def nul.po -o out.def"
  "a PO naming a string twice|twice.po: a second entry for 10 \\(msgid \"Hullo\", the first has \"Hello\"\\)|import texts.def twice.po -o out.def"
  "an XLIFF with a DOCTYPE|doctype.xlf: line 2: a DOCTYPE|import texts.def doctype.xlf -o out.def"
  "a folder as PO|folder.po: File access denied$|import texts.def folder.po -o out.def"
  "a folder as XLIFF|folder.xlf: File access denied$|import texts.def folder.xlf -o out.def"
  "a folder as CSV|folder.csv: File access denied$|import texts.def folder.csv -o out.def"
  "a folder as def|folder.def: File access denied$|import folder.def none.csv -o out.def"
  "output the reader would refuse|out.def: .*[0-9]+ MB|import shared.def none.csv -o out.def"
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

# --lossy writes '?' for what the code page lacks, leaves out what the reader
# drops, and says so in its summary.
"$DARVEL_DEF" import --lossy texts.def cyrillic.csv -o lossy.def > lossy.txt && pass || fail "--lossy failed"
[ "$("$DARVEL_DEF" show --no-positions lossy.def | sed -n 2p)" = "10	??????" ] && pass || fail "--lossy text"
grep -qx "lost (--lossy): 6 character(s) the code page lacks written as '?', 0 character(s) the reader drops left out, in 1 text(s)" lossy.txt &&
  pass || fail "--lossy summary: $(cat lossy.txt)"
"$DARVEL_DEF" import --lossy texts.def tab.csv -o tab.def > tab.txt && pass || fail "--lossy with dropped bytes failed"
[ "$("$DARVEL_DEF" show --no-positions tab.def | sed -n 2,3p)" = $'10\tab\n11\txy' ] && pass || fail "--lossy left out: $("$DARVEL_DEF" show tab.def)"
grep -q "0 character(s) the code page lacks written as '?', 3 character(s) the reader drops left out, in 2 text(s)" tab.txt &&
  pass || fail "--lossy summary of dropped bytes: $(cat tab.txt)"

# Out of memory names the file being read (an address space too small for it).
# (The whole of ldd's list is read: grep -q would stop at the match, and
# ldd, cut off, would fail the pipe now and then.)
if ldd "$DARVEL_DEF" | grep libasan >/dev/null; then
  echo "note: the out-of-memory case does not run under AddressSanitizer"
else
  truncate -s 200M big.csv
  (ulimit -v 100000; "$DARVEL_DEF" import texts.def big.csv -o out.def 2> oom.txt)
  [ $? -eq 2 ] && [ "$(cat oom.txt)" = "darvel-def: big.csv: out of memory" ] && [ ! -e out.def ] && pass ||
    fail "out of memory: $(cat oom.txt)"
  rm -f big.csv
fi
# ... and the same file in windows-1251 needs no loss at all.
"$DARVEL_DEF" import --codepage windows-1251 texts.def cyrillic.csv -o cyr.def > /dev/null && pass ||
  fail "windows-1251 import"
[ "$("$DARVEL_DEF" show --codepage windows-1251 --no-positions cyr.def | sed -n 2p)" = "10	Привет" ] && pass ||
  fail "windows-1251 text"
[ "$(od -An -tx1 -j 32 -N 6 cyr.def | tr -d ' ')" = "cff0e8e2e5f2" ] && pass || fail "windows-1251 bytes"
finish
