#!/usr/bin/env bash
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
exec "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "$work/corpus"
