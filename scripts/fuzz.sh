#!/usr/bin/env bash
# Runs the fuzz targets: builds the fuzz folder as scripts/check.sh does, then runs each named
# target (all by default) for SECONDS (default 60) from its seed corpus, as many at once as there
# are cores to run on, and prints one line per target: executions, executions per second, coverage
# edges and any finding (crash, time-out, leak, memory) with the input that shows it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   KORVANE_CHECK_DIR   where the fuzz build folder goes, as for check.sh (default: build-check)
#   KORVANE_FUZZ_WORK   the working folder, outside the checkout (default: ~/.cache/korvane/fuzz):
#                       corpus/TARGET grows from run to run, findings/TARGET holds what was found,
#                       logs/TARGET.log the fuzzer's output, seeds/TARGET the seeds of this run
#   KORVANE_FUZZ_JOBS   targets run at once (default: the cores this process may run on)
#   KORVANE_FUZZ_SEEDS  0: the fuzzer alone, from the working corpus without seeds or dictionary
#                       (with an empty working folder: what the targets reach on their own)
# The seeds are made afresh on every run by fuzz/make_seeds.py from the project's own files and the
# hand-made inputs in fuzz/*/seeds/. Exits non-zero when a target found something or did not run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

seconds=${1:-60}
[ $# -gt 0 ] && shift
dir=${KORVANE_CHECK_DIR:-build-check}
work=${KORVANE_FUZZ_WORK:-$HOME/.cache/korvane/fuzz}
jobs=${KORVANE_FUZZ_JOBS:-$(nproc)}
use_seeds=${KORVANE_FUZZ_SEEDS:-1}
build="$dir/fuzz"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON -DKORVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets fuzz_image_seeds >/dev/null

# Every executable the fuzz folder builds that is a fuzz target.
all_targets=()
while IFS= read -r target; do
  all_targets+=("$target")
done < <(find "$build/fuzz" -maxdepth 2 -type f -perm -u+x -name '*_fuzz*' | xargs -n1 basename | sort)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  if ! printf '%s\n' "${all_targets[@]}" | grep -qx -- "$target"; then
    echo "fuzz: no target $target (there are: ${all_targets[*]})" >&2
    exit 2
  fi
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/seeds"
python3 fuzz/make_seeds.py "$work/seeds" "$build/fuzz/decoders/fuzz_image_seeds"

run_target() {
  local target=$1 binary
  binary=$(find "$build/fuzz" -maxdepth 2 -type f -name "$target")
  mkdir -p "$work/corpus/$target" "$work/findings/$target" "$work/logs"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2560
              -artifact_prefix="$work/findings/$target/" "$work/corpus/$target")
  [ "$use_seeds" = 1 ] && [ -d "$work/seeds/$target" ] && args+=("$work/seeds/$target")
  [ "$use_seeds" = 1 ] && [ -f "$work/seeds/$target.dict" ] && args=(-dict="$work/seeds/$target.dict" "${args[@]}")
  local rc=0
  "$binary" "${args[@]}" >"$work/logs/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$work/logs/$target.rc"
}

echo "fuzz: ${#targets[@]} targets for $seconds s each, $jobs at a time; logs in $work/logs"
start=$(date +%s)
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  # A finding of an earlier run stays in findings/ until removed; this run's are those it reports.
  find "$work/findings/$target" -type f -delete 2>/dev/null || true
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=0
printf '%-28s %12s %9s %8s  %s\n' target executions "exec/s" edges findings
for target in "${targets[@]}"; do
  log="$work/logs/$target.log"
  rc=$(cat "$work/logs/$target.rc" 2>/dev/null || echo "?")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$work/findings/$target" -type f ! -name 'slow-unit-*' | sort | tr '\n' ' ')
  what="none"
  if [ -n "$found" ]; then
    kind=$(grep -o -m1 'ERROR: [A-Za-z]*Sanitizer: [a-z-]*\|ERROR: libFuzzer: [a-z-]*\|runtime error: .*' "$log" || true)
    what="${kind:-finding}: $found"
    failed=1
  elif [ "$rc" != 0 ]; then
    what="did not run (exit $rc, see $log)"
    failed=1
  fi
  printf '%-28s %12s %9s %8s  %s\n' "$target" "${execs:-?}" "${rate:-?}" "${edges:-?}" "$what"
done
echo "fuzz: done in $(($(date +%s) - start)) s"
exit "$failed"
