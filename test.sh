#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the core, the windows
# offscreen, the real program under Xvfb, and short fuzz runs of the readers.
# Every tree here is built with DARVEL_WERROR: a warning in our code fails.
set -euo pipefail
DARVEL_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$DARVEL_ROOT/tools/common.sh"

darvel_install_packages "${DARVEL_RUN_PACKAGES[@]}" "${DARVEL_TEST_PACKAGES[@]}"

# The fuzz targets need clang's libFuzzer; they are built in a tree of their
# own (the core and the text library, Qt Core only) and run from the main
# test suite.
FUZZ_ARGS=()
if command -v clang++ >/dev/null 2>&1; then
  FUZZ_BUILD="$DARVEL_ROOT/build-fuzz"
  CC=clang CXX=clang++ darvel_build "$FUZZ_BUILD" RelWithDebInfo -DDARVEL_WERROR=ON \
    -DDARVEL_BUILD_UI=OFF -DDARVEL_BUILD_CLI=OFF -DDARVEL_BUILD_TESTS=OFF -DDARVEL_BUILD_BENCH=OFF -DDARVEL_BUILD_FUZZ=ON
  # Seconds of the def file reader's run, and of each of the others.
  FUZZ_ARGS=(-DDARVEL_FUZZ_DIR="$FUZZ_BUILD/fuzz" -DDARVEL_FUZZ_SECONDS="${DARVEL_FUZZ_SECONDS:-30}"
             -DDARVEL_FUZZ_OTHER_SECONDS="${DARVEL_FUZZ_OTHER_SECONDS:-12}")
fi

# The core's tests, the window tests and the soak of the real windows also run
# under AddressSanitizer and UndefinedBehaviorSanitizer, from a tree of their own.
ASAN_BUILD="$DARVEL_ROOT/build-asan"
cmake -S "$DARVEL_ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDARVEL_WERROR=ON \
  -DDARVEL_SANITIZE=ON -DDARVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$ASAN_BUILD" --parallel "$(nproc)"

# The plain tree is built as run.sh and the package build it (Release), so the
# tests run the optimised program people use, and its warnings stop the build
# here rather than on a user's machine.
BUILD="$DARVEL_ROOT/build-test"
darvel_build "$BUILD" Release -DDARVEL_WERROR=ON "${FUZZ_ARGS[@]}" -DDARVEL_ASAN_BUILD="$ASAN_BUILD"

export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d /tmp/darvel-xdg.XXXXXX)
chmod 0700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

cd "$BUILD"
set +e
ctest --output-on-failure --timeout 600 -j "$(nproc)" ${DARVEL_CTEST_ARGS:-}
exit $?
