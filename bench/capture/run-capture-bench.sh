#!/usr/bin/env bash
# Benchmark of tembrial-capture (not a test: run it by hand).
#
#   bench/capture/run-capture-bench.sh [BUILD_DIR] [SIZES]   (default: build, "10 100 1000")
#
# The target: capturing a desktop of 1,000 windows costs no more than twice
# `tembrial '!DUMP+' '*'` on the same desktop. For each size it times, side by
# side in one hyperfine run:
#   dump          tembrial '!DUMP+' '*'
#   capture       tembrial-capture >/dev/null      (the walk and the rendering)
#   capture-file  tembrial-capture FILE            (with the synced replacement)
# on a real desktop (its own Xvfb with openbox, the windows made by the X11
# test client, when the X11 backend is built) and on a simulated desktop of
# the same windows. It counts the waits on the server of one capture and of
# one dump (the note that the X11 backend adds to the journal at the end of a
# run when TEMBRIAL_X11_WAITS is set), and prints a
# table of the mean times and the ratios.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
sizes=${2:-10 100 1000}
bin=$build/tembrial
capture=$build/tembrial-capture
client=$build/tests/x11/client/x11_test_client
for f in "$bin" "$capture"; do
  [ -x "$f" ] || { echo "run-capture-bench: no $f; build first" >&2; exit 2; }
done
x11=yes
[ -x "$client" ] || { x11=no; echo "run-capture-bench: no X11 test client; the simulated desktop only"; }

bench_install run-capture-bench hyperfine:hyperfine python3:python3
[ "$x11" = no ] || bench_install run-capture-bench Xvfb:xvfb openbox:openbox

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-capture-bench.XXXXXX")
xvfb_pid="" wm_pid="" client_pid=""
cleanup() {
  for pid in $client_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unset PMSIM_DESKTOP PMSIM_JOURNAL TEMBRIAL_BACKEND

if [ "$x11" = yes ]; then
  bench_start_openbox run-capture-bench "$work" "$client"
  display=$bench_display xvfb_pid=$bench_xvfb_pid wm_pid=$bench_wm_pid
fi

# The waits on the server of one run, from the X11 backend's journal note.
waits() {
  rm -f "$work/waits.journal"
  PMSIM_JOURNAL="$work/waits.journal" TEMBRIAL_X11_WAITS=1 "$@" >/dev/null
  sed -n 's/^! x11: \([0-9]*\) waits on the server$/\1/p' "$work/waits.journal" | tail -1
}

# times NAME ENV...: one hyperfine run of the three commands with the
# environment words given; appends a row to the report.
times() {
  local name=$1
  shift
  hyperfine --style none --warmup 2 --min-runs 10 -N --export-json "$work/$name.json" \
    -n dump "env $* $bin !DUMP+ *" \
    -n capture "env $* $capture -" \
    -n capture-file "env $* $capture $work/captured.json" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; exit 1; }
}

report=$work/report.txt
: >"$report"
for n in $sizes; do
  python3 - "$n" >"$work/windows.txt" <<'EOF'
import sys
n = int(sys.argv[1])
for i in range(n):
    print("W%d title=bench\\x20window\\x20%d x=%d y=%d w=120 h=60" % (i, i, (i * 37) % 1100, (i * 23) % 900))
EOF
  if [ "$x11" = yes ]; then
    DISPLAY=$display "$client" --managed --file "$work/windows.txt" >"$work/client.out" 2>"$work/client.err" &
    client_pid=$!
    for _ in $(seq 1200); do
      grep -qx ready "$work/client.out" && break
      kill -0 "$client_pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -qx ready "$work/client.out" || { echo "run-capture-bench: the $n windows did not come up" >&2; exit 1; }
    x11env="DISPLAY=$display TEMBRIAL_BACKEND=x11"
    # shellcheck disable=SC2086
    dump_waits=$(waits env $x11env "$bin" '!DUMP+' '*')
    # shellcheck disable=SC2086
    capture_waits=$(waits env $x11env "$capture" -)
    # shellcheck disable=SC2086
    env $x11env "$capture" "$work/desktop-$n.json"
    times "x11-$n" "$x11env"
    echo "x11 $n ${dump_waits:-?} ${capture_waits:-?} $work/x11-$n.json" >>"$report"
    kill "$client_pid"
    wait "$client_pid" 2>/dev/null || true
    client_pid=""
  else
    # The same windows as a desktop file of the simulation.
    python3 - "$n" >"$work/desktop-$n.json" <<'EOF'
import json, sys
n = int(sys.argv[1])
print(json.dumps({"windows": [{"text": "bench window %d" % i, "x": (i * 37) % 1100, "y": (i * 23) % 900,
                               "cx": 120, "cy": 60} for i in range(n)]}))
EOF
  fi
  # The simulation, on the desktop just captured (or made).
  times "sim-$n" "PMSIM_DESKTOP=$work/desktop-$n.json"
  echo "sim $n - - $work/sim-$n.json" >>"$report"
done

python3 - "$report" <<'EOF'
import json, sys
print("| desktop | windows | dump ms | capture ms | capture to a file ms | capture/dump (<= 2 at 1,000) "
      "| capture to a file/dump | waits of a dump | waits of a capture |")
print("|---|---|---|---|---|---|---|---|---|")
for kind, n, dump_waits, capture_waits, path in (line.split() for line in open(sys.argv[1])):
    t = {r["command"]: r["mean"] * 1000 for r in json.load(open(path))["results"]}
    print("| %s | %s | %.2f | %.2f | %.2f | %.2fx | %.2fx | %s | %s |" % (
        kind, n, t["dump"], t["capture"], t["capture-file"], t["capture"] / t["dump"],
        t["capture-file"] / t["dump"], dump_waits, capture_waits))
EOF
