#!/usr/bin/env bash
# scripts/demo.sh with stand-ins for the build, the release service and the launcher: a service
# that serves, one that fails to start and one that never says it serves (as a service on a
# machine too busy to start it in time would). No build is needed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
t=$(mktemp -d "${TMPDIR:-/tmp}/demo-test.XXXXXX")
export STUB_PIDS="$t/stub.pids"
: >"$STUB_PIDS"
cleanup() {
  xargs -r kill 2>/dev/null <"$STUB_PIDS" || true
  rm -rf "$t"
}
trap cleanup EXIT

source "$here/scripts/tests/checks.sh"

build="$t/build"
mkdir -p "$t/bin" "$build/korvane_launcher"
: >"$build/CMakeCache.txt"
printf '#!/bin/sh\nexit 0\n' >"$t/bin/cmake"
printf '#!/bin/sh\nexit 0\n' >"$build/korvane_launcher/korvane-launcher"
cat >"$t/bin/python3" <<'STUB'
#!/usr/bin/env bash
echo "$$" >>"$STUB_PIDS"
case $STUB_SERVICE in
serves) echo "serving on 127.0.0.1" ;;
fails) echo "Traceback: the port cannot be bound" >&2; exit 1 ;;
esac
exec sleep 600
STUB
# On a machine too busy to start the service, each look the demo takes at its log is slow too.
cat >"$t/bin/grep" <<STUB
#!/usr/bin/env bash
[ -n "\${STUB_SLOW_LOOKS:-}" ] && sleep 0.1
exec $(command -v grep) "\$@"
STUB
chmod +x "$t/bin/cmake" "$t/bin/python3" "$t/bin/grep" "$build/korvane_launcher/korvane-launcher"

# Whether every stand-in service that started has ended.
none_running() {
  local pid
  while read -r pid; do
    if kill -0 "$pid" 2>/dev/null; then
      echo "  stand-in $pid is still running"
      return 1
    fi
  done <"$STUB_PIDS"
}
# Port 0 is never taken, so the demo's own check lets it through to the stand-in.
demo() {
  : >"$STUB_PIDS"
  STUB_SERVICE=$1 PATH="$t/bin:$PATH" KORVANE_DEMO_BUILD_DIR="$build" KORVANE_DEMO_PORT=0 \
    timeout 120 bash "$here/scripts/demo.sh" >"$t/out" 2>"$t/err"
}

status=0
demo serves || status=$?
check "a service that serves runs the launcher" test "$status" = 0
check "a service that serves is stopped at the end" none_running

status=0
demo fails || status=$?
check "a service that fails to start fails the demo" test "$status" = 1
check "a service that fails to start shows its error" grep -q "did not start" "$t/err"
check "a service that fails to start shows its output" grep -q "cannot be bound" "$t/err"

status=0
start=$(date +%s)
STUB_SLOW_LOOKS=1 demo hangs || status=$?
check "a service that never serves fails the demo" test "$status" = 1
check "a service that never serves fails it in time" test $(($(date +%s) - start)) -lt 100
check "a service that never serves is named" grep -q "did not say it serves within" "$t/err"
check "a service that never serves is stopped" none_running

if [ "$failures" != 0 ]; then
  sed 's/^/  out: /' "$t/out"
  sed 's/^/  err: /' "$t/err"
fi
[ "$failures" = 0 ]
