#!/usr/bin/env bash
# Sets up the machine if needed, configures, builds and runs every test.
# Exits non-zero on any failure, a file that differs from .clang-format included. Tests that need a
# display get a private Xvfb with Mesa.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

# KORVANE_PREPARED=1 skips setup and the format check where the caller has run them (scripts/check.sh).
if [ "${KORVANE_PREPARED:-0}" != 1 ]; then
  bash scripts/setup.sh
  # Layout drift is cheap to catch before the build and costly to untangle after many branches land.
  bash scripts/format.sh --check
fi

build=${KORVANE_BUILD_DIR:-build}
jobs=${KORVANE_JOBS:-$(nproc)}

# KORVANE_CMAKE_ARGS: extra configure arguments, word-split (scripts/check.sh passes its sanitizer build's).
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

source scripts/private-display.sh
private_display_pid=""
cleanup() { [ -n "$private_display_pid" ] && kill "$private_display_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_private_display 90 140 1920x1080x24
  # Without one, the window tests would have nothing to run on.
  [ -n "$private_display_pid" ] || { echo "test: no private X display could be started" >&2; exit 1; }
fi
export LIBGL_ALWAYS_SOFTWARE=1

# KORVANE_TEST_PRELOAD: libraries preloaded into the tests only, not the build (scripts/check.sh passes one).
preload=${KORVANE_TEST_PRELOAD:-}
[ -n "${LD_PRELOAD:-}" ] && preload="${preload:+$preload:}$LD_PRELOAD"
# Every test's whole output goes into the report, where the skips are looked for.
report="$(cd "$build" && pwd)/test-report.xml"
rm -f "$report"
status=0
LD_PRELOAD="$preload" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 \
  --output-junit "$report" --test-output-size-passed 100000000 || status=$?
# A skipped test passes in CTest's eyes; here only the skips allowed on this system do.
python3 scripts/skipped_tests.py linux "$report" || status=1
exit "$status"
