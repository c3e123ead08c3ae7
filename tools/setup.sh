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
          python3-dev python3-pybind11 python3-numpy python3-pil
          # vuv plot: the DXF reader and a corpus of real drawings
          libdxflib-dev librecad-data
          # the benchmark's reference: a drawing library of the DOS era, in memory
          liballegro4-dev
          # vuv view: its HTTP server, and a real browser for its page tests
          libcpp-httplib-dev chromium chromium-driver python3-selenium)
[ "${VUV_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -ne 0 ]; then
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
fi

# Unicorn 2.1 from Debian's next release (trixie), unpacked where the build
# looks for it (cmake/vuv_unicorn.cmake): bookworm's 2.0.1 takes a slow
# path on every store to RAM and runs the genuine driver 3-4 times slower.
# It needs nothing but libc6 >= 2.34 and has the same SONAME; the system's
# package stays installed, and is used where this one cannot be had (no
# network) or VUV_UNICORN=system.
unicorn_211() {
  local dir=$1
  local apt=(-o Dir::Etc::sourcelist="$dir/apt/sources.list" -o Dir::Etc::sourceparts=- -o Dir::State="$dir/apt"
             -o Dir::State::status=/var/lib/dpkg/status -o Dir::Cache="$dir/apt/cache"
             -o Acquire::Retries=1 -o Acquire::http::Timeout=30 -qq)
  [ "$(id -u)" = 0 ] && apt+=(-o APT::Sandbox::User=root)
  rm -rf "$dir/apt" "$dir/debs" "$dir/root.new"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/debs" "$dir/root.new" || return 1
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
    > "$dir/apt/sources.list"
  apt-get "${apt[@]}" update >/dev/null || return 1
  (cd "$dir/debs" && apt-get "${apt[@]}" download libunicorn2t64 libunicorn-dev >/dev/null) || return 1
  local deb
  for deb in "$dir"/debs/*.deb; do dpkg-deb -x "$deb" "$dir/root.new" || return 1; done
  ls "$dir"/root.new/usr/lib/*/libunicorn.so.2 >/dev/null 2>&1 || return 1
  rm -rf "$dir/root" "$dir/apt" "$dir/debs" && mv "$dir/root.new" "$dir/root"
}
if [ "$(id -u)" = 0 ]; then
  unicorn_dir=/var/cache/vuv/unicorn
else
  unicorn_dir=${HOME:-/tmp}/.cache/vuv/unicorn
fi
if [ "${VUV_UNICORN:-}" != system ] && ! ls "$unicorn_dir"/root/usr/lib/*/libunicorn.so.2 >/dev/null 2>&1; then
  echo "vuv: fetching Unicorn 2.1 (libunicorn2t64, libunicorn-dev from trixie) into $unicorn_dir" >&2
  if ! unicorn_211 "$unicorn_dir"; then
    rm -rf "$unicorn_dir/root.new" "$unicorn_dir/apt" "$unicorn_dir/debs"
    echo "vuv: could not fetch Unicorn 2.1; the build uses the system's Unicorn" >&2
  fi
fi
exit 0
