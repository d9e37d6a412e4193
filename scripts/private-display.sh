# shellcheck shell=bash
# Sourced by the scripts that run windows without a screen of their own.
#
# start_private_display FIRST LAST SIZE: starts Xvfb (with GLX, no TCP) as SIZE on the first display
# number from FIRST to LAST that no server holds, points DISPLAY at it and waits up to five seconds
# for its socket. private_display_pid is then the server's process id, for the caller to stop; it
# stays empty (and DISPLAY unset) when every number was taken.
# shellcheck disable=SC2034 # read by the caller
start_private_display() {
  private_display_pid=""
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp +extension GLX >/dev/null 2>&1 &
    private_display_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.05
    done
    # Another run may have taken the same number between the check and the start; its server then
    # holds the lock, ours has given up, and that server would vanish under our tests when the
    # other run ends. Use the number only when the lock names our server.
    if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$private_display_pid" ]; then
      return 0
    fi
    kill "$private_display_pid" 2>/dev/null || true
    private_display_pid=""
    unset DISPLAY
  done
}
