#!/bin/sh
# The Wine prefix of one test run, in the build folder, and the Wine session
# of each test under Wine. Both run in namespaces of their own
# (tests/support/in-namespace.sh): Wine's server folder is in their private
# /tmp, so no test meets another's wineserver, nor one of the developer's.
#   wine-session.sh make PREFIX          a fresh prefix, once per run
#   wine-session.sh run PREFIX COMMAND [ARGS...]
#                                        one wineserver kept for COMMAND, then
#                                        ended; the exit code is COMMAND's
# A test's namespace lays an overlay over the prefix (in-namespace.sh
# --overlay), so its changes go with it and every test starts from the same one.
# Every call to Wine has a deadline: a Wine that hangs fails the test instead.
set -u
usage="usage: wine-session.sh make PREFIX | run PREFIX COMMAND [ARGS...]"
action=${1:?$usage}
# Wine takes only an absolute prefix.
case "${2:?$usage}" in
  /*) prefix=$2 ;;
  *) prefix=$(pwd)/$2 ;;
esac
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all
# Never a display: these runs need none (the namespace has none to give).
unset DISPLAY WAYLAND_DISPLAY
# No prompt for the .NET and HTML runtimes, no menu entries in the home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

case "$action" in
  make)
    rm -rf "$prefix" "$prefix.log"
    mkdir -p "$prefix" || exit 1
    if ! timeout 180 wineboot -i </dev/null >"$prefix.log" 2>&1; then
      echo "wine-session: wineboot could not make the prefix $prefix (see $prefix.log)"
      exit 1
    fi
    # The prefix is whole once its wineserver has written the registry and gone.
    if ! timeout 60 wineserver -w; then
      echo "wine-session: the wineserver of $prefix did not end"
      exit 1
    fi
    echo "wine-session: prefix $prefix ready"
    ;;
  run)
    [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
    # A wineserver that lives for the test spares each run under Wine its start;
    # its output goes away from ctest, which would otherwise wait for it.
    if ! timeout 30 wineserver -p </dev/null >"${TMPDIR:-/tmp}/wineserver.log" 2>&1; then
      echo "wine-session: wineserver -p did not start: $(cat "${TMPDIR:-/tmp}/wineserver.log")"
      exit 1
    fi
    status=0
    "$@" || status=$?
    # -k asks; -w waits until the server and Wine's own programs have gone.
    timeout 30 wineserver -k 2>/dev/null
    timeout 30 wineserver -w
    exit "$status"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
