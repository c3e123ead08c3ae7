#!/usr/bin/env bash
# The robustness runs: the torture test under AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build directory, then a bounded
# libFuzzer run seeded from the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
VUV_FUZZ=1 ./tools/setup.sh

calls="${VUV_TORTURE_CALLS:-300000}"
fuzz_seconds="${VUV_FUZZ_SECONDS:-90}"
# A fixed seed and a fixed number of runs make the run repeatable; the
# time is only a ceiling.
fuzz_runs="${VUV_FUZZ_RUNS:-6000}"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_SANITIZE=ON -DVUV_TESTS=ON -DVUV_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target vuv_tests
VUV_TORTURE_CALLS="$calls" ./build-asan/vuv_tests --gtest_filter='torture_test.*'

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVUV_SANITIZE=ON -DVUV_FUZZ=ON -DVUV_TESTS=OFF -DVUV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target vuv_fuzz
corpus=build-fuzz/corpus
mkdir -p "$corpus"
cp examples/*.vuv "$corpus"/ 2>/dev/null || true
# Raw seeds for the byte-driven episodes, the same on every run.
for i in $(seq 1 16); do
  LC_ALL=C awk -v s="$i" 'BEGIN { srand(s); printf "%c", 1; for (k = 0; k < 2047; k++) printf "%c", int(rand() * 256) }' \
    > "$corpus/bytes-$i.seed"
done
set +e
./build-fuzz/vuv_fuzz -seed=1 -runs="$fuzz_runs" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ "$corpus" \
  >build-fuzz/fuzz.log 2>&1
rc=$?
set -e
grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|^finding' build-fuzz/fuzz.log || true
if [ $rc -ne 0 ]; then
  echo "fuzzing found a fault (exit $rc):" >&2
  tail -60 build-fuzz/fuzz.log >&2
  exit 1
fi
echo "fuzzing: no findings"
