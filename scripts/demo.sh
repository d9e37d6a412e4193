#!/usr/bin/env bash
# Runs the launcher against a release service on this machine: builds the launcher with a demo
# configuration whose release base is that service, starts the service with a release of a small
# demo game, and opens the launcher in a fresh data folder. Click "Update" to download and install
# the demo game, then "Run" to start it; the launcher closes once the game has started.
#
# Usage: scripts/demo.sh [--headless]
#   --headless  on a private X server, clicking Update and Run itself (xdotool), then printing
#               what the service saw and the game's launch log.
# KORVANE_DEMO_PORT sets the service's port (47615); KORVANE_DEMO_BUILD_DIR the build folder
# (build-demo); a folder that is already configured keeps its settings and only takes the demo's
# release base; KORVANE_JOBS the number of compile jobs.
# Run scripts/setup.sh once first on a fresh machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

headless=0
if [ "${1:-}" = "--headless" ]; then
  headless=1
fi
port=${KORVANE_DEMO_PORT:-47615}
build=${KORVANE_DEMO_BUILD_DIR:-build-demo}
jobs=${KORVANE_JOBS:-$(nproc)}
base="http://127.0.0.1:$port/native-releases"

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DKORVANE_PRODUCTION_RELEASE_BASE="$base" >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCH=OFF \
    -DKORVANE_PRODUCTION_RELEASE_BASE="$base" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target korvane-launcher korvane_demo_game

data=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ "$headless" = 1 ]; then
  source scripts/private-display.sh
  start_private_display 150 199 1280x720x24
  [ -n "$private_display_pid" ] && pids+=("$private_display_pid")
  export LIBGL_ALWAYS_SOFTWARE=1 KORVANE_DEMO_GAME_SECONDS=3
fi

# The download is slowed a little so that its progress can be watched.
python3 tools/demo/release_service.py --game "$build/tools/demo/korvane_demo_game" --port "$port" \
  --drip-ms 150 >"$data/service.log" &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^serving' "$data/service.log" 2>/dev/null && break; sleep 0.05; done
grep -q '^serving' "$data/service.log" || { echo "demo: the release service did not start" >&2; exit 1; }

# Everything the launcher writes, the link-handler registration included, stays in the demo folder.
export HALVARO_LAUNCHER_DIR="$data/launcher" XDG_DATA_HOME="$data/xdg-data" XDG_CONFIG_HOME="$data/xdg-config"
echo "demo: release service at $base, data folder $data"

status=0
if [ "$headless" = 0 ]; then
  "$build/korvane_launcher/korvane-launcher" || status=$?
else
  "$build/korvane_launcher/korvane-launcher" &
  launcher=$!
  pids+=($launcher)
  window=""
  for _ in $(seq 1 200); do
    window=$(xdotool search --name '^Korvane World Launcher$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "demo: no launcher window" >&2; exit 1; }
  sleep 1
  # The buttons' centres in the 620 by 330 window at scale 1: Update, then Run.
  xdotool mousemove --window "$window" 441 289 click 1
  for _ in $(seq 1 600); do [ -f "$HALVARO_LAUNCHER_DIR/current.json" ] && break; sleep 0.1; done
  [ -f "$HALVARO_LAUNCHER_DIR/current.json" ] || { echo "demo: nothing was installed" >&2; exit 1; }
  sleep 1
  xdotool mousemove --window "$window" 543 289 click 1
  wait "$launcher" || status=$?
fi

echo "demo: the launcher ended with status $status"
echo "demo: requests the release service saw:"
sed -n 's/^GET /  GET /p' "$data/service.log"
for log in "$HALVARO_LAUNCHER_DIR"/logs/*.log; do
  [ -f "$log" ] || continue
  sleep 1
  echo "demo: the game's launch log $log:"
  sed 's/^/  /' "$log"
done
exit "$status"
