#!/usr/bin/env bash
# Runs launcher_vs_chromium on an X server of its own: the launcher's start screen against
# Chromium's application window showing the same document (the launcher_page tool's idle page,
# with the height the launcher gives its mount point at start-up).
#
# Usage: bench/korvane-launcher/run.sh BUILD_DIR [RUNS]
# Pin it to cores nothing else uses (taskset -c ...): the X server, both programs and the watcher
# then share the same cores alike, and the X server is not slowed by the rest of the machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-vs-chromium.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$build/korvane_launcher/launcher_page" idle |
  sed 's/<main id="main">/<main id="main" style="height: 100%">/' >"$work/launcher.html"

source "$here/scripts/private-display.sh"
start_private_display 100 149 1920x1080x24
server=$private_display_pid
[ -n "$server" ] || { echo "run.sh: no free X display" >&2; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1

"$build/bench/korvane-launcher/launcher_vs_chromium" "$build/korvane_launcher/korvane-launcher" \
  "$work/launcher.html" "$here/korvane_launcher/tests/data/screens/start@1.png" "$runs" "$server"
