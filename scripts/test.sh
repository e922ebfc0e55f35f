#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs every test under Wine.
#   scripts/test.sh [ctest arguments...]
# Exits non-zero when the build or any test fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ORVANE_ROOT/scripts/setup.sh"
arch=$(orvane_run_arch)

# The shipped 32-bit program always builds, also where it cannot run
# (ORVANE_SKIP_I686=1 skips that while developing).
if [ "$arch" != i686 ] && [ -z "${ORVANE_SKIP_I686:-}" ]; then
  echo "test: this machine cannot start 32-bit programs; building i686, testing $arch"
  orvane_build i686
fi
orvane_build "$arch"

trap orvane_cleanup EXIT
orvane_display
orvane_wineserver "$arch"
cd "$ORVANE_BUILD/$arch"
ctest --output-on-failure --timeout 600 "$@"
