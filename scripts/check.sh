#!/usr/bin/env bash
# The full check before a landing: the format check, a Release build (GCC at -O3 warns where
# RelWithDebInfo does not, and warnings are errors) with a sweep of 20,000 seeded resolve sequences
# in it, the fuzz targets built and linked (nothing else builds them, so a change elsewhere would
# break them unseen) each run for a few seconds from its seeds (so that scripts/fuzz.sh and the
# seeds keep working), and every test in a Clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero on any failure.
#   KORVANE_CHECK_DIR  where the three build folders go (default: build-check)
#   KORVANE_JOBS       compile and test jobs (default: all cores)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

dir=${KORVANE_CHECK_DIR:-build-check}
jobs=${KORVANE_JOBS:-$(nproc)}
start=$(date +%s)

bash scripts/setup.sh
bash scripts/format.sh --check

echo "check: Release build"
cmake -S . -B "$dir/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir/release" -j "$jobs"

echo "check: the seeded resolve sequences, seeds 1 to 20,000"
# The suite runs a few dozen seeds; a change to box construction can break a checker or a resolve on
# pages that only a wider sweep builds.
sweep_start=$(date +%s)
sweep_log="$dir/seed-sweep.log"
RESOLVE_SEED=1-20000 "$dir/release/packages/vantor-dom/vantor_dom_tests" \
  --gtest_filter=ResolvePipeline.SeededChangesGiveWhatAFreshResolveGives | tee "$sweep_log"
# Without its fonts the sweep skips, and would pass having checked nothing.
if grep -q '^\[  SKIPPED \]' "$sweep_log"; then
  echo "check: the seed sweep was skipped" >&2
  exit 1
fi
echo "check: seed sweep in $(($(date +%s) - sweep_start)) s"

echo "check: fuzz targets (built, and run briefly)"
# Its own folder: every library is compiled with the fuzzer's coverage hooks, which the sanitizer
# build below does not carry, so no object can be shared.
cmake -S . -B "$dir/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON -DKORVANE_BENCH=OFF >/dev/null
fuzz_start=$(date +%s)
cmake --build "$dir/fuzz" -j "$jobs" --target fuzz_targets
echo "check: fuzz targets built in $(($(date +%s) - fuzz_start)) s"
fuzz_work=$(mktemp -d)
# A failure leaves the folder: the finding's input is in it, at the path fuzz.sh printed. So does
# an interruption after a target found something (fuzz.sh still printed that target's row).
fuzz_interrupted() {
  if [ -n "$(find "$fuzz_work/findings" -type f 2>/dev/null)" ]; then
    echo "check: the fuzz findings are kept in $fuzz_work/findings" >&2
  else
    rm -rf "$fuzz_work"
  fi
  exit "$1"
}
trap 'fuzz_interrupted 130' INT
trap 'fuzz_interrupted 143' TERM
KORVANE_CHECK_DIR="$dir" KORVANE_FUZZ_WORK="$fuzz_work" KORVANE_FUZZ_JOBS="$jobs" bash scripts/fuzz.sh 3
rm -rf "$fuzz_work"
trap - INT TERM

echo "check: every test with AddressSanitizer and UndefinedBehaviorSanitizer"
# Leaks are reported too. A leak inside a system library would be named in scripts/lsan.supp; today
# there is none to name (see the Mesa driver below).
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# Mesa unloads its GL driver when a test closes its display. The blocks the driver still holds are
# then reachable from nowhere, and LeakSanitizer, checking at exit, reports them with no module
# name, so no suppression can match them. Loaded before the test starts, the driver stays mapped
# and its blocks stay reachable from its globals.
mesa_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
preload=""
[ -e "$mesa_driver" ] && preload=$mesa_driver
KORVANE_TEST_PRELOAD="$preload" \
KORVANE_PREPARED=1 KORVANE_BUILD_DIR="$dir/sanitize" KORVANE_JOBS="$jobs" \
  KORVANE_CMAKE_ARGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF" \
  bash scripts/test.sh

echo "check: passed in $(($(date +%s) - start)) s"
