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
[ -n "${DISPLAY:-}" ] || start_private_display 90 140 1920x1080x24
export LIBGL_ALWAYS_SOFTWARE=1

# KORVANE_TEST_PRELOAD: libraries preloaded into the tests only, not the build (scripts/check.sh passes one).
preload=${KORVANE_TEST_PRELOAD:-}
[ -n "${LD_PRELOAD:-}" ] && preload="${preload:+$preload:}$LD_PRELOAD"
LD_PRELOAD="$preload" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
