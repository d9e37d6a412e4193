#!/usr/bin/env bash
# scripts/demo.sh and its release service with their port already taken: each says which port is
# taken and how to choose another, with no Python traceback, and the demo leaves no folder of its
# own behind. Nothing is built: the demo stops before its build.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/demo-port-test.XXXXXX")
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/scripts/tests/checks.sh"

# A listener that holds a free port until the test ends.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(600)
' >"$work/port" &
holder=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "no port to hold"; exit 1; }

mkdir "$work/tmp"
status=0
TMPDIR="$work/tmp" KORVANE_DEMO_PORT=$port bash "$here/scripts/demo.sh" >"$work/demo.out" 2>"$work/demo.err" || status=$?
check "the demo fails" test "$status" = 1
check "the demo names the taken port" grep -q "port $port on 127.0.0.1 is taken" "$work/demo.err"
check "the demo says how to choose another" grep -q "KORVANE_DEMO_PORT=$((port + 1)) scripts/demo.sh" "$work/demo.err"
check "the demo shows no traceback" bash -c "! grep -q Traceback '$work/demo.err'"
check "the demo leaves no folder behind" bash -c "[ -z \"\$(ls -A '$work/tmp')\" ]"

# Stopped before the build, the Windows demo leaves alone a Wine server that is not its own.
mkdir "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s/wineserver.calls"\n' "$work" >"$work/bin/wineserver"
chmod +x "$work/bin/wineserver"
status=0
TMPDIR="$work/tmp" PATH="$work/bin:$PATH" KORVANE_DEMO_PORT=$port bash "$here/scripts/demo.sh" --windows \
  >"$work/demo-windows.out" 2>"$work/demo-windows.err" || status=$?
check "the Windows demo fails" test "$status" = 1
check "the Windows demo stops no Wine server" test ! -e "$work/wineserver.calls"

printf 'game' >"$work/game"
status=0
python3 "$here/tools/demo/release_service.py" --game "$work/game" --port "$port" >"$work/service.out" \
  2>"$work/service.err" || status=$?
check "the service ends with status 3" test "$status" = 3
check "the service names the taken port" grep -qx "release_service: port $port on 127.0.0.1 is taken" "$work/service.err"
check "the service shows no traceback" bash -c "! grep -q Traceback '$work/service.err'"

if [ "$failures" != 0 ]; then
  sed 's/^/  demo: /' "$work/demo.err"
  sed 's/^/  service: /' "$work/service.err"
fi
[ "$failures" = 0 ]
