#!/usr/bin/env bash
# Installs what is missing, builds Orvane and starts it under Wine.
#   scripts/run.sh [orvane arguments...]
# On the user's display the program runs as usual. Without a display it runs
# on a virtual X server, inside the prefix's Wine virtual desktop, through the
# test driver, which answers every dialog with its default button and prints
# what it said; a screenshot of every window it opens is saved under
# build/screenshots (run-<n>-<caption>.png), and it is ended after
# ORVANE_RUN_TIMEOUT seconds (60).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ORVANE_ROOT/scripts/setup.sh"
arch=$(orvane_run_arch)

headless=
if [ -z "${DISPLAY:-}" ] || ! xset q >/dev/null 2>&1; then
  headless=1
fi
if [ -z "$headless" ]; then
  orvane_build "$arch" --target orvane orvane_beside
else
  orvane_build "$arch" --target orvane orvane_beside orvane_driver_exe
fi
trap orvane_cleanup EXIT
orvane_display
orvane_wineserver "$arch"
wine=$(orvane_wine "$arch")
exe=$ORVANE_BUILD/$arch/src/orvane.exe

if [ -z "$headless" ]; then
  set +e
  "$wine" "$exe" "$@"
  rc=$?
  echo "orvane.exe ended with status $rc (the low byte of its exit code)"
  exit 0
fi

# Nobody can answer a dialog here: the driver does, each after 1.5 s, and it
# ends the program after the time-out. It saves a picture of every window.
shots=$ORVANE_BUILD/screenshots
mkdir -p "$shots"
rm -f "$shots"/run-*.png
timeout=${ORVANE_RUN_TIMEOUT:-60}
driver=$ORVANE_BUILD/$arch/tools/driver/orvane_driver.exe
"$wine" "$driver" --timeout "$timeout" --linger 1500 --screenshots "Z:$shots" "Z:$exe" "$@" &
pid=$!
# The driver's own time-out comes first; this one only guards against the driver.
deadline=$((SECONDS + timeout + 15))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  sleep 1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "run: the driver still running after $((timeout + 15)) s; ending it"
  kill "$pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  exit 1
fi
set +e
wait "$pid"
rc=$?
echo "run: the driver ended with status $rc (the low byte of the exit code printed above); screenshots in $shots"
