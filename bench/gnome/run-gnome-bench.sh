#!/usr/bin/env bash
# Benchmark of the program on a headless GNOME Shell with TEMBRIAL's
# extension (not a test: run it by hand, as root, since the GNOME test bed
# makes a mount, network and PID namespace of its own with private buses).
#
#   bench/gnome/run-gnome-bench.sh [BUILD_DIR] [SIZES]   (default: build, "10 100")
#
# For each size it makes that many Wayland windows (one Wayland test client)
# and times side by side in one hyperfine run, as a user runs the program
# (no backend named: the Wayland backend's start hands the session over):
#   default    tembrial '!DUMP+' '*'
#   lister     the minimal client of bench/gnome: the one List call, printed
# and in a second one the same with the backend named (TEMBRIAL_BACKEND=gnome);
# then in a third, as a user runs it:
#   minimize   tembrial MINIMIZE 'bench*'   (one Minimize call per window), after
#              a RESTORE of them all, beside the minimal client's Minimize
#              calls one by one (each after the last one's answer, as a run
#              makes them) and pipelined (all sent, then the answers read)
# With TEMBRIAL_BENCH_BASELINE set to another build's tembrial, its dump runs
# in each of the first two beside ours (a before and after in one run);
# TEMBRIAL_BENCH_RUNS sets the runs of each dump command (default 20).
# The report gives the medians, each with its range (min-max), and the
# ratios to the lister of the same run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != --inside ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  sizes=${2:-10 100}
  for f in "$build/tembrial" "$build/tests/wayland/client/wayland_test_client" "$build/gnome-shell"; do
    [ -e "$f" ] || { echo "run-gnome-bench: no $f; build with the GNOME backend and the tests first" >&2; exit 2; }
  done
  for tool in hyperfine gnome-shell dbus-daemon unshare g++ pkg-config python3; do
    command -v "$tool" >/dev/null || { echo "run-gnome-bench: $tool is missing (tools/install-deps --tests; hyperfine)" >&2; exit 2; }
  done
  [ "$(id -u)" = 0 ] || { echo "run-gnome-bench: needs root for the test bed's namespace" >&2; exit 2; }
  # Outside /tmp, which the namespace replaces.
  out=$(mktemp -d "$build/gnome-bench.XXXXXX")
  # Linked as the program is (the C++ runtime inside), so that the start costs the same.
  g++ -O2 -std=c++20 -Wall -Wextra -static-libstdc++ -static-libgcc -o "$out/shell_lister" "$here/shell_lister.cc" \
    $(pkg-config --cflags --libs libsystemd)
  sh "$root/tests/support/in-namespace.sh" /usr/bin/python3 "$root/tests/gnome/gnome_desk.py" \
    --extensions "$build/gnome-shell" -- /bin/bash "$0" --inside "$build" "$sizes" "$out" \
    "${TEMBRIAL_BENCH_BASELINE:-}" "${TEMBRIAL_BENCH_RUNS:-20}"
  cat "$out/report.txt"
  rm -rf "$out"
  exit 0
fi

# The test bed's environment is a clean one: the settings come as arguments.
build=$2 sizes=$3 out=$4 baseline=$5 runs=$6
bin=$build/tembrial
client=$build/tests/wayland/client/wayland_test_client
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "run-gnome-bench: no $baseline" >&2; exit 2; }
: >"$out/report.txt"
for n in $sizes; do
  args=()
  for i in $(seq "$n"); do args+=("w$i" "bench window $i" "bench.w$i"); done
  "$client" "${args[@]}" >/tmp/client.out 2>/dev/null & cpid=$!
  for _ in $(seq 1200); do grep -qx ready /tmp/client.out && break; sleep 0.05; done
  for _ in $(seq 200); do
    [ "$("$out/shell_lister" | tail -1)" = "$n windows" ] && break
    sleep 0.05
  done
  [ -n "${TEMBRIAL_GNOME_BENCH_EXTRA:-}" ] &&
    hyperfine -i -N -w 3 -r 20 "$bin DUMP nomatch" "env TEMBRIAL_BACKEND=gnome $bin !DUMP+ *" "$bin !DUMP+ *" \
      "$out/shell_lister" >&2
  # The baseline's dump, when one is given, comes last in each run.
  extra=()
  [ -n "$baseline" ] && extra=("$baseline !DUMP+ *")
  env -u TEMBRIAL_BACKEND hyperfine -N -w 3 -r "$runs" --export-json "/tmp/h$n.json" "$bin !DUMP+ *" "$out/shell_lister" \
    "${extra[@]}" >/dev/null 2>&1
  TEMBRIAL_BACKEND=gnome hyperfine -N -w 3 -r "$runs" --export-json "/tmp/f$n.json" "$bin !DUMP+ *" "$out/shell_lister" \
    "${extra[@]}" >/dev/null 2>&1
  # Each minimizing run starts from windows that are all shown.
  hyperfine -N -w 2 -r 10 --export-json "/tmp/m$n.json" -p "$bin !RESTORE bench*" "$bin MINIMIZE bench*" \
    -p "$out/shell_lister --unminimize" "$out/shell_lister --minimize --one-by-one" \
    -p "$out/shell_lister --unminimize" "$out/shell_lister --minimize" >/dev/null 2>&1
  TEMBRIAL_BENCH_BASELINE=$baseline python3 "$here/../desktop-report.py" "$n" "default (no backend named)=/tmp/h$n.json" \
    "named (TEMBRIAL_BACKEND=gnome)=/tmp/f$n.json" >>"$out/report.txt"
  python3 - "$n" "/tmp/m$n.json" >>"$out/report.txt" <<'PY'
import json, sys
m = [x["median"] * 1000 for x in json.load(open(sys.argv[2]))["results"]]
print("%s windows, MINIMIZE medians: tembrial %.2f ms, lister one by one %.2f ms, pipelined %.2f ms" % (sys.argv[1], m[0], m[1], m[2]))
PY
  kill "$cpid" 2>/dev/null || true
  wait "$cpid" 2>/dev/null || true
done
