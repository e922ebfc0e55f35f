#!/usr/bin/env bash
# Creates a private Wine prefix for Orvane's tests and runs:
#   scripts/wineprefix.sh PREFIX WINE-LOADER
# Safe to call from several processes at once: the first one creates it.
set -eu
prefix=$1
wine=$2
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.orvane-ready" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$prefix"
echo "wineprefix: creating $prefix" >&2
"$wine" wineboot -i >/dev/null 2>&1
# After a crash Wine's debugger would wait on a dialog and hang the test:
# print the backtrace and end the process instead.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# The Task Scheduler service starts with the prefix from now on.
"$wine" reg add 'HKLM\System\CurrentControlSet\Services\Schedule' /v Start /t REG_DWORD /d 2 /f >/dev/null 2>&1
"$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w
touch "$prefix/.orvane-ready"
