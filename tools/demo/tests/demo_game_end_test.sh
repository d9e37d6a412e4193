#!/usr/bin/env bash
# scripts/demo.sh with a game that outlives the launcher, as the real one does: the demo waits for
# the game before it removes the folder the game runs from, and then shows the whole launch log.
# A process of someone else's working in the demo's folder (a shell looking at its logs) is not the
# game: the demo neither waits for it nor ends it.
# Nothing is built: cmake is a stand-in that does nothing, and the build folder holds a stand-in
# launcher that installs a small game script in its data folder, starts it detached and ends.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/demo-game-end-test.XXXXXX")
bystander=""
cleanup() {
  [ -n "$bystander" ] && kill "$bystander" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/scripts/tests/checks.sh"

mkdir -p "$work/bin" "$work/tmp" "$work/build/korvane_launcher" "$work/build/tools/demo"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
touch "$work/build/CMakeCache.txt"
printf 'demo game' >"$work/build/tools/demo/korvane_demo_game"
# The game writes whether the folder it runs from still exists when it ends.
cat >"$work/build/korvane_launcher/korvane-launcher" <<EOF
#!/bin/sh
version="\$HALVARO_LAUNCHER_DIR/versions/1.0.0"
mkdir -p "\$version/bin" "\$HALVARO_LAUNCHER_DIR/logs"
printf '#!/bin/sh\necho "game started"\nsleep 2\nif [ -d "\$PWD" ]; then echo present; else echo removed; fi >"$work/game.end"\necho "game ended"\n' >"\$version/bin/korvane-world"
chmod +x "\$version/bin/korvane-world"
# The test starts its bystander in the demo's folder meanwhile.
for _ in \$(seq 1 200); do [ -e "$work/bystander.ready" ] && break; sleep 0.05; done
cd "\$version" && setsid ./bin/korvane-world >"\$HALVARO_LAUNCHER_DIR/logs/halvaro-1-1.log" 2>&1 </dev/null &
exit 0
EOF
chmod +x "$work/bin/cmake" "$work/build/korvane_launcher/korvane-launcher"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
TMPDIR="$work/tmp" PATH="$work/bin:$PATH" KORVANE_DEMO_BUILD_DIR="$work/build" KORVANE_DEMO_PORT=$port \
  bash "$here/scripts/demo.sh" >"$work/demo.out" 2>"$work/demo.err" &
demo=$!
# The launch logs' folder, which the stand-in launcher makes before it waits for the bystander.
logs=""
for _ in $(seq 1 200); do
  logs=$(find "$work/tmp" -mindepth 3 -maxdepth 3 -path '*/korvane-demo.*/launcher/logs' -print -quit)
  [ -n "$logs" ] && break
  sleep 0.05
done
# Outlives the game by far: a demo that waited for it would end long after the game.
(cd "$logs" && exec sleep 20) &
bystander=$!
touch "$work/bystander.ready"
status=0
wait "$demo" || status=$?
# A game left running after the demo writes its line later.
for _ in $(seq 1 50); do [ -s "$work/game.end" ] && break; sleep 0.1; done

check "the demo ends with the launcher's status" test "$status" = 0
check "the game ended before its folder was removed" grep -qx present "$work/game.end"
check "the demo shows the whole launch log" grep -q "^  game ended$" "$work/demo.out"
check "the demo neither waited for nor ended a process that only works in its folder" kill -0 "$bystander"
check "the demo leaves no folder behind" bash -c "[ -z \"\$(ls -A '$work/tmp')\" ]"

if [ "$failures" != 0 ]; then
  sed 's/^/  demo: /' "$work/demo.out" "$work/demo.err"
fi
[ "$failures" = 0 ]
