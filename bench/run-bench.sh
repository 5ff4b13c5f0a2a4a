#!/usr/bin/env bash
# Benchmark of the program against the simulated PM (not a test: run it by hand).
#
#   bench/run-bench.sh [BUILD_DIR]      (default: build)
#
# For the sample desktop and for generated desktops of 10, 100, 1,000 and
# 10,000 windows it times, with hyperfine, a bare process start (/bin/true)
# and three commands:
#   dump-all   !DUMP+ '*'          every window, with position and state
#   dump-one   DUMP <one title>    a pattern that matches one window
#   minimize   MINIMIZE '*'        changes every unowned window; the desktop is
#                                  saved, so each run gets a fresh copy (--prepare)
# and, on a desktop with a menu of 1,000 items in 3 levels,
#   dumpmenu   DUMPMENU 'Menu Owner'
# Each is reported as a ratio to /bin/true measured in the same hyperfine run,
# with its peak resident memory (/usr/bin/time -f %M, the largest of 3 runs).
# The report ends with the targets and whether each is met.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=bench/lib.sh
. "$here/lib.sh"
build=${1:-$root/build}
bin=$(cd "$build" && pwd)/tembrial
[ -x "$bin" ] || { echo "run-bench: no program at $bin; build it first" >&2; exit 2; }

# What the benchmark needs besides the program, from Debian's packages.
bench_install run-bench hyperfine:hyperfine python3:python3 /usr/bin/time:time

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-30}

# The program must not pop up boxes or write a journal while it is timed.
unset PMSIM_JOURNAL
export TEMBRIAL_NO_POPUPS=

cp "$root/pmsim/sample-desktop.json" "$work/sample.json"
for n in 10 100 1000 10000; do
  python3 "$here/gen-desktop.py" windows "$n" "$work/w$n.json"
done
python3 "$here/gen-desktop.py" menu "$work/menu.json"
echo '{"windows": []}' > "$work/empty.json"

# Title of one unowned top-level window of the sample desktop, for dump-one.
sample_one=$(python3 - "$work/sample.json" <<'PY'
import json, sys
for w in json.load(open(sys.argv[1], encoding="utf-8")).get("windows", []):
    t = w.get("text", "")
    if t and not w.get("owner") and "*" not in t and "\n" not in t and "\r" not in t:
        print(t)
        break
PY
)

# Peak resident memory in KiB of one command line (the largest of 3 runs).
peak_kib() {
  local best=0 kib
  for _ in 1 2 3; do
    cp "$desk" "$work/run.json"
    /usr/bin/time -f %M -o "$work/time.out" "$@" >/dev/null 2>&1 || true
    kib=$(tail -n 1 "$work/time.out")
    [ "$kib" -gt "$best" ] && best=$kib
  done
  echo "$best"
}

# Times /bin/true and the named commands on one desktop; writes NAME.json and NAME.mem.
bench_desktop() {
  local name=$1 one=$2
  desk=$work/$name.json
  export PMSIM_DESKTOP=$work/run.json
  local prep="cp $desk $work/run.json"
  local quoted_one
  quoted_one=$(printf "'%s'" "${one//\'/\'\\\'\'}")
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$work/$name.hf.json" \
    --prepare "$prep" -n true /bin/true \
    --prepare "$prep" -n dump-all "$bin '!DUMP+' '*'" \
    --prepare "$prep" -n dump-one "$bin DUMP $quoted_one" \
    --prepare "$prep" -n minimize "$bin MINIMIZE '*'" >/dev/null
  {
    echo "true $(peak_kib /bin/true)"
    echo "dump-all $(peak_kib "$bin" '!DUMP+' '*')"
    echo "dump-one $(peak_kib "$bin" DUMP "$one")"
    echo "minimize $(peak_kib "$bin" MINIMIZE '*')"
  } > "$work/$name.mem"
}

echo "run-bench: $bin, $runs runs per command"
bench_desktop sample "$sample_one"
for n in 10 100 1000 10000; do
  bench_desktop "w$n" "Window 3"
done

# The menu dump, on its own desktop, with its own /bin/true.
desk=$work/menu.json
export PMSIM_DESKTOP=$work/run.json
cp "$desk" "$work/run.json"
hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$work/menu.hf.json" \
  -n true /bin/true -n dumpmenu "$bin DUMPMENU 'Menu Owner'" >/dev/null
{
  echo "true $(peak_kib /bin/true)"
  echo "dumpmenu $(peak_kib "$bin" DUMPMENU 'Menu Owner')"
} > "$work/menu.mem"

# The program's own floor: its peak on an empty desktop.
desk=$work/empty.json
floor=$(peak_kib "$bin" DUMP '*')

python3 "$here/report.py" "$work" "$floor"
