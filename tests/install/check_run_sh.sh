#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run.sh as a newcomer meets it, with every slow or system-changing command
# (apt-get, cmake, the build) replaced by a stub that writes down its call:
# without a display it stops before installing or building anything; with one
# it gives the program a private runtime folder and passes the arguments on.
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/darvel-runsh.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/tools" "$work/root/build-release" "$work/bin"
cp "$src/run.sh" "$work/root/"
cp "$src/tools/common.sh" "$work/root/tools/"
calls="$work/calls"
: >"$calls"
for tool in apt-get sudo cmake; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$work/bin/$tool"
done
# Every package counts as installed; the display opens.
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdpyinfo"
# The "built program" reports how it was started.
cat >"$work/root/build-release/DarvelEditor" <<'STUB'
#!/bin/sh
echo "runtime=$XDG_RUNTIME_DIR mode=$(stat -c %a "$XDG_RUNTIME_DIR") owner=$(stat -c %u "$XDG_RUNTIME_DIR") args=$*"
STUB
chmod +x "$work"/bin/* "$work/root/build-release/DarvelEditor"
export PATH="$work/bin:$PATH"
fail=0

# 1. No display: one message, exit 1, nothing installed or built.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/run.sh" >"$work/out" 2>&1 || rc=$?
[ $rc -eq 1 ] || { echo "no display: exit $rc, not 1"; fail=1; }
grep -q 'needs a graphical display' "$work/out" || { echo "no display: no message"; cat "$work/out"; fail=1; }
[ ! -s "$calls" ] || { echo "no display: ran before checking:"; cat "$calls"; fail=1; }

# 2. A display, no runtime folder: a private one, and the arguments passed on.
: >"$calls"
env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:42 TMPDIR="$work" \
  "$work/root/run.sh" --codepage windows-1251 "my texts.def" >"$work/out" 2>&1 || { echo "with display: failed"; fail=1; }
grep -q "cmake" "$calls" || { echo "with display: nothing was built"; fail=1; }
line=$(grep '^runtime=' "$work/out" || true)
case "$line" in
  "runtime=$work/darvel-runtime-$(id -u) mode=700 owner=$(id -u) args=--codepage windows-1251 my texts.def") ;;
  *) echo "with display: started as: $line"; cat "$work/out"; fail=1 ;;
esac

# 3. A runtime folder someone else could read is not used.
chmod 0755 "$work/darvel-runtime-$(id -u)"
env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:42 TMPDIR="$work" \
  "$work/root/run.sh" >"$work/out" 2>&1 || true
line=$(grep '^runtime=' "$work/out" || true)
case "$line" in
  "runtime=$work/darvel-runtime."*" mode=700 owner=$(id -u) args=") ;;
  *) echo "open runtime folder: started as: $line"; fail=1 ;;
esac

# 4. A runtime folder already set is left alone.
mkdir -m 0700 "$work/mine"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:42 XDG_RUNTIME_DIR="$work/mine" \
  "$work/root/run.sh" >"$work/out" 2>&1 || true
grep -q "^runtime=$work/mine " "$work/out" || { echo "set runtime folder: not kept"; cat "$work/out"; fail=1; }

if [ $fail -eq 0 ]; then echo "run.sh: 1 passed, 0 failed"; else echo "run.sh: 0 passed, 1 failed"; fi
exit $fail
