#!/usr/bin/env bash
# Installs what building and testing Orvane needs on a Debian machine: the i386
# architecture, MinGW-w64 for i686, Wine (32-bit) with its fonts (Tahoma, and
# Marlett for the title-bar buttons of its windows), Xvfb, the GoogleTest
# sources and NSIS (makensis, for the setup program).
# Installs only what is missing, so a second run does nothing and prints nothing.
set -euo pipefail

packages=(cmake g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 fonts-wine xvfb googletest
          imagemagick xdotool x11-xserver-utils nsis)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
