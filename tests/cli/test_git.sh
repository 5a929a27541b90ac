#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# git shows def file changes as text through darvel-def show: commits of a def
# file in a fresh repository, and git diff names exactly the strings that
# changed, also when a string is inserted before others (nothing that shifts
# with the rows, StringNo or StringPos, may make later lines differ).
source "$(dirname "$0")/lib.sh"

export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git init -q repo && cd repo || exit 2
git config user.email test@darvel.invalid
git config user.name "darvel test"
echo '*.def diff=def' > .gitattributes
git config diff.def.textconv "'$DARVEL_DEF' show --no-positions"

# changed lines of a diff (the file's own header lines left out)
changes() { grep -E '^[-+]' "$1" | grep -vE '^(\+\+\+|---) '; }

"$DEFGEN" texts.def 1=$(hex 'Open') 2=$(hex 'Close') 3=$(hex 'Caf\xe9') 4=$(hex 'EndOfFile!')
git add .gitattributes texts.def && git commit -qm one
"$DEFGEN" texts.def 1=$(hex 'Open') 2=$(hex 'Close the door\x15') 3=$(hex 'Caf\xe9') 4=$(hex 'EndOfFile!')
git commit -qam two

git diff HEAD~1 HEAD -- texts.def > diff.txt
[ "$(changes diff.txt)" = $'-2\tClose\n+2\tClose the door\\x15' ] && pass ||
  fail "a changed text: not exactly its old and new line: $(cat diff.txt)"
grep -q ' 3	Café' diff.txt && pass || fail "context not shown as UTF-8: $(cat diff.txt)"
grep -q 'Binary files' diff.txt && fail "git still sees a binary file" || pass

# A string inserted at the top: one added line, nothing else.
"$DEFGEN" texts.def 9=$(hex 'New first') 1=$(hex 'Open') 2=$(hex 'Close the door\x15') 3=$(hex 'Caf\xe9') \
  4=$(hex 'EndOfFile!')
git commit -qam three
git diff HEAD~1 HEAD -- texts.def > insert.txt
[ "$(changes insert.txt)" = $'+9\tNew first' ] && pass || fail "an insertion: more than one line differs: $(cat insert.txt)"

# A text with a line break stays on one line of the diff.
"$DEFGEN" texts.def 9=$(hex 'New first') 1=$(hex 'Open\r\nnow') 2=$(hex 'Close the door\x15') 3=$(hex 'Caf\xe9') \
  4=$(hex 'EndOfFile!')
git commit -qam four
git diff HEAD~1 HEAD -- texts.def > breaks.txt
[ "$(changes breaks.txt)" = $'-1\tOpen\n+1\tOpen\\r\\nnow' ] && pass || fail "a line break: $(cat breaks.txt)"

# Without the textconv git sees only bytes.
git diff --no-textconv HEAD~1 HEAD -- texts.def | grep -q 'Binary files' && pass ||
  fail "the fixture is not binary to git"
finish
