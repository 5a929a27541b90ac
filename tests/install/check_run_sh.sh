#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run.sh as a newcomer meets it, with every slow or system-changing command
# (apt-get, cmake, the build) replaced by a stub that writes down its call:
# without a display it stops before installing or building anything; with one
# it gives the program a private runtime folder and passes the arguments on.
# On a bare machine it installs what the editor needs and none of the test
# tools (test.sh installs both), and the build it configures does not turn
# warnings into errors (test.sh's trees do).
set -euo pipefail
src=$1
real_cmake=$(command -v cmake)
work=$(mktemp -d /tmp/darvel-runsh.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/tools" "$work/root/build-release" "$work/bin"
cp "$src/run.sh" "$src/test.sh" "$work/root/"
cp "$src/tools/common.sh" "$work/root/tools/"
calls="$work/calls"
: >"$calls"
for tool in apt-get sudo ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$work/bin/$tool"
done
# cmake also keeps the arguments of its last configure call, one by one, and
# makes the build folder it names.
cat >"$work/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$calls"
if [ "\$1" = "-S" ]; then
  printf '%s\\0' "\$@" >"$work/configure.args"
  mkdir -p "\$4"
fi
STUB
# Every package counts as installed (unless $work/bare exists); the display opens.
printf '#!/bin/sh\n[ -e "%s/bare" ] || echo "install ok installed"\n' "$work" >"$work/bin/dpkg-query"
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

# 5. A bare machine: run.sh installs what building and running need, and none
# of the tools only the tests use; test.sh installs those as well.
test_only="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool
  imagemagick openbox gettext translate-toolkit lintian git hunspell-en-us hunspell-fr"
needed="cmake ninja-build g++ qt6-base-dev libgettextpo-dev libcsv-dev libcli11-dev libhunspell-dev"
touch "$work/bare"
: >"$calls"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:42 XDG_RUNTIME_DIR="$work/mine" \
  "$work/root/run.sh" >"$work/out" 2>&1 || { echo "bare machine: run.sh failed"; cat "$work/out"; fail=1; }
run_install=$(grep '^apt-get install' "$calls" || true)
[ -n "$run_install" ] || { echo "bare machine: run.sh installed nothing"; cat "$calls"; fail=1; }
for p in $test_only; do
  case " $run_install " in *" $p "*) echo "run.sh installs the test tool $p"; fail=1 ;; esac
done
for p in $needed; do
  case " $run_install " in *" $p "*) ;; *) echo "run.sh does not install $p"; fail=1 ;; esac
done
# Keep what run.sh configured, then see what test.sh does on the same machine.
cp "$work/configure.args" "$work/run.configure.args"
: >"$calls"
"$work/root/test.sh" >"$work/out" 2>&1 || { echo "bare machine: test.sh failed"; cat "$work/out"; fail=1; }
test_install=$(grep '^apt-get install' "$calls" || true)
for p in $needed $test_only; do
  case " $test_install " in *" $p "*) ;; *) echo "test.sh does not install $p"; fail=1 ;; esac
done
rm "$work/bare"

# 6. test.sh configures every tree with warnings as errors.
configures=$(grep -c '^cmake -S' "$calls" || true)
[ "$configures" -ge 2 ] || { echo "test.sh configured $configures trees"; cat "$calls"; fail=1; }
if grep '^cmake -S' "$calls" | grep -v -q -- '-DDARVEL_WERROR=ON'; then
  echo "test.sh configures a tree without DARVEL_WERROR=ON:"; grep '^cmake -S' "$calls" | grep -v -- '-DDARVEL_WERROR=ON'
  fail=1
fi

# 7. run.sh's own configure call, replayed with the real cmake on the real
# sources: our code gets -Wall -Wextra but not -Werror. The same tree with
# DARVEL_WERROR=ON does get it, so the look at the flags can tell.
mapfile -d '' args <"$work/run.configure.args"
for i in "${!args[@]}"; do
  case "${args[$i]}" in
    -S) args[$((i + 1))]=$src ;;
    -B) args[$((i + 1))]=$work/release ;;
  esac
done
# werror_flags TREE: for each of our sources, "warn" or "werror" by its flags.
werror_flags() {
  python3 - "$1/compile_commands.json" "$src/src/" <<'PY'
import json, shlex, sys
entries = [e for e in json.load(open(sys.argv[1])) if e["file"].startswith(sys.argv[2])]
if not entries:
    print("none")
for e in entries:
    flags = shlex.split(e["command"])
    if "-Wall" not in flags or "-Wextra" not in flags:
        print("quiet", e["file"])
    else:
        print("werror" if "-Werror" in flags else "warn")
PY
}
if ! "$real_cmake" "${args[@]}" >"$work/out" 2>&1; then
  echo "run.sh's configure failed:"; cat "$work/out"; fail=1
else
  got=$(werror_flags "$work/release" | sort -u)
  [ "$got" = warn ] || { echo "run.sh's build, flags of our code: $got"; fail=1; }
  "$real_cmake" -S "$src" -B "$work/release" -DDARVEL_WERROR=ON >"$work/out" 2>&1 || { cat "$work/out"; fail=1; }
  got=$(werror_flags "$work/release" | sort -u)
  [ "$got" = werror ] || { echo "with DARVEL_WERROR=ON, flags of our code: $got"; fail=1; }
fi

if [ $fail -eq 0 ]; then echo "run.sh: 1 passed, 0 failed"; else echo "run.sh: 0 passed, 1 failed"; fi
exit $fail
