#!/bin/sh
# The Wine session of one test run, in a prefix of the build folder:
#   wine-session.sh start PREFIX   a fresh prefix, and one wineserver kept for the run
#   wine-session.sh stop PREFIX    ends that wineserver and every program of the prefix
# Every call to Wine has a deadline: a Wine that hangs fails the run instead.
set -u
action=$1
# Wine takes only an absolute prefix.
case "$2" in
  /*) prefix=$2 ;;
  *) prefix=$(pwd)/$2 ;;
esac
export WINEPREFIX="$prefix" WINEDEBUG=-all
# Never the developer's own display: these runs need none, and Wine would show its windows there.
unset DISPLAY WAYLAND_DISPLAY
# No prompt for the .NET and HTML runtimes, no menu entries in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

case "$action" in
  start)
    # A server that an earlier run of these tests left on this prefix goes first.
    timeout 30 wineserver -k 2>/dev/null
    rm -rf "$prefix" "$prefix.log"
    mkdir -p "$prefix" || exit 1
    # Started with its output away from ctest, which would otherwise wait for it.
    if ! timeout 30 wineserver -p </dev/null >"$prefix.log" 2>&1; then
      echo "wine-session: wineserver -p did not start (see $prefix.log)"
      exit 1
    fi
    if ! timeout 180 wineboot -i </dev/null >>"$prefix.log" 2>&1; then
      echo "wine-session: wineboot could not make the prefix $prefix (see $prefix.log)"
      timeout 30 wineserver -k 2>/dev/null
      exit 1
    fi
    echo "wine-session: prefix $prefix ready, wineserver kept for the run"
    ;;
  stop)
    timeout 30 wineserver -k 2>/dev/null
    # -k asks; -w waits until the server has gone, so that nothing outlives the run.
    if ! timeout 30 wineserver -w; then
      echo "wine-session: the wineserver of $prefix did not end"
      exit 1
    fi
    echo "wine-session: wineserver of $prefix ended"
    ;;
  *)
    echo "usage: wine-session.sh start|stop PREFIX"
    exit 2
    ;;
esac
