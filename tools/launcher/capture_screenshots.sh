#!/usr/bin/env bash
# Captures headless Chromium's screenshots of the launcher's interface, the references the
# launcher's end-to-end screenshot tests compare the real window with. Each page is the launcher's
# own document at one status (written by the launcher_page tool), its style sheet and the Outfit
# faces, shown at 620 by 330 device pixels at scale 1 and 1.5. Run by hand; the output is committed.
#   tools/launcher/capture_screenshots.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: capture_screenshots.sh BUILD_DIR}
page_tool="$build/korvane_launcher/launcher_page"
out="$here/korvane_launcher/tests/data/screens"
chromium=${CHROMIUM:-/usr/bin/chromium}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name|scale|launcher_page arguments. The tests run the launcher with a release service of their
# own, whose channel is Custom.
cases=(
  "start|1|--custom idle"
  "start|1.5|--custom idle"
  "ready|1|--custom --label 1.0.0 ready 1.0.0 updated"
  "failed|1|--custom failed Unsupported release manifest schema 2."
  "launching|1|--custom --label 1.0.0 launching 1.0.0"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name scale args <<<"$entry"
  if [[ $args == *" failed "* ]]; then
    # The message is one argument.
    "$page_tool" --custom failed "${args#--custom failed }" >"$work/page.html"
  else
    # shellcheck disable=SC2086
    "$page_tool" $args >"$work/page.html"
  fi
  # The mount point's height comes from the launcher's start-up, not from an attribute.
  sed -i 's|<main id="main">|<main id="main" style="height: 100%">|' "$work/page.html"
  width=$(python3 -c "print(round(620 / $scale))")
  height=$(python3 -c "print(round(330 / $scale))")
  "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --hide-scrollbars --force-device-scale-factor="$scale" \
    --window-size="$width,$height" --screenshot="$out/$name@$scale.png" "file://$work/page.html" \
    >/dev/null 2>&1
  echo "$out/$name@$scale.png"
done
