#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one fuzz target for a fixed time from a small corpus written here: def
# files made below for the def file reader and checker, the files of
# fuzz/corpus/KIND for the translation readers (with fuzz/KIND.dict, their
# words). New inputs go to a temporary folder, never into the sources; an
# input that fails is kept in the current folder (fuzz-KIND-crash-..., or
# -leak-...), and the target run on that file alone repeats the failure.
# Usage: run_fuzz.sh KIND FUZZ_BINARY SECONDS
#   KIND: deffile, defcheck, po, xliff or csv
set -euo pipefail
kind=$1
bin=$2
seconds=${3:-30}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/darvel-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
extra=()
case "$kind" in
  deffile|defcheck)
    # count=0
    printf '\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/corpus/empty.def"
    # two strings: ID 1 "Hi", ID -1 "EndOfFile!"
    printf '\x02\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x18\x00\x00\x00\xff\xff\xff\xff\x1b\x00\x00\x00Hi\x00EndOfFile!\x00' > "$work/corpus/two.def"
    # three strings, two sharing one text, one with dropped bytes
    printf '\x03\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x20\x00\x00\x00\x06\x00\x00\x00\x20\x00\x00\x00\x07\x00\x00\x00\x24\x00\x00\x00abc\x00A\r\nB\x00' > "$work/corpus/shared.def"
    # six strings back to back, as the writer lays them out
    printf '\x06\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x38\x00\x00\x00\x0b\x00\x00\x00\x3c\x00\x00\x00\x0c\x00\x00\x00\x40\x00\x00\x00\x0d\x00\x00\x00\x46\x00\x00\x00\x0e\x00\x00\x00\x4b\x00\x00\x00\x0f\x00\x00\x00\x50\x00\x00\x00one\x00two\x00three\x00four\x00five\x00six\x00' > "$work/corpus/six.def"
    # the word after the count not 0, as some files have it
    printf '\x01\x00\x00\x00\x07\x00\x00\x01\x04\x00\x00\x00\x10\x00\x00\x00word\x00' > "$work/corpus/reserved.def"
    # a repeated StringID, and a text starting inside another
    printf '\x03\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x20\x00\x00\x00\x09\x00\x00\x00\x22\x00\x00\x00\x0a\x00\x00\x00\x25\x00\x00\x00a b\xe9\x00\xff\x00' > "$work/corpus/repeated.def"
    ;;
  po|xliff|csv)
    cp "$here/corpus/$kind"/* "$work/corpus/"
    extra=(-dict="$here/$kind.dict")
    if [ "$kind" = po ]; then
      # gettext leaks on every file it parses: a leak check after each input
      # would slow the run a hundredfold. Leaks are looked for once, at the
      # end of the run, with gettext's own let go.
      export LSAN_OPTIONS="suppressions=$here/gettext-leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
      extra+=(-detect_leaks=0)
    fi
    ;;
  *)
    echo "run_fuzz.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
exec "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$PWD/fuzz-$kind-" "${extra[@]}" "$work/corpus"
