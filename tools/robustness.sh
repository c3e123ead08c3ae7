#!/usr/bin/env bash
# The robustness runs: the torture test in the plain build and under
# AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# directory, hostile DXF drawings through the plotter there, then bounded
# libFuzzer runs: the driver seeded from the examples, the plotter from
# drawings.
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
dxf_mutations="${VUV_DXF_MUTATIONS:-3000}"
fuzz_dxf_runs="${VUV_FUZZ_DXF_RUNS:-12000}"
fuzz_dxf_seconds="${VUV_FUZZ_DXF_SECONDS:-900}"

# dxflib from Debian's source package, built into the sanitized and the
# fuzz builds so that their checks and the fuzzer's coverage reach inside
# it. apt-get fetches it with a source list of its own in build-dxflib/
# (the machine's apt setup is left alone); without it those builds link the
# installed library, uninstrumented.
dxflib_src=""
fetch_dxflib() {
  local dir="$PWD/build-dxflib"
  if ! ls -d "$dir"/dxflib-*/src >/dev/null 2>&1; then
    local suite
    suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
      >"$dir/sources.list"
    local o=(-o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache")
    (cd "$dir" && timeout 300 apt-get "${o[@]}" -qq update && timeout 300 apt-get "${o[@]}" -qq source --download-only dxflib) \
      >"$dir/fetch.log" 2>&1 && tar -C "$dir" -xzf "$dir"/dxflib_*.orig.tar.gz || true
  fi
  dxflib_src="$(ls -d "$dir"/dxflib-*/src 2>/dev/null | head -1)"
  dxflib_src="${dxflib_src%/src}"
  if [ -n "$dxflib_src" ]; then
    echo "dxflib: built from $(basename "$dxflib_src") (Debian's source) in build-asan and build-fuzz, instrumented"
  else
    echo "dxflib: the source package could not be fetched (build-dxflib/fetch.log); the installed library is linked, uninstrumented"
  fi
}
fetch_dxflib

# The long torture stretch in the plain build first: the bound on one
# call's time (one second) is stated for it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_TESTS=ON >/dev/null
cmake --build build -j"$jobs" --target vuv_robustness_tests
VUV_TORTURE_CALLS="$calls" ./build/tests/vuv_robustness_tests --gtest_filter='torture_test.*'

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUV_SANITIZE=ON -DVUV_TESTS=ON -DVUV_BENCH=OFF \
      -DVUV_DXFLIB_SOURCE="$dxflib_src" >/dev/null
cmake --build build-asan -j"$jobs" --target vuv_robustness_tests vuv_plot_tests
VUV_TORTURE_CALLS="$calls" ./build-asan/tests/vuv_robustness_tests --gtest_filter='torture_test.*'

# Hostile drawings through the plotter under the sanitizers: the refused
# and the drawn fixtures, then VUV_DXF_MUTATIONS runs of real drawings
# changed as hostile files differ from them (each run's changes fixed by
# its number).
hostile='plot_files.*:plot_test.hostile*:plot_test.curves_with_angles*:plot_command.entity_names*:plot_test.mutated*'
VUV_DXF_MUTATIONS="$dxf_mutations" ./build-asan/tests/vuv_plot_tests --gtest_filter="$hostile" >build-asan/hostile_dxf.log 2>&1 ||
  { tail -60 build-asan/hostile_dxf.log >&2; echo "hostile DXF: a drawing broke the plotter (build-asan/hostile_dxf.log)" >&2; exit 1; }
grep -E '^hostile DXF: ([0-9]|entity)' build-asan/hostile_dxf.log
sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?.*/hostile DXF: \1 tests passed: the refused and the drawn fixtures, and the mutations/p' build-asan/hostile_dxf.log
echo "hostile DXF: no findings"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVUV_SANITIZE=ON -DVUV_FUZZ=ON -DVUV_TESTS=OFF -DVUV_BENCH=OFF -DVUV_DXFLIB_SOURCE="$dxflib_src" >/dev/null
cmake --build build-fuzz -j"$jobs" --target vuv_fuzz vuv_fuzz_dxf
# One bounded libFuzzer run: fuzz NAME BINARY CORPUS RUNS SECONDS [OPTIONS]
# with the corpus holding its seeds alone. It prints what it ran and the
# coverage reached: edges (cov) and features (ft) at the last status line.
fuzz() {
  local name="$1" binary="$2" corpus="$3" runs="$4" seconds="$5"
  shift 5
  local log="build-fuzz/$name.log"
  echo "$name: $(ls "$corpus" | wc -l) seed files, $runs runs"
  set +e
  "$binary" -seed=1 -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/$name-" "$@" "$corpus" >"$log" 2>&1
  local rc=$?
  set -e
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|^finding' "$log" | sed "s/^/$name: /" || true
  grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 | sed -E "s/.*(cov: [0-9]+) (ft: [0-9]+).*/$name: \1 \2/" || true
  local units
  units=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  if [ $rc -eq 0 ] && [ "${units:-0}" -lt "$runs" ]; then
    echo "$name stopped at its time ceiling before its $runs runs: raise its _SECONDS" >&2
    exit 1
  fi
  if [ $rc -ne 0 ]; then
    echo "$name found a fault (exit $rc):" >&2
    tail -60 "$log" >&2
    exit 1
  fi
  echo "$name: no findings"
}

# The driver, seeded from the examples.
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
fuzz fuzzing ./build-fuzz/vuv_fuzz "$corpus" "$fuzz_runs" "$fuzz_seconds"

# The plotter, seeded from a few real drawings of every kind of entity
# (Debian's librecad-data), the test drawings, and hostile files of a few
# lines: counts past what follows, an angle of 1e20, a grid of 32767 x
# 32767 copies. An input that runs a minute is a finding.
corpus=build-fuzz/corpus-dxf
rm -rf "$corpus"
mkdir -p "$corpus"
library=/usr/share/librecad/library
for f in kinetics/kin116.dxf elektro/grounding/point.dxf elektro/opto/ve14.dxf elektro/power-iso/Mot.dxf \
         plan/architect/Table-coffee-E.dxf elektro/relay-iso/Relay.dxf misc/tux.dxf; do
  [ -f "$library/$f" ] && cp "$library/$f" "$corpus/$(echo "$f" | tr / _)"
done
cp tests/plot/data/*.dxf "$corpus"/
pairs() { printf '%s\n' "$@"; }
pairs 0 LWPOLYLINE 90 1073741825 0 EOF >"$corpus/hostile-count.dxf"
pairs 0 SECTION 2 ENTITIES 0 SPLINE 71 3 73 3 10 0 20 0 10 1 20 1 10 2 20 0 0 SPLINE 0 ENDSEC 0 EOF >"$corpus/hostile-stale.dxf"
pairs 0 SECTION 2 ENTITIES 0 ARC 10 0 20 0 40 1 50 1e20 51 90 0 ENDSEC 0 EOF >"$corpus/hostile-angle.dxf"
pairs 0 SECTION 2 BLOCKS 0 BLOCK 2 B 0 ENDBLK 0 ENDSEC 2 ENTITIES 0 INSERT 2 B 70 32767 71 32767 0 ENDSEC 0 EOF \
  >"$corpus/hostile-grid.dxf"
fuzz fuzzing-dxf ./build-fuzz/vuv_fuzz_dxf "$corpus" "$fuzz_dxf_runs" "$fuzz_dxf_seconds" -max_len=32768 -timeout=60
