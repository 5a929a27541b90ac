# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by run.sh and test.sh: installs the Debian packages the project needs
# (only those missing) and configures and builds a tree.

# What building and running the editor and darvel-def need: run.sh installs
# these and nothing else.
DARVEL_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libjpeg62-turbo-dev
  libgettextpo-dev libcsv-dev libcli11-dev libhunspell-dev
  # The windows' font (Times New Roman is replaced by Liberation Serif), and
  # xdpyinfo, with which run.sh tells a display that cannot be opened.
  fonts-liberation fontconfig x11-utils
)

# What only the tests, the benchmarks and the fuzz targets need: test.sh
# installs these as well.
DARVEL_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-xkb-utils imagemagick openbox
  file dpkg-dev desktop-file-utils shared-mime-info python3
  gettext translate-toolkit git lintian
  # The PO editor that judges darvel-def's PO export (an end-to-end road).
  poedit
  # The spelling tests check words against these dictionaries (Russian:
  # under windows-1251, a code page other than the dictionary's own).
  hunspell-en-us hunspell-fr hunspell-ru
)

# darvel_install_packages PACKAGE...: installs those of them that are missing.
darvel_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "Need root (or sudo) to install: ${missing[*]}" >&2; return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# darvel_build BUILD_DIR BUILD_TYPE [extra cmake args...]
darvel_build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$DARVEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
