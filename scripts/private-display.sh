# shellcheck shell=bash
# Sourced by the scripts that run windows without a screen of their own.
#
# start_private_display FIRST LAST SIZE: starts Xvfb (with GLX, no TCP) as SIZE on the first display
# number from FIRST to LAST that no server holds, points DISPLAY at it and waits, up to 30 seconds
# while the server runs, for its socket. private_display_pid is then the server's process id, for
# the caller to stop; it stays empty (and DISPLAY unset) when no server could be started.
# shellcheck disable=SC2034 # read by the caller
start_private_display() {
  private_display_pid=""
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp +extension GLX >/dev/null 2>&1 &
    private_display_pid=$!
    export DISPLAY=":$n"
    # A busy machine can take seconds to start it; one that lost the number to another run ends.
    for _ in $(seq 1 600); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$private_display_pid" 2>/dev/null || break
      sleep 0.05
    done
    # Another run may have taken the same number between the check and the start; its server then
    # holds the lock, ours has given up, and that server would vanish under our tests when the
    # other run ends. Use the number only when the lock names our server, and that server runs
    # and listens.
    if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$private_display_pid" ] &&
      [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$private_display_pid" 2>/dev/null; then
      return 0
    fi
    kill "$private_display_pid" 2>/dev/null || true
    private_display_pid=""
    unset DISPLAY
  done
}
