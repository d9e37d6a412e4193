#!/usr/bin/env bash
# Cross-builds the Windows packages with mingw-w64 and runs their tests under Wine, in a Wine
# prefix of the build's own with one wineserver for the whole run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash scripts/setup.sh --windows

build=${KORVANE_WINDOWS_BUILD_DIR:-build-windows}
jobs=${KORVANE_JOBS:-$(nproc)}
# The third-party libraries, from the cache (built once).
prefix=$(bash scripts/build-windows-libraries.sh)
# The Linux suite's optimisation without its debug information: with mingw's DWARF the test programs
# are eight times the size, and the build takes a third longer.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/x86_64-w64-mingw32.cmake" -DKORVANE_WINDOWS_PREFIX="$prefix"
cmake --build "$build" -j "$jobs"

# The window tests get a private X server with Mesa, as on Linux.
source scripts/private-display.sh
private_display_pid=""
if [ -z "${DISPLAY:-}" ]; then
  start_private_display 90 140 1920x1080x24
  # Without one, Wine could open no window for the window tests.
  [ -n "$private_display_pid" ] || { echo "test-windows: no private X display could be started" >&2; exit 1; }
fi
export LIBGL_ALWAYS_SOFTWARE=1

WINEPREFIX=${KORVANE_WINEPREFIX:-$(cd "$build" && pwd)/wineprefix}
export WINEPREFIX WINEDEBUG=-all
# No .NET or HTML engine for the prefix: the tests need neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A persistent server and a desktop started first keep Wine's own processes out of the tests'
# output pipes: the desktop that the first window test would start holds that test's output open,
# and CTest would time it to the end of the last Wine program of the run. A program of the build's
# holds the desktop for the whole run; the server ends both. A server already running for this
# prefix is used as it is.
wineserver -p 2>/dev/null || true
trap 'wineserver -k || true; [ -n "$private_display_pid" ] && kill "$private_display_pid" 2>/dev/null || true' EXIT
wine wineboot --init >/dev/null 2>&1
# DirectWrite lists the faces registered under the system's Fonts key, as on Windows, and Wine
# draws its own text with a Tahoma (fonts-wine) that it does not register there: the prefix would
# have the build machine's DejaVu alone, one sans-serif family, where a Windows system has several.
wine_fonts=/usr/share/wine/fonts
for font in "Tahoma:tahoma.ttf" "Tahoma Bold:tahomabd.ttf"; do
  file="$wine_fonts/${font#*:}"
  [ -f "$file" ] || { echo "test-windows: $file is missing (scripts/setup.sh --windows installs fonts-wine)" >&2; exit 1; }
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "${font%%:*} (TrueType)" \
    /d "Z:${file//\//\\}" /f >/dev/null 2>&1
done
holder_output="$build/desktop-holder.out"
wine "$build/wine_desktop_holder.exe" </dev/null >"$holder_output" 2>&1 &
for _ in $(seq 1 600); do
  grep -q '^desktop held' "$holder_output" && break
  sleep 0.05
done
if ! grep -q '^desktop held' "$holder_output"; then
  echo "test-windows: Wine's desktop did not start within 30 s:" >&2
  sed 's/^/  /' "$holder_output" >&2
  exit 1
fi

# Every test's whole output goes into the report, where the skips are looked for.
report="$(cd "$build" && pwd)/test-report.xml"
rm -f "$report"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 \
  --output-junit "$report" --test-output-size-passed 100000000 || status=$?
# A skipped test passes in CTest's eyes; here only the skips allowed on this system do.
python3 scripts/skipped_tests.py windows "$report" || status=1
exit "$status"
