#!/usr/bin/env bash
# The robustness runs: the torture test in the plain build and under
# AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# directory, then a bounded libFuzzer run seeded from the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
VUV_FUZZ=1 ./tools/setup.sh

calls="${VUV_TORTURE_CALLS:-300000}"
# A fixed seed, a fresh corpus and a fixed number of runs make the run
# repeatable: the run count decides where it ends. The time is only a
# ceiling against a hang, far above what the runs take on two cores.
fuzz_runs="${VUV_FUZZ_RUNS:-6000}"
fuzz_seconds="${VUV_FUZZ_SECONDS:-1800}"
jobs="${VUV_JOBS:-4}"

# The long torture stretch in the plain build first: the bound on one
# call's time (one second) is stated for it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_TESTS=ON >/dev/null
cmake --build build -j"$jobs" --target vuv_robustness_tests
VUV_TORTURE_CALLS="$calls" ./build/tests/vuv_robustness_tests --gtest_filter='torture_test.*'

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_SANITIZE=ON -DVUV_TESTS=ON -DVUV_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target vuv_robustness_tests
VUV_TORTURE_CALLS="$calls" ./build-asan/tests/vuv_robustness_tests --gtest_filter='torture_test.*'

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVUV_SANITIZE=ON -DVUV_FUZZ=ON -DVUV_TESTS=OFF -DVUV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target vuv_fuzz
corpus=build-fuzz/corpus
# The fuzzer adds what it finds to the corpus: start from the seeds alone.
rm -rf "$corpus"
mkdir -p "$corpus"
cp examples/*.vuv tests/robustness/*.vuv "$corpus"/ 2>/dev/null || true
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
# Coverage reached: edges (cov) and features (ft) at the last status line.
grep -E '^#[0-9]+.*cov: ' build-fuzz/fuzz.log | tail -1 | sed -E 's/.*(cov: [0-9]+) (ft: [0-9]+).*/fuzzing: \1 \2/' || true
units=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' build-fuzz/fuzz.log | tail -1)
if [ $rc -eq 0 ] && [ "${units:-0}" -lt "$fuzz_runs" ]; then
  echo "fuzzing stopped at its time ceiling before its $fuzz_runs runs: raise VUV_FUZZ_SECONDS" >&2
  exit 1
fi
if [ $rc -ne 0 ]; then
  echo "fuzzing found a fault (exit $rc):" >&2
  tail -60 build-fuzz/fuzz.log >&2
  exit 1
fi
echo "fuzzing: no findings"
