#!/usr/bin/env bash
# Runs the README's commands after its Quick start as a reader would: in a
# fresh clone of this repository's HEAD, after ./tools/demo.sh, each command
# word for word (the check fails when the README stops showing one), with ~
# a home of the check's own so that nothing lands outside its directory.
# The C++ and Python snippets of "C++ and Python" are built and run too.
#
#     ./tools/check_readme.sh          (VUV_JOBS: parallel jobs, default 4)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
readme=$repo/README.md
work=$(mktemp -d "${TMPDIR:-/tmp}/vuv-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
export VUV_JOBS=${VUV_JOBS:-4} VUV_BUILD_JOBS=${VUV_JOBS:-4}

fail() {
  echo "check_readme: $*" >&2
  exit 1
}
# The README shows this text word for word.
shown() {
  grep -qF -- "$1" "$readme" || fail "the README no longer shows: $1"
}
# Runs a command in the clone.
run_here() {
  echo "check_readme: \$ $1" >&2
  (cd "$clone" && bash -euo pipefail -c "$1") || fail "failed: $1"
}
# Runs a command the README shows.
run() {
  shown "$1"
  run_here "$1"
}
# The lines of the README's fenced blocks of language $1, block after block.
blocks() {
  awk -v lang="$1" '$0 == "```" lang { inside = 1; next } /^```/ { inside = 0 } inside' "$readme"
}

clone=$work/clone
git clone -q "$repo" "$clone"
# pyenv's shims find their versions through $HOME unless told where.
if command -v pyenv >/dev/null 2>&1; then
  PYENV_ROOT=$(pyenv root)
  export PYENV_ROOT
fi
export HOME=$work/home
mkdir -p "$HOME"

run "./tools/demo.sh"
[ -f "$clone/demo.png" ] || fail "demo.sh wrote no demo.png"

# The command, which the Quick start calls build/vuv.
shown "the command is"
shown "\`build/vuv\`."
for command in "vuv help drv_raster_image" "vuv help expect" "vuv info"; do
  shown "\`$command\`"
  run_here "build/$command" >/dev/null
done

# C++: the install, and a project of the reader's with the README's lines
# and its snippets as one program.
run "cmake --install build --prefix ~/vuv"
for f in lib/libvuv.so.1.0.0 include/vuv/vuv.h include/vuv/slot_calls.h lib/cmake/vuv/vuvConfig.cmake bin/vuv; do
  [ -e "$HOME/vuv/$f" ] || fail "cmake --install left out $f"
done
[ -x "$clone/build/vuv_host_program" ] || fail "demo.sh did not build build/vuv_host_program"
shown "find_package(vuv REQUIRED)                 # -DCMAKE_PREFIX_PATH=~/vuv"
shown "target_link_libraries(app PRIVATE vuv::vuv)"
app=$work/app
mkdir -p "$app"
cat >"$app/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(app CXX)
find_package(vuv REQUIRED)
add_executable(app main.cpp)
target_link_libraries(app PRIVATE vuv::vuv)
CMAKE
{
  echo "#include <iostream>"
  blocks cpp | grep '^#include'
  echo "int main() {"
  blocks cpp | grep -v '^#include'
  echo "}"
} >"$app/main.cpp"
cmake -S "$app" -B "$app/build" -DCMAKE_PREFIX_PATH="$HOME/vuv" >/dev/null || fail "the find_package project does not configure"
cmake --build "$app/build" >/dev/null || fail "the README's C++ does not build:
$(cat "$app/main.cpp")"
(cd "$app" && ./build/app >/dev/null) || fail "the README's C++ program failed"
[ -f "$app/out.png" ] || fail "the README's C++ program wrote no out.png"

# Python from the build tree: the example, then the README's snippet (with
# an interpreter of the same version that has NumPy and Pillow when there is
# one, else without the two lines that need them).
run "PYTHONPATH=build/python python3 examples/parametric_part.py gear.png 24"
[ -f "$clone/gear.png" ] || fail "parametric_part.py wrote no gear.png"
python=python3
suffix=$(python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null &&
   [ "$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')" = "$suffix" ]; then
  python=/usr/bin/python3
  blocks python >"$work/snippet.py"
else
  blocks python | grep -v 's.array()\|s.image()' >"$work/snippet.py"
fi
(cd "$work" && PYTHONPATH=$clone/build/python $python snippet.py) || fail "the README's Python snippet failed ($python)"
[ -f "$work/out.png" ] && [ -f "$work/detail.png" ] || fail "the README's Python snippet wrote no PNGs"

# pip, into a virtual environment of the python3 the README names.
python3 -m venv "$work/venv"
(
  export PATH=$work/venv/bin:$PATH
  run "python3 -m pip install ."
)
(cd "$work" && "$work/venv/bin/python" -c "
import vuv, sys
assert vuv.__file__.startswith('$work/venv/'), vuv.__file__
with vuv.Session(board='64x48x4') as s:
    s.drv_open(1)
    assert s.drv_get_extent()['max_x'] == 63
print('check_readme: pip installed vuv', vuv.__version__, 'in', sys.prefix)
") || fail "the pip-installed package does not work"

echo "check_readme: every command passed"
