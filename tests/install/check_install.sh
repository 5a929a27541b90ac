#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built programs into a staging prefix and checks that the editor,
# darvel-def with its manual page, the menu entry, the icon and the def file
# type land where a desktop expects them, and that the menu entry, the type
# declaration and the manual page are well formed.
set -euo pipefail
build=$1
stage=$(mktemp -d /tmp/darvel-stage.XXXXXX)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null

fail=0
for f in usr/bin/DarvelEditor usr/bin/darvel-def usr/share/man/man1/darvel-def.1.gz \
         usr/share/applications/darvel-editor.desktop \
         usr/share/mime/packages/darvel-def.xml \
         usr/share/icons/hicolor/64x64/apps/darvel-editor.png; do
  if [ ! -s "$stage/$f" ]; then echo "missing: $f"; fail=1; fi
done
[ -x "$stage/usr/bin/DarvelEditor" ] || { echo "not executable: usr/bin/DarvelEditor"; fail=1; }
# The command-line companion runs from where it was installed, and its manual reads cleanly.
if [ -x "$stage/usr/bin/darvel-def" ]; then
  "$stage/usr/bin/darvel-def" --help | grep 'darvel-def' >/dev/null || { echo "darvel-def --help"; fail=1; }
else
  echo "not executable: usr/bin/darvel-def"; fail=1
fi
man1="$stage/usr/share/man/man1/darvel-def.1.gz"
if [ -f "$man1" ]; then
  gzip -t "$man1" || { echo "darvel-def.1.gz is not gzip"; fail=1; }
  if command -v groff >/dev/null 2>&1; then
    warnings=$(gzip -dc "$man1" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "darvel-def.1: $warnings"; fail=1; }
  fi
fi
desktop="$stage/usr/share/applications/darvel-editor.desktop"
if [ -f "$desktop" ]; then
  grep -qx 'Exec=DarvelEditor %f' "$desktop" || { echo "desktop entry: wrong Exec (the file opened with it is not passed)"; fail=1; }
  grep -qx 'Icon=darvel-editor' "$desktop" || { echo "desktop entry: wrong Icon"; fail=1; }
  grep -q '^MimeType=.*application/x-darvel-def;' "$desktop" || { echo "desktop entry: no def type"; fail=1; }
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail=1
  fi
fi
xml="$stage/usr/share/mime/packages/darvel-def.xml"
if [ -f "$xml" ]; then
  grep -q 'type="application/x-darvel-def"' "$xml" || { echo "mime: no type"; fail=1; }
  grep -q 'pattern="\*.def"' "$xml" || { echo "mime: no *.def glob"; fail=1; }
fi
icon="$stage/usr/share/icons/hicolor/64x64/apps/darvel-editor.png"
if [ -f "$icon" ] && command -v identify >/dev/null 2>&1; then
  [ "$(identify -format '%wx%h' "$icon")" = "64x64" ] || { echo "icon is not 64x64"; fail=1; }
fi
if [ $fail -eq 0 ]; then echo "install: 1 passed, 0 failed"; else echo "install: 0 passed, 1 failed"; fi
exit $fail
