#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, or says what is missing.
set -euo pipefail

packages=(cmake g++ make libpng-dev libgtest-dev libgmock-dev libbenchmark-dev pkg-config
          nlohmann-json3-dev
          # `vuv shell`: line editing, history and completion
          libedit-dev
          # the genuine real-mode image, its emulator and a real DOS to load it
          g++-multilib libunicorn-dev dosbox nasm
          # the Python module
          python3-dev python3-pybind11 python3-numpy
          # vuv plot: the DXF reader and a corpus of real drawings
          libdxflib-dev librecad-data
          # the benchmark's reference: a drawing library of the DOS era, in memory
          liballegro4-dev)
[ "${VUV_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "vuv: installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "vuv: cannot install ${missing[*]} (not root and no sudo); install them and retry" >&2
  exit 1
fi
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null; }; then
  echo "vuv: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
