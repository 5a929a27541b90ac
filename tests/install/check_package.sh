#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from a built tree and lets Debian's own tools judge
# it: lintian must report no error, every program in it must have its manual
# page, each page must format without a complaint from man/groff, the menu
# entry must pass desktop-file-validate, and the program must answer --help
# and --version without a display.
set -euo pipefail
build=$1
out=$(mktemp -d /tmp/darvel-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "package: cpack failed"; exit 1; }
deb=$(ls "$out"/*.deb)
fail=0

# lintian: errors fail; warnings and notes are shown for the record.
rc=0
lintian --fail-on error --display-info "$deb" >"$out/lintian.log" 2>&1 || rc=$?
grep -v 'running with root privileges' "$out/lintian.log" || true
[ $rc -eq 0 ] || { echo "package: lintian reports errors (exit $rc)"; fail=1; }

tree="$out/tree"
dpkg-deb -x "$deb" "$tree"
for program in "$tree"/usr/bin/*; do
  name=$(basename "$program")
  page="$tree/usr/share/man/man1/$name.1.gz"
  if [ ! -s "$page" ]; then echo "package: no manual page for $name"; fail=1; continue; fi
  gzip -t "$page" || { echo "package: $name.1.gz is not gzip"; fail=1; }
  complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  if [ -n "$complaints" ]; then echo "package: $name.1 formats with complaints:"; echo "$complaints"; fail=1; fi
done
for f in usr/share/doc/darvel-editor/copyright usr/share/doc/darvel-editor/changelog.gz; do
  [ -s "$tree/$f" ] || { echo "package: missing $f"; fail=1; }
done
desktop-file-validate "$tree/usr/share/applications/darvel-editor.desktop" || fail=1

# The packaged program answers without any display.
answer() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/usr/bin/DarvelEditor" "$1" 2>&1
}
answer --help | grep '^Usage: DarvelEditor ' >/dev/null || { echo "package: DarvelEditor --help fails without a display"; fail=1; }
answer --version | grep -qx 'DarvelEditor 2.1' || { echo "package: DarvelEditor --version fails without a display"; fail=1; }

if [ $fail -eq 0 ]; then echo "package: 1 passed, 0 failed"; else echo "package: 0 passed, 1 failed"; fi
exit $fail
