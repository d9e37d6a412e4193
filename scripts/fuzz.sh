#!/usr/bin/env bash
# Runs the fuzz targets: builds the fuzz folder as scripts/check.sh does, then runs each named
# target (all by default) for SECONDS (default 60) from its seed corpus, as many at once as there
# are cores to run on, and prints one line per target: executions, executions per second, coverage
# edges and any finding (crash, time-out, leak, memory) with the input that shows it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   KORVANE_CHECK_DIR   where the fuzz build folder goes, as for check.sh (default: build-check)
#   KORVANE_FUZZ_WORK   the working folder, outside the checkout (default: ~/.cache/korvane/fuzz):
#                       corpus/TARGET grows from run to run, findings/TARGET holds what this run
#                       found (an earlier run's findings are moved to findings/TARGET/earlier/),
#                       logs/TARGET.log the fuzzer's output, seeds/TARGET the seeds of this run.
#                       One run at a time uses it; give a second run a folder of its own.
#   KORVANE_FUZZ_JOBS   targets run at once (default: the cores this process may run on)
#   KORVANE_FUZZ_SEEDS  0: the fuzzer alone, from the working corpus without seeds or dictionary
#                       (with an empty working folder: what the targets reach on their own)
# The seeds are made afresh on every run by fuzz/make_seeds.py from the project's own files and the
# hand-made inputs in fuzz/*/seeds/. Exits 1 when a target found something or did not run or the
# build failed or made no targets, 2 on a wrong use, 130 or 143 when interrupted (no fuzzer is left
# running; the targets that had ended still get their rows, so a finding made before the
# interruption shows).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

seconds=${1:-60}
[ $# -gt 0 ] && shift
# libFuzzer takes 0, and anything that is not a number, as no time limit at all.
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: SECONDS must be a whole number above 0, not '$seconds' (scripts/fuzz.sh [SECONDS] [TARGET...])" >&2
  exit 2
fi
dir=${KORVANE_CHECK_DIR:-build-check}
work=${KORVANE_FUZZ_WORK:-$HOME/.cache/korvane/fuzz}
jobs=${KORVANE_FUZZ_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: KORVANE_FUZZ_JOBS must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi
use_seeds=${KORVANE_FUZZ_SEEDS:-1}
build="$dir/fuzz"

# Two runs in one folder would overwrite each other's logs and seeds and delete each other's
# findings. The lock goes with this process (and the fuzzers it starts).
mkdir -p "$work/logs"
work=$(cd "$work" && pwd)
exec 9>"$work/.lock"
if ! flock -n 9; then
  echo "fuzz: $work is in use by another run; give this one its own with KORVANE_FUZZ_WORK=FOLDER" >&2
  exit 2
fi

# The fuzzers started so far and not yet ended (pid -> target). Ctrl-C reaches them too, but a
# signal to this script alone would not, and the loop would go on to the next batch.
declare -A running=()
targets=()
stop_fuzzers() {
  [ ${#running[@]} -eq 0 ] && return
  kill "${!running[@]}" 2>/dev/null || true
  wait "${!running[@]}" 2>/dev/null || true
  running=()
}
interrupted() {
  stop_fuzzers
  echo "fuzz: interrupted; every fuzzer stopped (logs in $work/logs)" >&2
  [ ${#targets[@]} -eq 0 ] || report || true
  exit "$1"
}
trap stop_fuzzers EXIT
trap 'interrupted 130' INT
trap 'interrupted 143' TERM

build_log="$work/logs/build.log"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
         -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON -DKORVANE_BENCH=OFF &&
       cmake --build "$build" -j "$jobs" --target fuzz_targets fuzz_image_seeds; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "fuzz: the fuzz build failed (its output above is in $build_log)" >&2
  exit 1
fi

# Every executable the fuzz folder builds that is a fuzz target.
all_targets=()
while IFS= read -r target; do
  all_targets+=("$target")
done < <(find "$build/fuzz" -maxdepth 2 -type f -perm -u+x -name '*_fuzz*' -printf '%f\n' 2>/dev/null | sort)
# A build that made none would give an empty table and a run that fuzzed nothing.
if [ ${#all_targets[@]} -eq 0 ]; then
  echo "fuzz: the fuzz build made no fuzz targets in $build/fuzz (its output is in $build_log)" >&2
  exit 1
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  if ! printf '%s\n' "${all_targets[@]}" | grep -qx -- "$target"; then
    echo "fuzz: no target $target (there are: ${all_targets[*]})" >&2
    exit 2
  fi
done

rm -rf "$work/seeds"
python3 fuzz/make_seeds.py "$work/seeds" "$build/fuzz/decoders/fuzz_image_seeds"

# Starts one target in the background. A crash input is never added to the corpus, so an earlier
# run's findings are kept in findings/TARGET/earlier/ (a rerun to confirm a crash would otherwise
# delete its only copy); findings/TARGET itself holds this run's alone.
start_target() {
  local target=$1 binary findings="$work/findings/$1"
  binary=$(find "$build/fuzz" -maxdepth 2 -type f -name "$target" -print -quit)
  mkdir -p "$work/corpus/$target" "$findings/earlier"
  find "$findings" -maxdepth 1 -type f -exec mv -f -t "$findings/earlier" {} +
  rm -f "$work/logs/$target.rc"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2560
              -artifact_prefix="$findings/" "$work/corpus/$target")
  [ "$use_seeds" = 1 ] && [ -d "$work/seeds/$target" ] && args+=("$work/seeds/$target")
  [ "$use_seeds" = 1 ] && [ -f "$work/seeds/$target.dict" ] && args=(-dict="$work/seeds/$target.dict" "${args[@]}")
  "$binary" "${args[@]}" >"$work/logs/$target.log" 2>&1 &
  running[$!]=$target
}

# Waits for any one fuzzer to end and keeps its exit status.
wait_one() {
  local pid rc=0
  wait -n -p pid "${!running[@]}" || rc=$?
  local target=${running[$pid]}
  unset "running[$pid]"
  # libFuzzer's exit when interrupted. A script started in the background of another ignores
  # SIGINT, so a Ctrl-C may reach only the fuzzers; theirs stops the whole run as well. The target
  # did not end on its own, so it gets no row.
  [ "$rc" != 72 ] || interrupted 130
  echo "$rc" >"$work/logs/$target.rc"
}

# One row for every target that ended (all of them, unless the run was interrupted); returns 1
# when one found something or did not run.
report() {
  local failed=0 target log rc execs rate edges found what kind reason slow
  printf '%-28s %12s %9s %8s  %s\n' target executions "exec/s" edges findings
  for target in "${targets[@]}"; do
    [ -f "$work/logs/$target.rc" ] || continue
    log="$work/logs/$target.log"
    rc=$(cat "$work/logs/$target.rc")
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    # No coverage line at all when the target stopped on a seed or did not start.
    edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$log" | tail -1)
    found=$(find "$work/findings/$target" -maxdepth 1 -type f ! -name 'slow-unit-*' | sort | tr '\n' ' ')
    what="none"
    if [ -n "$found" ]; then
      # The sanitizer's or libFuzzer's summary names the whole kind (a leak, "deadly signal", ...).
      kind=$(grep -a -m1 '^SUMMARY: ' "$log" | sed 's/^SUMMARY: //' || true)
      [ -n "$kind" ] || kind=$(grep -a -o -m1 'ERROR: .*\|runtime error: .*' "$log" || true)
      what="${kind:-finding}: $found"
      failed=1
    elif [ "$rc" != 0 ]; then
      reason=$(grep -a -i -m1 'error' "$log" || grep -a -v '^[[:space:]]*$' "$log" | tail -1 || true)
      # A target killed from outside (the kernel's out-of-memory killer) ran, but saved nothing.
      what="$([ -n "$edges" ] && echo "stopped early" || echo "did not run") (exit $rc: ${reason:-no output}; see $log)"
      failed=1
    fi
    # Inputs slower than libFuzzer's 10 s mark are not findings, but they can be one's shadow (an
    # allocation or a loop that only grows on a longer run).
    slow=$(find "$work/findings/$target" -maxdepth 1 -type f -name 'slow-unit-*' | wc -l)
    [ "$slow" -gt 0 ] && what="$what; $slow slow inputs in $work/findings/$target/"
    printf '%-28s %12s %9s %8s  %s\n' "$target" "${execs:-?}" "${rate:-?}" "${edges:-?}" "$what"
  done
  return "$failed"
}

echo "fuzz: ${#targets[@]} targets for $seconds s each, $jobs at a time; logs in $work/logs"
start=$(date +%s)
# An earlier run's status files would give rows to targets an interruption kept from starting.
for target in "${targets[@]}"; do rm -f "$work/logs/$target.rc"; done
for target in "${targets[@]}"; do
  [ ${#running[@]} -ge "$jobs" ] && wait_one
  start_target "$target"
done
while [ ${#running[@]} -gt 0 ]; do wait_one; done

failed=0
report || failed=1
echo "fuzz: done in $(($(date +%s) - start)) s"
exit "$failed"
