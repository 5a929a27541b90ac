#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What each subcommand prints and its exit status: help, show (tsv, csv,
# json), diff, check and the import's summary.
source "$(dirname "$0")/lib.sh"

for sub in "" show export import diff check; do
  # shellcheck disable=SC2086
  out=$("$DARVEL_DEF" $sub --help 2>&1)
  [ $? -eq 0 ] && [[ $out == *Usage* || $out == *usage* ]] && pass || fail "--help of '$sub': $out"
done

"$DEFGEN" a.def 1=$(hex 'one') 2=$(hex 'two\ttab gone') 3=$(hex 'three') 4=$(hex 'fo"ur\\') 5=$(hex '\x15\x80\x81') \
  6=$(hex 'EndOfFile!')

# show: one line a string, control characters escaped, UTF-8.
show=$("$DARVEL_DEF" show a.def)
expected=$'StringNo\tStringID\tStringPos\tText
0001\t1\t56\tone
0002\t2\t60\ttwotab gone
0003\t3\t73\tthree
0004\t4\t79\tfo"ur\\\\
0005\t5\t86\t\\x15€\\u0081
0006\t6\t90\tEndOfFile!'
[ "$show" = "$expected" ] && pass || fail "show: $show"
/usr/bin/python3 - a.def "$DARVEL_DEF" <<'PY' && pass || fail "show --format json/csv"
import csv, io, json, subprocess, sys
j = json.loads(subprocess.run([sys.argv[2], 'show', '--format', 'json', sys.argv[1]], capture_output=True, check=True).stdout)
assert [r['StringID'] for r in j] == [1, 2, 3, 4, 5, 6], j
assert j[3]['Text'] == 'fo"ur\\' and j[4]['Text'] == '\x15€\x81' and j[1]['StringPos'] == 60, j
c = list(csv.reader(io.StringIO(subprocess.run([sys.argv[2], 'show', '--format', 'csv', sys.argv[1]],
                                                capture_output=True, check=True, text=True).stdout, newline='')))
assert c[0] == ['StringNo', 'StringID', 'StringPos', 'Text'] and c[4] == ['0004', '4', '79', 'fo"ur\\\\'], c
assert c[5][3] == '\\x15€\\u0081' and len(c) == 7, c
# Without positions: nothing that shifts with the rows, in any format.
j = json.loads(subprocess.run([sys.argv[2], 'show', '--no-positions', '--format', 'json', sys.argv[1]],
                              capture_output=True, check=True).stdout)
assert [sorted(r) for r in j] == [['StringID', 'Text']] * 6 and j[3]['Text'] == 'fo"ur\\', j
c = list(csv.reader(io.StringIO(subprocess.run([sys.argv[2], 'show', '--no-positions', '--format', 'csv', sys.argv[1]],
                                                capture_output=True, check=True, text=True).stdout, newline='')))
assert c[0] == ['StringID', 'Text'] and c[1] == ['1', 'one'] and len(c) == 7, c
t = subprocess.run([sys.argv[2], 'show', '--no-positions', sys.argv[1]], capture_output=True, check=True, text=True).stdout
assert t.splitlines()[:2] == ['StringID\tText', '1\tone'], t
PY

# diff: by StringID; moved strings counted, not listed as changes.
"$DEFGEN" b.def 3=$(hex 'three') 1=$(hex 'one') 2=$(hex 'two, changed') 7=$(hex 'seven') 5=$(hex '\x15\x80\x81') \
  6=$(hex 'EndOfFile!')
"$DARVEL_DEF" diff a.def b.def > diff.txt
status=$?
[ $status -eq 1 ] && pass || fail "diff of different files: exit $status"
expected=$'changed\t2\ttwotab gone\ttwo, changed
removed\t4\tfo"ur\\\\
added\t7\tseven
1 added, 1 removed, 1 changed, 1 moved'
[ "$(cat diff.txt)" = "$expected" ] && pass || fail "diff: $(cat diff.txt)"
"$DARVEL_DEF" diff a.def a.def > same.txt && [ "$(cat same.txt)" = "0 added, 0 removed, 0 changed, 0 moved" ] && pass ||
  fail "diff of a file with itself: $(cat same.txt)"
# Only the order differs: still a difference.
"$DEFGEN" c.def 2=$(hex 'x') 1=$(hex 'y')
"$DEFGEN" d.def 1=$(hex 'y') 2=$(hex 'x')
"$DARVEL_DEF" diff c.def d.def > moved.txt
[ $? -eq 1 ] && [ "$(cat moved.txt)" = "0 added, 0 removed, 0 changed, 1 moved" ] && pass || fail "moved: $(cat moved.txt)"

# check: a hand-laid file with a shared text, dropped bytes, a repeated ID and
# "EndOfFile!" in the middle.
/usr/bin/python3 - <<'PY'
import struct
texts = b'EndOfFile!\0ab\x0d\x0acd\x01\0plain\0'
index = [(5, 48), (7, 59), (5, 59), (9, 67), (-1, 48)]
data = struct.pack('<II', len(index), 0) + b''.join(struct.pack('<iI', i, o) for i, o in index) + texts
open('odd.def', 'wb').write(data)
PY
"$DARVEL_DEF" check odd.def > check.txt
status=$?
expected="file: odd.def
size: 73 bytes
strings: 5
repeated IDs: 1: 5 (rows 1 3)
EndOfFile!: row 1 5 of 5
dropped bytes: 2 in 2 texts
  row 2 (ID 7): 1 byte(s) 0x01
  row 3 (ID 5): 1 byte(s) 0x01
layout: not as the writer lays it out (saving it unchanged gives other bytes)"
[ $status -eq 0 ] && [ "$(cat check.txt)" = "$expected" ] && pass || fail "check: $status $(cat check.txt)"
"$DARVEL_DEF" check b.def > check2.txt
grep -qx 'EndOfFile!: row 6 of 6 (the last)' check2.txt && grep -qx 'size: 100 bytes' check2.txt && grep -qx 'dropped bytes: none' check2.txt &&
  grep -qx 'layout: as the writer lays it out (saving it unchanged gives the same bytes)' check2.txt &&
  grep -qx 'repeated IDs: none' check2.txt && pass || fail "check of a plain file: $(cat check2.txt)"

# import: the summary counts each kind and lists the IDs the def file lacks.
printf 'StringID,Text\r\n1,one\r\n2,zwei\r\n42,unknown\r\n6,not the end\r\n1,second one\r\n' > t.csv
"$DARVEL_DEF" import a.def t.csv -o out.def > summary.txt
expected=$'1 replaced, 1 unchanged, 3 without translation, 1 "EndOfFile!" kept
2 IDs not in a.def: 42 1_2'
[ "$(cat summary.txt)" = "$expected" ] && pass || fail "import summary: $(cat summary.txt)"
[ "$("$DARVEL_DEF" show --no-positions out.def | sed -n 3p)" = $'2\tzwei' ] && pass || fail "import text"
[ "$("$DARVEL_DEF" show --no-positions out.def | sed -n 7p)" = $'6\tEndOfFile!' ] && pass ||
  fail "EndOfFile! was replaced"
finish
