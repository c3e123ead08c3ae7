#!/usr/bin/env bash
# Builds the `vuv` command, the library, the example host program and the
# Python package (what the README's later commands use: `cmake --install`,
# build/python), and renders the demo script to demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_TESTS=OFF >/dev/null
targets=(vuv vuv_api vuv_host_program)
# The Python package is there when Python's headers and pybind11 are.
build_targets=$(cmake --build build --target help)
if grep -qw vuv_python <<<"$build_targets"; then
  targets+=(vuv_python)
fi
cmake --build build -j"${VUV_JOBS:-$(nproc)}" --target "${targets[@]}"
./build/vuv run --png demo.png --stats examples/demo.vuv
echo "wrote demo.png"
