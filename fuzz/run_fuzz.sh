#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the def file reader's fuzz target for a fixed time from a small corpus
# of valid files made here. Usage: run_fuzz.sh FUZZ_BINARY SECONDS
set -euo pipefail
bin=$1
seconds=${2:-30}
work=$(mktemp -d /tmp/darvel-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
# count=0
printf '\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/corpus/empty.def"
# two strings: ID 1 "Hi", ID -1 "EndOfFile!"
printf '\x02\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x18\x00\x00\x00\xff\xff\xff\xff\x1b\x00\x00\x00Hi\x00EndOfFile!\x00' > "$work/corpus/two.def"
# three strings, two sharing one text, one with dropped bytes
printf '\x03\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x20\x00\x00\x00\x06\x00\x00\x00\x20\x00\x00\x00\x07\x00\x00\x00\x24\x00\x00\x00abc\x00A\r\nB\x00' > "$work/corpus/shared.def"
# six strings back to back, as the writer lays them out
printf '\x06\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x38\x00\x00\x00\x0b\x00\x00\x00\x3c\x00\x00\x00\x0c\x00\x00\x00\x40\x00\x00\x00\x0d\x00\x00\x00\x46\x00\x00\x00\x0e\x00\x00\x00\x4b\x00\x00\x00\x0f\x00\x00\x00\x50\x00\x00\x00one\x00two\x00three\x00four\x00five\x00six\x00' > "$work/corpus/six.def"
exec "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "$work/corpus"
