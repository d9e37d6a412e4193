#!/usr/bin/env bash
# A class change near the root of a 10,000-element document: the document's restyle, then headless
# Chromium's forced style recalculation of the same page, one after the other.
# Needs a build (cmake --build build --target style_recalc_bench) and `npm ci` in tools/css.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
rounds=${1:-50}
"$build/bench/vantor-dom/style_recalc_bench" "$rounds"
(cd "$root/tools/css" && node bench_style_recalc.mjs "$rounds")
