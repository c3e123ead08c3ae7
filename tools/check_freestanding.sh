#!/usr/bin/env bash
# Compiles every driver source for a 16-bit real-mode target, freestanding:
# proves the driver core uses nothing but the subset it may use.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
count=0
while IFS= read -r f; do
  count=$((count + 1))
  if ! g++ -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -std=c++20 \
        -Wall -Wextra -DVUV_REAL_MODE -I. -c "$f" -o /dev/null; then
    echo "freestanding check failed: $f" >&2
    fail=1
  fi
done < <(find driver -name '*.cpp' | sort)
[ $fail = 0 ] && echo "freestanding check: $count driver sources compile for -m16"
exit $fail
