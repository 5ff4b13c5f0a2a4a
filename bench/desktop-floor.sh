#!/usr/bin/env bash
# Benchmark of the desktop file's reader and writer against the floor of
# what any program pays for the same bytes (not a test: run it by hand).
#
#   bench/desktop-floor.sh [BUILD_DIR]      (default: build)
#
# On a generated desktop of 100,000 windows (bench/gen-desktop.py) it times,
# with hyperfine, each pair in one run:
#   read    !DUMP+ '*'            against  cat of the file
#   save    MINIMIZE 'Window 7'   against  cp of the file (each run gets a fresh
#                                 copy, --prepare, the reference too); a copy
#                                 that is synced (dd conv=fsync) is shown beside
#                                 it, since a save syncs the new file and its folder
# and, on the sample desktop and on desktops of 10 and 100 windows,
#   small   !DUMP+ '*'            against  /bin/true
# Each ratio is of hyperfine's medians; the report ends with the targets and
# whether each is met.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=bench/lib.sh
. "$here/lib.sh"
build=${1:-$root/build}
bin=$(cd "$build" && pwd)/tembrial
[ -x "$bin" ] || { echo "desktop-floor: no program at $bin; build it first" >&2; exit 2; }

bench_install desktop-floor hyperfine:hyperfine python3:python3

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-floor.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-20}
unset PMSIM_JOURNAL
export TEMBRIAL_NO_POPUPS=

python3 "$here/gen-desktop.py" windows 100000 "$work/big.json"
for n in 10 100; do python3 "$here/gen-desktop.py" windows "$n" "$work/w$n.json"; done

hf() { hyperfine -N --style none --warmup 3 --runs "$runs" "$@" >/dev/null; }

echo "desktop-floor: $bin, $runs runs per command, $(stat -c %s "$work/big.json") bytes of 100,000 windows"
PMSIM_DESKTOP=$work/big.json hf --export-json "$work/read.hf.json" \
  -n cat "cat $work/big.json" -n read "$bin '!DUMP+' '*'"
prep="cp $work/big.json $work/run.json"
PMSIM_DESKTOP=$work/run.json hf --export-json "$work/save.hf.json" \
  --prepare "$prep" -n cp "cp $work/big.json $work/copy.json" \
  --prepare "$prep" -n cp-synced "dd if=$work/big.json of=$work/copy.json bs=1M conv=fsync status=none" \
  --prepare "$prep" -n save "$bin MINIMIZE 'Window 7'"
(unset PMSIM_DESKTOP; hf --export-json "$work/sample.hf.json" -n true /bin/true -n small "$bin '!DUMP+' '*'")
for n in 10 100; do
  PMSIM_DESKTOP=$work/w$n.json hf --export-json "$work/w$n.hf.json" -n true /bin/true -n small "$bin '!DUMP+' '*'"
done

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]

def medians(name):
    with open(os.path.join(work, name + ".hf.json"), encoding="utf-8") as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}

rows = []  # (what, command, reference, ratio, target)
read = medians("read")
rows.append(("100,000 windows", "!DUMP+ '*'", "cat", read["read"], read["cat"], 10.0))
save = medians("save")
rows.append(("100,000 windows", "MINIMIZE + save", "cp", save["save"], save["cp"], 3.0))
rows.append(("100,000 windows", "MINIMIZE + save", "cp, synced", save["save"], save["cp-synced"], None))
for name, label in (("sample", "sample desktop"), ("w10", "10 windows"), ("w100", "100 windows")):
    m = medians(name)
    rows.append((label, "!DUMP+ '*'", "/bin/true", m["small"], m["true"], 1.5))

print("%-16s %-16s %-11s %10s %10s %7s %7s  %s" % ("desktop", "run", "against", "run ms", "ref ms", "ratio", "target", "met"))
missed = 0
for what, run, ref, t, r, target in rows:
    ratio = t / r if r > 0 else float("inf")
    met = "-" if target is None else ("yes" if ratio <= target else "NO")
    missed += met == "NO"
    print("%-16s %-16s %-11s %10.2f %10.2f %7.2f %7s  %s" % (what, run, ref, t * 1e3, r * 1e3, ratio,
                                                              "-" if target is None else "%.1f" % target, met))
print("desktop-floor: %s" % ("every target met" if not missed else "%d target(s) missed" % missed))
PY
