# What the benchmark scripts share; sourced, not run.
#
#   bench_install NAME COMMAND:PACKAGE ...
#       installs, from Debian's packages, each PACKAGE whose COMMAND is missing
#       (NAME says which script is installing)
#   bench_install_packages NAME PACKAGE ...
#       installs the PACKAGEs
#   bench_start_openbox NAME WORK CLIENT
#       starts a private Xvfb and openbox, their logs in WORK, and sets
#       bench_display to the display (":N") and bench_xvfb_pid and
#       bench_wm_pid; ready once openbox frames the test CLIENT's probe window.
#       The environment's DISPLAY is never used.

bench_install() {
  local name=$1 need="" tool
  shift
  for tool in "$@"; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || need="$need ${tool#*:}"
  done
  # shellcheck disable=SC2086
  [ -z "$need" ] || bench_install_packages "$name" $need
}

bench_install_packages() {
  local name=$1
  shift
  echo "$name: installing $*"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "$@"
}

bench_start_openbox() {
  local name=$1 work=$2 client=$3
  # Xvfb writes its display number to the descriptor once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 </dev/null &
  bench_xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/displayfd" ] && break
    sleep 0.05
  done
  [ -s "$work/displayfd" ] || { echo "$name: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  bench_display=":$(tr -dc 0-9 <"$work/displayfd")"
  mkdir -p "$work/home"
  HOME="$work/home" DISPLAY=$bench_display openbox >"$work/openbox.log" 2>&1 </dev/null &
  bench_wm_pid=$!
  DISPLAY=$bench_display "$client" --wait-manager 20 || { echo "$name: openbox did not start" >&2; exit 1; }
}
