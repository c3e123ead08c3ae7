#!/usr/bin/env bash
# The driver core compiles for a 16-bit real-mode target, freestanding: the
# genuine image's build compiles every driver source that way, and the
# vuv_driver_freestanding test (tools/check_freestanding.cmake) proves that
# none was left out and that no driver file includes more than it may;
# vuv_layers (tools/check_layers.cmake) that no include runs back up a layer.
# This builds the image in build/ (or $1) and runs those two tests alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"${VUV_JOBS:-$(nproc)}" --target vuv_genuine_link >/dev/null
ctest --test-dir "$build" -R '^vuv_(driver_freestanding|layers)$' --output-on-failure
