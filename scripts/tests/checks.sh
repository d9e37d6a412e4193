# The shell tests' check: runs a command and says "ok: WHAT" or "FAILED: WHAT", counting failures
# in $failures, so a test goes on to its other checks and fails at its end.
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
