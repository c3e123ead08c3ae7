#!/usr/bin/env bash
# Plots the gallery's drawings of the librecad-data library to PNG files in
# examples/gallery/ (and each drawing's calls as a host script beside it).
set -euo pipefail
cd "$(dirname "$0")/.."
library=${VUV_DXF_LIBRARY:-/usr/share/librecad/library}
if [ ! -d "$library" ]; then
  echo "gallery: $library is missing; install librecad-data (tools/setup.sh does)" >&2
  exit 1
fi
if [ ! -x build/vuv ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target vuv
fi
out=examples/gallery
grep -v '^\s*\(#\|$\)' "$out/drawings.txt" | while read -r name drawing options; do
  # shellcheck disable=SC2086  # the options are words
  ./build/vuv plot "$library/$drawing" --png "$out/$name.png" --script "$out/$name.vuv" $options
  echo "gallery: $out/$name.png"
done
