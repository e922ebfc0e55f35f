#!/usr/bin/env bash
# Creates a private Wine prefix for Orvane's tests and runs:
#   scripts/wineprefix.sh PREFIX WINE-LOADER
# Safe to call from several processes at once: the first one creates it. A
# prefix made by an earlier version of this script gets the settings it lacks.
set -eu
prefix=$1
wine=$2
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
# The settings below, version 2: the virtual desktop.
[ -f "$prefix/.orvane-ready-2" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$prefix/.orvane-ready" ]; then
  rm -rf "$prefix"
  echo "wineprefix: creating $prefix" >&2
  "$wine" wineboot -i >/dev/null 2>&1
  # After a crash Wine's debugger would wait on a dialog and hang the test:
  # print the backtrace and end the process instead.
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # The Task Scheduler service starts with the prefix from now on.
  "$wine" reg add 'HKLM\System\CurrentControlSet\Services\Schedule' /v Start /t REG_DWORD /d 2 /f >/dev/null 2>&1
  touch "$prefix/.orvane-ready"
else
  # An older prefix: take in what Wine offers now (its fonts, once installed).
  "$wine" wineboot -u >/dev/null 2>&1
fi
# Wine's own fonts (Tahoma, Marlett for the title-bar buttons) from the
# fonts-wine package, where this Wine does not find them by itself.
if [ -d /usr/share/wine/fonts ]; then
  cp -n /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
fi
# Every program runs inside one Wine virtual desktop, as on a Windows screen:
# windows get their frames and title bars drawn, and there is a taskbar with a
# notification area (the tray icon), so screenshots show what a user sees.
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
"$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w
touch "$prefix/.orvane-ready-2"
