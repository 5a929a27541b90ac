#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the editor: checks for a display, installs what building and running
# it need (not the test tools), builds Release, and runs it with this script's
# arguments (./run.sh [--codepage NAME] [FILE]). Warnings do not stop this
# build: a newer compiler's new warning must not keep anyone from the editor.
set -euo pipefail
DARVEL_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$DARVEL_ROOT/tools/common.sh"

# Before anything slow: without a display the editor cannot start at all.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "DarvelEditor needs a graphical display: no DISPLAY is set. Run it from a desktop session, or start one with: Xvfb :99 & DISPLAY=:99 ./run.sh" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] &&
   command -v xdpyinfo >/dev/null 2>&1 && ! xdpyinfo >/dev/null 2>&1; then
  echo "DarvelEditor needs a graphical display: the display $DISPLAY cannot be opened." >&2
  exit 1
fi

# Qt wants a private runtime folder (mode 0700, owned by the user); a root
# shell or a bare session has none, and Qt then complains at every start.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime="${TMPDIR:-/tmp}/darvel-runtime-$(id -u)"
  mkdir -p -m 0700 "$runtime" 2>/dev/null || true
  if [ -L "$runtime" ] || [ ! -d "$runtime" ] || [ ! -O "$runtime" ] || [ "$(stat -c %a "$runtime")" != 700 ]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/darvel-runtime.XXXXXX")
  fi
  export XDG_RUNTIME_DIR=$runtime
fi

darvel_install_packages "${DARVEL_RUN_PACKAGES[@]}"
darvel_build "$DARVEL_ROOT/build-release" Release \
  -DDARVEL_BUILD_TESTS=OFF -DDARVEL_BUILD_BENCH=OFF

exec "$DARVEL_ROOT/build-release/DarvelEditor" "$@"
