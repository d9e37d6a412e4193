#!/usr/bin/env bash
# scripts/private-display.sh with a stand-in for Xvfb that writes its lock as the server does and
# then listens late, never, or leaves the number to another server. Uses display numbers 870 to
# 879, and none of them when another server holds one; other runs of this test wait their turn.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exec 9>/tmp/korvane-private-display-test.lock
flock -w 120 9
t=$(mktemp -d "${TMPDIR:-/tmp}/display-test.XXXXXX")
first=870 last=879
for n in $(seq $first $last); do
  if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
    echo "display :$n is in use; this test needs :$first to :$last" >&2
    exit 1
  fi
done
cleanup() {
  [ -n "${private_display_pid:-}" ] && kill "$private_display_pid" 2>/dev/null || true
  for n in $(seq $first $last); do rm -f "/tmp/.X11-unix/X$n" "/tmp/.X$n-lock"; done
  rm -rf "$t"
}
trap cleanup EXIT

source "$here/scripts/tests/checks.sh"
source "$here/scripts/private-display.sh"

mkdir -p "$t/bin" /tmp/.X11-unix
cat >"$t/bin/Xvfb" <<'STUB'
#!/usr/bin/env bash
n=${1#:}
listen() { python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "/tmp/.X11-unix/X$n"; }
printf '%10d\n' "${STUB_LOCK_PID:-$$}" >"/tmp/.X$n-lock"
case $STUB_XVFB in
late) sleep 6; listen; exec sleep 600 ;;
never) exit 1 ;;
taken) listen; exit 1 ;;
esac
STUB
chmod +x "$t/bin/Xvfb"
export PATH="$t/bin:$PATH"

# start STUB FIRST LAST: the function with the stand-in, in this shell.
start() {
  unset DISPLAY
  STUB_XVFB=$1 start_private_display "$2" "$3" 320x200x24
}

start late $first $first
check "a server that listens late is used" test "$DISPLAY" = ":$first"
check "a server that listens late is waited for" test -S "/tmp/.X11-unix/X$first"
check "a server that listens late is the one named" test -n "$private_display_pid"
kill "$private_display_pid"
private_display_pid=""

start never $((first + 1)) $((first + 1))
check "a server that never listens is not used" test -z "${DISPLAY:-}"
check "a server that never listens leaves no pid" test -z "$private_display_pid"

# Another run's server (init stands for it) holds the lock of the first number; the next is free.
STUB_LOCK_PID=1 start taken $((first + 2)) $((first + 2))
check "a number another server holds is not used" test -z "${DISPLAY:-}"

[ "$failures" = 0 ]
