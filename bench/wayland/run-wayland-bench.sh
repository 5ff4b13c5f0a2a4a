#!/usr/bin/env bash
# Benchmark of the program on a real Wayland desktop, sway (not a test: run
# it by hand, as root: sway runs as the Wayland tests' user, in a namespace
# of its own, as in those tests).
#
#   bench/wayland/run-wayland-bench.sh [BUILD_DIR] [SIZES]   (default: build, "10 100")
#
# It starts a headless sway, and for each size makes that many windows with
# the Wayland test client, then times side by side in one hyperfine run:
#   dump      tembrial '!DUMP+' '*'
#   lister    the minimal IPC client of bench/wayland (the one GET_TREE, printed)
#   swaymsg   swaymsg -t get_tree
#   flash     tembrial FLASH '*' OFF   (a command for every window)
#   before    with BENCH_BASELINE=PROGRAM, that other build's DUMP+ (say, of
#             main before a change), timed in the same run so that the load of
#             a shared machine falls on both alike; the report then adds its
#             time and whether its output and exit code were the same
# and reads from the journal of one FLASH how many IPC messages carried its
# commands. The report is a table of the mean times and the ratios that the
# targets name.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
sizes=${2:-10 100}
user=tembrial-wl

if [ "${BENCH_INSIDE:-}" != yes ]; then
  bin=$build/tembrial
  client=$build/tests/wayland/client/wayland_test_client
  for f in "$bin" "$client"; do
    [ -x "$f" ] || { echo "run-wayland-bench: no $f; build with the Wayland backend first" >&2; exit 2; }
  done
  if [ -n "${BENCH_BASELINE:-}" ]; then
    BENCH_BASELINE=$(cd "$(dirname "$BENCH_BASELINE")" && pwd)/$(basename "$BENCH_BASELINE")
    [ -x "$BENCH_BASELINE" ] || { echo "run-wayland-bench: no program $BENCH_BASELINE" >&2; exit 2; }
  fi
  [ "$(id -u)" = 0 ] || { echo "run-wayland-bench: run as root (the namespace, and sway as $user)" >&2; exit 2; }
  bench_install run-wayland-bench hyperfine:hyperfine sway:sway swaymsg:sway python3:python3 g++:g++ unshare:util-linux
  sh "$root/tests/wayland/test-user.sh" "$user"
  # The work folder lies outside /tmp, which is the namespace's own.
  work=$(mktemp -d /var/tmp/tembrial-wayland-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  chmod 0755 "$work"
  # Linked as the program is (the C++ runtime inside), so that the start costs the same.
  g++ -O2 -std=c++20 -Wall -Wextra -static-libstdc++ -static-libgcc -o "$work/sway_lister" "$here/sway_lister.cc"
  chown "$user" "$work"
  sh "$root/tests/support/in-namespace.sh" --user "$user" /usr/bin/env BENCH_INSIDE=yes BENCH_WORK="$work" \
    BENCH_BIN="$bin" BENCH_CLIENT="$client" BENCH_BASELINE="${BENCH_BASELINE:-}" bash "$here/run-wayland-bench.sh" "$build" "$sizes"
  cat "$work/report.md"
  exit 0
fi

# Inside the namespace, as the test user.
work=$BENCH_WORK
sway_pid="" client_pid=""
cleanup() {
  for pid in $client_pid $sway_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
printf 'output HEADLESS-1 resolution 1920x1080 position 0 0\nxwayland disable\n' >/tmp/sway.conf
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c /tmp/sway.conf >/tmp/sway.log 2>&1 &
sway_pid=$!
for _ in $(seq 200); do
  SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1) || true
  [ -n "$SWAYSOCK" ] && swaymsg -s "$SWAYSOCK" -t get_version >/dev/null 2>&1 && break
  sleep 0.05
done
export SWAYSOCK
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls | grep -E '^wayland-[0-9]+$' | head -1)
export WAYLAND_DISPLAY
unset PMSIM_DESKTOP PMSIM_JOURNAL
export TEMBRIAL_NO_POPUPS=

views() { swaymsg -t get_tree -r | python3 -c 'import json,sys
def n(x): return (1 if "shell" in x else 0) + sum(n(c) for c in x.get("nodes", []) + x.get("floating_nodes", []))
print(n(json.load(sys.stdin)))'; }

: >"$work/rows.txt"
for n in $sizes; do
  # n windows in one client.
  args=()
  for i in $(seq "$n"); do args+=("w$i" "bench window $i" "bench$i"); done
  "$BENCH_CLIENT" "${args[@]}" >/tmp/client.out 2>/tmp/client.err &
  client_pid=$!
  for _ in $(seq 600); do
    [ "$(views)" -ge "$n" ] && break
    sleep 0.05
  done
  [ "$(views)" -ge "$n" ] || { echo "run-wayland-bench: the $n windows did not come up" >&2; exit 1; }
  sleep 1
  rm -f /tmp/flash.journal
  PMSIM_JOURNAL=/tmp/flash.journal "$BENCH_BIN" FLASH '*' OFF >/dev/null || true
  messages=$(grep -c '^! wayland: [0-9]* commands\? in one message$' /tmp/flash.journal || true)
  commands=$(sed -n 's/^! wayland: \([0-9]*\) commands\? in one message$/\1/p' /tmp/flash.journal | tail -1)
  listed=$("$BENCH_BIN" '!DUMP+' '*' | grep -c '^Window ' || true)
  before=() same=-
  if [ -n "$BENCH_BASELINE" ]; then
    before=(-n before "$BENCH_BASELINE '!DUMP+' '*'")
    same=no
    cmp -s <("$BENCH_BIN" '!DUMP+' '*'; echo "exit $?") <("$BENCH_BASELINE" '!DUMP+' '*'; echo "exit $?") && same=yes
  fi
  hyperfine --style none --warmup 3 --min-runs 20 -N -i --export-json "$work/times-$n.json" \
    -n dump "$BENCH_BIN '!DUMP+' '*'" \
    "${before[@]}" \
    -n lister "$work/sway_lister $SWAYSOCK" \
    -n swaymsg "swaymsg -t get_tree" \
    -n flash "$BENCH_BIN FLASH '*' OFF" >"$work/hyperfine-$n.log" 2>&1 ||
    { cat "$work/hyperfine-$n.log" >&2; exit 1; }
  echo "$n $listed ${commands:-?} ${messages:-?} $work/times-$n.json $same" >>"$work/rows.txt"
  kill "$client_pid"
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
  sleep 0.5
done

python3 - "$work/rows.txt" >"$work/report.md" <<'PY'
import json, sys
print("| windows | listed | dump ms | lister ms | swaymsg ms | flash ms | dump/lister (<= 1.5) "
      "| swaymsg/dump (> 1) | flash: commands in messages |")
print("|---|---|---|---|---|---|---|---|---|")
rows = [line.split() for line in open(sys.argv[1])]
times = {}
for n, listed, commands, messages, path, same in rows:
    t = times[n] = {r["command"]: r["mean"] * 1000 for r in json.load(open(path))["results"]}
    print("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2fx | %.2fx | %s in %s |" % (
        n, listed, t["dump"], t["lister"], t["swaymsg"], t["flash"], t["dump"] / t["lister"],
        t["swaymsg"] / t["dump"], commands, messages))
if any(same != "-" for *_, same in rows):
    print()
    print("| windows | before ms | dump ms | before/lister | dump/lister | swaymsg/before | same output and exit |")
    print("|---|---|---|---|---|---|---|")
    for n, listed, commands, messages, path, same in rows:
        t = times[n]
        print("| %s | %.2f | %.2f | %.2fx | %.2fx | %.2fx | %s |" % (
            n, t["before"], t["dump"], t["before"] / t["lister"], t["dump"] / t["lister"],
            t["swaymsg"] / t["before"], same))
PY
