#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# git shows def file changes as text through darvel-def show: two commits of a
# def file in a fresh repository, and git diff names the changed string.
source "$(dirname "$0")/lib.sh"

export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git init -q repo && cd repo || exit 2
git config user.email test@darvel.invalid
git config user.name "darvel test"
echo '*.def diff=def' > .gitattributes
git config diff.def.textconv "'$DARVEL_DEF' show --no-positions"

"$DEFGEN" texts.def 1=$(hex 'Open') 2=$(hex 'Close') 3=$(hex 'Caf\xe9') 4=$(hex 'EndOfFile!')
git add .gitattributes texts.def && git commit -qm one
"$DEFGEN" texts.def 1=$(hex 'Open') 2=$(hex 'Close the door\x15') 3=$(hex 'Caf\xe9') 4=$(hex 'EndOfFile!')
git commit -qam two

git diff HEAD~1 HEAD -- texts.def > diff.txt
grep -qxF -- '-0002	2	Close' diff.txt && pass || fail "the old line is missing: $(cat diff.txt)"
grep -qxF -- '+0002	2	Close the door\x15' diff.txt && pass || fail "the new line is missing: $(cat diff.txt)"
[ "$(grep -c '^[-+][0-9]' diff.txt)" -eq 2 ] && pass || fail "more than the changed string differs: $(cat diff.txt)"
grep -q ' 0003	3	Café' diff.txt && pass || fail "context not shown as UTF-8: $(cat diff.txt)"
grep -q 'Binary files' diff.txt && fail "git still sees a binary file" || pass

# Without the textconv git sees only bytes.
git diff --no-textconv HEAD~1 HEAD -- texts.def | grep -q 'Binary files' && pass ||
  fail "the fixture is not binary to git"
finish
