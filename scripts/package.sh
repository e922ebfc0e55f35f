#!/usr/bin/env bash
# Builds what a user downloads, from the shipped 32-bit (i686) build:
#   build/dist/orvane-<version>-setup.exe   the setup program (NSIS)
#   build/dist/orvane-<version>.zip         the same files in a folder, to unpack anywhere
# Installs what is missing first (NSIS among it). The test run builds the same
# setup and installs it (tests/app/test_e2e_install.cpp).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ORVANE_ROOT/scripts/setup.sh"
orvane_build i686 --target orvane_setup

built=$ORVANE_BUILD/i686
version=$(sed -n 's/^#define ORVANE_VERSION_TEXT "\(.*\)"$/\1/p' "$built/generated/version.h")
if [ -z "$version" ]; then
  echo "package: no version in $built/generated/version.h" >&2
  exit 1
fi
dist=$ORVANE_BUILD/dist
mkdir -p "$dist"
for name in "orvane-$version-setup.exe" "orvane-$version.zip"; do
  cp "$built/dist/$name" "$dist/$name"
  echo "package: $dist/$name ($(stat -c %s "$dist/$name") bytes)"
done
