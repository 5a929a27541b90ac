# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the command-line test scripts: a work folder, the program, and
# checks that print what went wrong and count failures.
set -uo pipefail
: "${DARVEL_DEF:?path of darvel-def}"
: "${DEFGEN:?path of defgen.py}"
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d /tmp/darvel-cli.XXXXXX)
[ -n "${DARVEL_KEEP_WORK:-}" ] && echo "work folder: $WORK" || trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2
PASSED=0
FAILED=0

pass() { PASSED=$((PASSED + 1)); }
fail() { echo "FAIL: $*"; FAILED=$((FAILED + 1)); }

# check NAME COMMAND...: the command must succeed.
check() {
  local name=$1
  shift
  if "$@"; then pass; else fail "$name"; fi
}

# hex TEXT: printf's reading of TEXT as hex bytes, for defgen.
hex() { printf "$1" | od -An -v -tx1 | tr -d ' \n'; }

def() { "$DARVEL_DEF" "$@"; }

finish() {
  echo "$(basename "$0"): $PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
  exit $?
}
