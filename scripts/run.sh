#!/usr/bin/env bash
# Installs what is missing, builds Orvane and starts it under Wine.
#   scripts/run.sh [orvane arguments...]
# On the user's display the program runs as usual. Without a display it runs
# on a virtual X server, screenshots of what it shows are saved under
# build/screenshots, and it is ended after ORVANE_RUN_TIMEOUT seconds (60).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ORVANE_ROOT/scripts/setup.sh"
arch=$(orvane_run_arch)
orvane_build "$arch" --target orvane

headless=
if [ -z "${DISPLAY:-}" ] || ! xset q >/dev/null 2>&1; then
  headless=1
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

shots=$ORVANE_BUILD/screenshots
mkdir -p "$shots"
"$wine" "$exe" "$@" &
pid=$!
deadline=$((SECONDS + ${ORVANE_RUN_TIMEOUT:-60}))
n=0
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  sleep 1
  n=$((n + 1))
  import -window root "$shots/shot-$(printf %03d $n).png" 2>/dev/null || true
done
if kill -0 "$pid" 2>/dev/null; then
  echo "run: orvane.exe still running after ${ORVANE_RUN_TIMEOUT:-60} s; ending it"
  kill "$pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  exit 1
fi
set +e
wait "$pid"
rc=$?
echo "orvane.exe ended with status $rc (the low byte of its exit code); screenshots in $shots"
