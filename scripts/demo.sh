#!/usr/bin/env bash
# Runs the launcher against a release service on this machine: builds the launcher with a demo
# configuration whose release base is that service, starts the service with a release of a small
# demo game, and opens the launcher in a fresh data folder. Click "Update" to download and install
# the demo game, then "Run" to start it; the launcher closes once the game has started.
#
# Usage: scripts/demo.sh [--headless] [--windows]
#   --headless  on a private X server, clicking Update and Run itself (xdotool), then printing
#               what the service saw and the game's launch log.
#   --windows   the Windows build under Wine, in the build's own Wine prefix: the data folder is
#               the prefix's LOCALAPPDATA, and the link handler's registry values are shown after.
# KORVANE_DEMO_PORT sets the service's port on 127.0.0.1 (47615); KORVANE_DEMO_BUILD_DIR the build folder
# (build-demo, build-windows-demo); a folder that is already configured keeps its settings and
# only takes the demo's release base; KORVANE_JOBS the number of compile jobs;
# KORVANE_DEMO_SCREENSHOT a PNG file for the screen once the game is installed (--headless);
# KORVANE_DEMO_DISPLAYS the first and last X display number to try (--headless; "150 199").
# Run scripts/setup.sh (with --windows for --windows) once first on a fresh machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

headless=0
windows=0
for arg in "$@"; do
  case "$arg" in
    --headless) headless=1 ;;
    --windows) windows=1 ;;
    *) echo "usage: scripts/demo.sh [--headless] [--windows]" >&2; exit 2 ;;
  esac
done
port=${KORVANE_DEMO_PORT:-47615}
jobs=${KORVANE_JOBS:-$(nproc)}
base="http://127.0.0.1:$port/native-releases"
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCH=OFF)
run=()
exe=""
if [ "$windows" = 1 ]; then
  build=${KORVANE_DEMO_BUILD_DIR:-build-windows-demo}
  run=(wine)
  exe=.exe
else
  build=${KORVANE_DEMO_BUILD_DIR:-build-demo}
fi

# The service's log and, on Linux, the launcher's data live in a folder of the run's own, removed
# however the run ends.
data=$(mktemp -d "${TMPDIR:-/tmp}/korvane-demo.XXXXXX")
pids=()
# Set once the run's own Wine prefix is in use: only then is its server the run's to stop.
wine_started=0
# Every process of this run carries its folder in its environment, so that the game, which the
# launcher leaves running, can be told from a process of someone else's that only works in the
# folder (a shell looking at its logs), which is neither the demo's to wait for nor to end.
export KORVANE_DEMO_RUN="$data"
# The game the launcher started runs from the data folder, detached from the launcher: the
# processes of this run whose program or working folder lie in the demo's folder.
game_pids() {
  local pid
  { find /proc/[0-9]*/exe /proc/[0-9]*/cwd -maxdepth 0 -lname "$data/*" 2>/dev/null || true; } |
    cut -d/ -f3 | sort -u | while read -r pid; do
      if grep -qzxF "KORVANE_DEMO_RUN=$data" "/proc/$pid/environ" 2>/dev/null; then
        echo "$pid"
      fi
    done
}
# Nothing may go on running from a folder that is about to be removed.
end_game() {
  local pid
  for pid in $(game_pids); do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 1 50); do
    [ -z "$(game_pids)" ] && return 0
    sleep 0.1
  done
  for pid in $(game_pids); do kill -KILL "$pid" 2>/dev/null || true; done
}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  end_game
  if [ "$wine_started" = 1 ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$data"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

port_taken() {
  echo "demo: port $port on 127.0.0.1 is taken; choose another with KORVANE_DEMO_PORT," \
    "for example: KORVANE_DEMO_PORT=$((port + 1)) scripts/demo.sh" >&2
  exit 1
}
# Told before the build rather than after it; the service's own bind below still catches a port
# taken in between.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  port_taken
fi

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DKORVANE_PRODUCTION_RELEASE_BASE="$base" >/dev/null
else
  if [ "$windows" = 1 ]; then
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/x86_64-w64-mingw32.cmake"
      -DKORVANE_WINDOWS_PREFIX="$(bash scripts/build-windows-libraries.sh)")
  fi
  cmake -S . -B "$build" "${configure[@]}" -DKORVANE_PRODUCTION_RELEASE_BASE="$base" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target korvane-launcher korvane_demo_game

if [ "$headless" = 1 ]; then
  source scripts/private-display.sh
  # shellcheck disable=SC2086 # two numbers
  start_private_display ${KORVANE_DEMO_DISPLAYS:-150 199} 1280x720x24
  [ -n "$private_display_pid" ] && pids+=("$private_display_pid")
  export LIBGL_ALWAYS_SOFTWARE=1 KORVANE_DEMO_GAME_SECONDS=3
fi

# The download is slowed a little so that its progress can be watched.
python3 tools/demo/release_service.py --game "$build/tools/demo/korvane_demo_game$exe" --port "$port" \
  --drip-ms 150 >"$data/service.log" 2>"$data/service.err" &
service=$!
pids+=($service)
# A busy machine can take some seconds to start Python. The wait is by the clock: on such a machine
# each look at the log takes longer than its pause, and a count of looks would wait minutes.
service_wait=30
service_deadline=$((SECONDS + service_wait))
while [ "$SECONDS" -lt "$service_deadline" ]; do
  grep -q '^serving' "$data/service.log" 2>/dev/null && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^serving' "$data/service.log" && kill -0 "$service" 2>/dev/null; then
  # Waiting for it would last as long as it runs.
  echo "demo: the release service did not say it serves within $service_wait s; stopping it" >&2
  sed 's/^/  /' "$data/service.err" >&2
  exit 1
fi
if ! grep -q '^serving' "$data/service.log"; then
  service_status=0
  wait "$service" || service_status=$?
  [ "$service_status" = 3 ] && port_taken
  echo "demo: the release service did not start:" >&2
  sed 's/^/  /' "$data/service.err" >&2
  exit 1
fi

if [ "$windows" = 1 ]; then
  # Everything the launcher writes, the registry included, stays in the build's Wine prefix; the
  # data folder is the one under the prefix's LOCALAPPDATA, emptied first.
  export WINEPREFIX="$here/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine_started=1
  wineserver -p 2>/dev/null || true
  wine wineboot --init >/dev/null 2>&1
  launcher_data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')")/HalvaroLauncher
  rm -rf "$launcher_data"
  wine reg delete 'HKCU\Software\Classes\korvane' /f >/dev/null 2>&1 || true
else
  # Everything the launcher writes, the link-handler registration included, stays in the demo folder.
  launcher_data="$data/launcher"
  export HALVARO_LAUNCHER_DIR="$launcher_data" XDG_DATA_HOME="$data/xdg-data" XDG_CONFIG_HOME="$data/xdg-config"
fi
echo "demo: release service at $base, data folder $launcher_data"

status=0
if [ "$headless" = 0 ]; then
  "${run[@]}" "$build/korvane_launcher/korvane-launcher$exe" || status=$?
else
  "${run[@]}" "$build/korvane_launcher/korvane-launcher$exe" &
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
  for _ in $(seq 1 600); do [ -f "$launcher_data/current.json" ] && break; sleep 0.1; done
  [ -f "$launcher_data/current.json" ] || { echo "demo: nothing was installed" >&2; exit 1; }
  sleep 1
  if [ -n "${KORVANE_DEMO_SCREENSHOT:-}" ]; then
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$KORVANE_DEMO_SCREENSHOT"
    echo "demo: screenshot $KORVANE_DEMO_SCREENSHOT"
  fi
  xdotool mousemove --window "$window" 543 289 click 1
  wait "$launcher" || status=$?
fi

echo "demo: the launcher ended with status $status"
# The game outlives the launcher. The demo ends with it: its launch log is whole then, and the
# folder it runs from is removed only after it. Headless, it closes itself after a few seconds.
if [ -n "$(game_pids)" ]; then
  if [ "$headless" = 1 ]; then
    for _ in $(seq 1 300); do [ -z "$(game_pids)" ] && break; sleep 0.1; done
    end_game
  else
    echo "demo: the game is running; the demo ends when its window is closed"
    while [ -n "$(game_pids)" ]; do sleep 0.2; done
  fi
fi
echo "demo: requests the release service saw:"
sed -n 's/^GET /  GET /p' "$data/service.log"
for log in "$launcher_data"/logs/*.log; do
  [ -f "$log" ] || continue
  echo "demo: the game's launch log, logs/$(basename "$log") in the data folder:"
  sed 's/^/  /' "$log"
done
if [ "$windows" = 1 ]; then
  echo "demo: the link handler in the registry:"
  wine reg query 'HKCU\Software\Classes\korvane' /s | tr -d '\r' | sed 's/^/  /'
fi
echo "demo: removing the demo's folder $data"
exit "$status"
