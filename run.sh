#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it.
set -euo pipefail
DARVEL_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$DARVEL_ROOT/tools/common.sh"

darvel_install_packages
darvel_build "$DARVEL_ROOT/build-release" Release \
  -DDARVEL_BUILD_TESTS=OFF -DDARVEL_BUILD_BENCH=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "DarvelEditor needs a graphical display: no DISPLAY is set. Run it from a desktop session, or start one with: Xvfb :99 & DISPLAY=:99 ./run.sh" >&2
  exit 1
fi
exec "$DARVEL_ROOT/build-release/DarvelEditor"
