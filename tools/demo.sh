#!/usr/bin/env bash
# Builds the `vuv` command and renders the demo script to demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target vuv
./build/vuv run --png demo.png --stats examples/demo.vuv
echo "wrote demo.png"
