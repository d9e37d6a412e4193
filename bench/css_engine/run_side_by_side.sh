#!/usr/bin/env bash
# Runs the engine's benchmarks and the npm peer on the same sheet, one after the other.
# Needs a build (cmake --build build --target css_engine_bench) and `npm ci` in bench/npm.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
sheet=$root/bench/npm/node_modules/bootstrap/dist/css/bootstrap.css
[ -f "$sheet" ] || { echo "run: (cd bench/npm && npm ci)" >&2; exit 2; }
"$build/bench/css_engine/css_engine_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
(cd "$root/bench/npm" && node lightningcss_bench.mjs "$sheet" 50)
