#!/usr/bin/env bash
# Formats every C++ source of the tree with .clang-format, or with --check only reports the files
# that differ and exits non-zero. Pinned to clang-format 14: other versions lay out some constructs
# differently, and a check that depends on whoever's formatter ran last would never settle.
# Usage: scripts/format.sh [--check] [FILE...]   (no FILE: every tracked and new C++ file)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 &&
    "$candidate" --version | grep -q "version 14\."; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "format: clang-format 14 not found (scripts/setup.sh installs it)" >&2
  exit 2
fi

files=()
if [ $# -gt 0 ]; then
  files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Generated tables (*.inc) keep the layout of their generator.
  while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.cc')
else
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(find packages korvane_launcher bench fuzz tools -type f \
    \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' \) -print0 2>/dev/null)
fi
[ ${#files[@]} -eq 0 ] && exit 0

if [ $check -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 "$formatter" -i --style=file
  exit 0
fi

# --dry-run prints one warning per differing spot; list each file once.
if ! report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 "$formatter" --dry-run --style=file 2>&1); then
  printf '%s\n' "$report" >&2
  echo "format: clang-format failed" >&2
  exit 2
fi
bad=$(printf '%s\n' "$report" |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "format: these files differ from .clang-format (run scripts/format.sh):" >&2
  printf '  %s\n' $bad >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
