#!/usr/bin/env bash
# scripts/fuzz.sh with stand-ins for the build and for the fuzz targets, which answer as libFuzzer
# does for a crash on the first input, a dictionary it refuses, a slow input, a clean run and a run
# that goes on until stopped. Checks the table, the wrong uses, the lock on the working folder, the
# kept findings, a failed build and an interrupted run. No fuzz build is needed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
t=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-test.XXXXXX")
export STUB_PIDS="$t/stub.pids"
: >"$STUB_PIDS"
cleanup() {
  xargs -r kill 2>/dev/null <"$STUB_PIDS" || true
  rm -rf "$t"
}
trap cleanup EXIT

source "$here/scripts/tests/checks.sh"

# The build folder's name has a space in it, as a KORVANE_CHECK_DIR may.
build="$t/check dir"
mkdir -p "$t/bin" "$build/fuzz/fuzz/stub" "$build/fuzz/fuzz/decoders" "$t/work"
printf '#!/bin/sh\n[ -n "${STUB_BUILD_ERROR:-}" ] && [ "$1" = --build ] && echo "stub.cpp:1:1: error: expected unqualified-id" && exit 1\nexit 0\n' >"$t/bin/cmake"
printf '#!/bin/sh\nexit 0\n' >"$build/fuzz/fuzz/decoders/fuzz_image_seeds"
cat >"$t/stub" <<'STUB'
#!/usr/bin/env bash
prefix=""
for a in "$@"; do case $a in -artifact_prefix=*) prefix=${a#*=} ;; esac; done
[[ $0 = *long_fuzz* ]] || echo "$$" >>"$STUB_PIDS"
stats() { printf 'stat::number_of_executed_units: %s\nstat::average_exec_per_sec: %s\n' "$1" "$2"; }
case $(basename "$0") in
crash_fuzz)
  printf 'INFO: seed corpus: files: 3\n==%s== ERROR: libFuzzer: deadly signal\n' $$
  printf x >"${prefix}crash-0123"
  printf 'SUMMARY: libFuzzer: deadly signal\nTest unit written to %scrash-0123\n' "$prefix"
  stats 2 0
  exit 1 ;;
dict_fuzz)
  printf 'ParseDictionaryFile: error in line 2\n\t\t"caf\\xzz"\n'
  exit 1 ;;
slow_fuzz)
  printf '#2\tINITED cov: 17 ft: 17 corp: 1/1b exec/s: 0\n'
  printf x >"${prefix}slow-unit-4567"
  stats 90 30
  exit 0 ;;
long_fuzz*)
  # As libFuzzer, it stops on SIGINT or SIGTERM with exit 72 (a handler set even if SIGINT came
  # ignored, which a shell script cannot do), and it counts as started once the handler is set.
  printf '#2\tINITED cov: 5 ft: 5 corp: 1/1b exec/s: 0\n'
  exec python3 -c 'import os, signal, sys, time
def stop(*_):
    print("libFuzzer: run interrupted; exiting", flush=True)
    sys.exit(72)
signal.signal(signal.SIGINT, stop)
signal.signal(signal.SIGTERM, stop)
with open(os.environ["STUB_PIDS"], "a") as pids:
    print(os.getpid(), file=pids)
time.sleep(600)' ;;
*)
  printf '#2\tINITED cov: 40 ft: 40 corp: 1/1b exec/s: 0\n#900\tDONE   cov: 42 ft: 50 corp: 4/9b exec/s: 300\n'
  stats 900 300
  exit 0 ;;
esac
STUB
chmod +x "$t/bin/cmake" "$t/stub" "$build/fuzz/fuzz/decoders/fuzz_image_seeds"
for name in crash_fuzz dict_fuzz slow_fuzz ok_fuzz long_fuzz long_fuzz2 long_fuzz3; do
  cp "$t/stub" "$build/fuzz/fuzz/stub/$name"
done
export PATH="$t/bin:$PATH" KORVANE_CHECK_DIR="$build" KORVANE_FUZZ_WORK="$t/work"
# A run without a time limit would never end: the limit here fails it instead.
# Whether every stand-in that started has ended.
none_running() {
  local pid
  while read -r pid; do
    if kill -0 "$pid" 2>/dev/null; then
      echo "  stand-in $pid is still running"
      return 1
    fi
  done <"$STUB_PIDS"
}
fuzz() { timeout 30 bash "$here/scripts/fuzz.sh" "$@" >"$t/out" 2>"$t/err"; }
row() { grep -a "^$1 " "$t/out"; }
has() { grep -aqF -- "$2" <<<"$1"; }

status=0
fuzz 0 ok_fuzz || status=$?
check "0 s is refused" test "$status" = 2
check "0 s is refused with the usage" grep -q 'SECONDS must be a whole number above 0' "$t/err"
status=0
fuzz ok_fuzz || status=$?
check "a target in place of the seconds is refused" test "$status" = 2
check "no target starts on a wrong use" test ! -s "$STUB_PIDS"

mkdir -p "$t/work/findings/crash_fuzz"
printf old >"$t/work/findings/crash_fuzz/crash-earlier"
status=0
fuzz 5 crash_fuzz dict_fuzz slow_fuzz ok_fuzz || status=$?
check "a finding fails the run" test "$status" = 1
check "every target has its row" test "$(grep -ac '_fuzz ' "$t/out")" = 4
check "a crash before any coverage line names its kind and input" \
  has "$(row crash_fuzz)" "libFuzzer: deadly signal: $t/work/findings/crash_fuzz/crash-0123"
check "a refused dictionary is a target that did not run, with the reason" \
  has "$(row dict_fuzz)" "did not run (exit 1: "
check "a slow input is counted" has "$(row slow_fuzz)" "none; 1 slow inputs in"
check "a clean run gives its figures" bash -c "grep -aqE '^ok_fuzz +900 +300 +42  none$' '$t/out'"
check "an earlier finding is kept" test -f "$t/work/findings/crash_fuzz/earlier/crash-earlier"

status=0
flock "$t/work/.lock" timeout 30 bash "$here/scripts/fuzz.sh" 5 ok_fuzz >"$t/out" 2>"$t/err" || status=$?
check "a working folder in use is refused" test "$status" = 2
check "the refusal says how to choose another folder" grep -q "in use by another run.*KORVANE_FUZZ_WORK" "$t/err"

# A fuzz folder without targets: the build went wrong in a way that stopped no command.
mkdir -p "$t/empty/fuzz/fuzz/decoders"
cp "$build/fuzz/fuzz/decoders/fuzz_image_seeds" "$t/empty/fuzz/fuzz/decoders/"
status=0
KORVANE_CHECK_DIR="$t/empty" fuzz 5 || status=$?
check "a build without fuzz targets fails the run" test "$status" = 1
check "a build without fuzz targets says so" grep -q "made no fuzz targets" "$t/err"
check "a build without fuzz targets prints no table" test ! -s "$t/out"

status=0
STUB_BUILD_ERROR=1 fuzz 5 ok_fuzz || status=$?
check "a failed build fails the run" test "$status" = 1
check "a failed build shows the compiler's error" grep -q "error: expected unqualified-id" "$t/err"

# Ctrl-C goes to the whole process group. Started in the background of a script, as here, the
# script ignores SIGINT and only the fuzzers see it. A parent that stops the script signals it
# alone. Either stops every fuzzer, and the third target, which waits for a free job, never starts.
for signal in INT TERM; do
  : >"$STUB_PIDS"
  KORVANE_FUZZ_JOBS=2 setsid bash "$here/scripts/fuzz.sh" 60 long_fuzz long_fuzz2 long_fuzz3 >"$t/out" 2>"$t/err" &
  pid=$!
  # The stand-ins start after the seeds are made, a second or more on a busy machine.
  for _ in $(seq 1 1800); do [ "$(wc -l <"$STUB_PIDS")" -ge 2 ] && break; sleep 0.05; done
  if [ "$signal" = INT ]; then kill -INT -- "-$pid"; else kill -TERM "$pid"; fi
  # A run that goes on is ended here, and fails the checks below.
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -KILL -- "-$pid"
  status=0
  wait "$pid" || status=$?
  check "SIG$signal ends the run as interrupted" test "$status" = "$([ "$signal" = INT ] && echo 130 || echo 143)"
  check "SIG$signal leaves no fuzzer running" none_running
  check "SIG$signal starts no further target" test "$(wc -l <"$STUB_PIDS")" = 2
done

# A target that found something before the run was interrupted still gets its row; the one
# stopped by the interruption gets none.
: >"$STUB_PIDS"
KORVANE_FUZZ_JOBS=1 setsid bash "$here/scripts/fuzz.sh" 60 crash_fuzz long_fuzz >"$t/out" 2>"$t/err" &
pid=$!
for _ in $(seq 1 1800); do [ "$(wc -l <"$STUB_PIDS")" -ge 2 ] && break; sleep 0.05; done
kill -TERM "$pid"
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && kill -KILL -- "-$pid"
status=0
wait "$pid" || status=$?
check "an interrupted run is still interrupted" test "$status" = 143
check "an interrupted run shows a finding made before it" \
  has "$(row crash_fuzz)" "libFuzzer: deadly signal: $t/work/findings/crash_fuzz/crash-0123"
check "an interrupted target gets no row" bash -c "! grep -aq '^long_fuzz ' '$t/out'"

if [ "$failures" != 0 ]; then
  sed 's/^/  out: /' "$t/out"
  sed 's/^/  err: /' "$t/err"
fi
[ "$failures" = 0 ]
