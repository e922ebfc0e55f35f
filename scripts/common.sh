# Shared by the build, test and run scripts; sourced, not run.

ORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ORVANE_BUILD=${ORVANE_BUILD:-$ORVANE_ROOT/build}

# The architecture whose programs can run here. The shipped program is 32-bit;
# a kernel without 32-bit support cannot start the 32-bit Wine loader, and
# there the same sources run as a 64-bit build under the 64-bit loader.
orvane_run_arch() {
  if [ -n "${ORVANE_ARCH:-}" ]; then
    echo "$ORVANE_ARCH"
  elif [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo i686
  else
    echo x86_64
  fi
}

# Configures and builds one architecture into $ORVANE_BUILD/ARCH.
orvane_build() {
  local arch=$1
  shift
  local dir=$ORVANE_BUILD/$arch
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ORVANE_ROOT" -B "$dir" -G "Unix Makefiles" \
      -DCMAKE_TOOLCHAIN_FILE="$ORVANE_ROOT/cmake/toolchain-mingw.cmake" \
      -DORVANE_ARCH="$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)" "$@"
}

# Makes sure an X server is there: the user's display when it answers,
# otherwise a private Xvfb that ends with the calling script.
orvane_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${ORVANE_FORCE_XVFB:-}" ] && xset q >/dev/null 2>&1; then
    return 0
  fi
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  ORVANE_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  echo "could not start Xvfb on :$n" >&2
  return 1
}

# The Wine loader for an architecture's programs.
orvane_wine() {
  if [ "$1" = i686 ]; then
    echo /usr/lib/wine/wine
  elif [ -x /usr/lib/wine/wine64 ]; then
    echo /usr/lib/wine/wine64
  else
    command -v wine64 || command -v wine
  fi
}

# Starts a wineserver for the prefix that stays up while the script runs, so
# that services (the Task Scheduler) are not restarted by every program.
orvane_wineserver() {
  local arch=$1
  export WINEPREFIX=$ORVANE_BUILD/$arch/wineprefix
  # No menu builder: it would copy every shortcut written under the Start menu
  # into the host's menus, and it reads the tests' startup shortcuts from a
  # process of its own while they are renamed.
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  "$ORVANE_ROOT/scripts/wineprefix.sh" "$WINEPREFIX" "$(orvane_wine "$arch")"
  wineserver -p
  "$(orvane_wine "$arch")" net start schedule >/dev/null 2>&1 || true
}

orvane_cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${ORVANE_XVFB_PID:-}" ] && kill "$ORVANE_XVFB_PID" 2>/dev/null || true
}
