#!/usr/bin/env bash
# Benchmark of what the backends built into the program cost a run that does
# not use them (not a test: run it by hand).
#
#   bench/backends/run-backends-bench.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default: build)
#
# It times side by side in one hyperfine run, with no DISPLAY and no desktop
# file, so that the built-in sample desktop serves:
#   true       /bin/true, a bare process start
#   dump       tembrial '!DUMP+' '*' of BUILD_DIR
#   other      the same of OTHER_BUILD_DIR, when given (a build configured
#              otherwise: with TEMBRIAL_BACKEND_MODULES=OFF, every backend is
#              linked into the program)
# and lists, from the dynamic loader's record, the libraries that each run
# loads. The target: dump within 1.5 times true, with every backend that this
# machine can build built in. Times are hyperfine's medians, which stay
# steady when other work shares the machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
builds=("$(cd "${1:-$root/build}" && pwd)")
[ $# -ge 2 ] && builds+=("$(cd "$2" && pwd)")
for build in "${builds[@]}"; do
  [ -x "$build/tembrial" ] || { echo "run-backends-bench: no $build/tembrial; build it first" >&2; exit 2; }
done
bench_install run-backends-bench hyperfine:hyperfine python3:python3

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-backends-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY PMSIM_DESKTOP PMSIM_JOURNAL TEMBRIAL_BACKEND TEMBRIAL_FAULTS
export TEMBRIAL_NO_POPUPS=

names=(dump other)
commands=(-n true /bin/true)
for i in "${!builds[@]}"; do
  commands+=(-n "${names[i]}" "${builds[i]}/tembrial '!DUMP+' '*'")
done
hyperfine -N --style none --warmup 20 --runs "${BENCH_RUNS:-500}" --export-json "$work/times.json" \
  "${commands[@]}" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }

for i in "${!builds[@]}"; do
  # The loader writes its record to FILE.PID.
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded-${names[i]}" "${builds[i]}/tembrial" '!DUMP+' '*' >/dev/null
  sed -n 's/.*file=\([^ ]*\) .*\[0\];  needed by.*/\1/p; s/.*file=\([^ ]*\) .*\[0\];  dynamically loaded by.*/\1/p' \
    "$work"/loaded-"${names[i]}".* | sort -u | tr '\n' ' ' >"$work/libraries-${names[i]}"
  echo "${builds[i]}" >"$work/build-${names[i]}"
done

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
TARGET = 1.5
results = {r["command"]: r for r in json.load(open(os.path.join(work, "times.json")))["results"]}
true = results["true"]["median"]
print("%-6s %9s %7s  %s" % ("run", "median ms", "x true", "libraries loaded"))
misses = []
for name in ("true", "dump", "other"):
    if name not in results:
        continue
    r = results[name]
    libraries = ""
    if name != "true":
        libraries = open(os.path.join(work, "libraries-" + name)).read().strip()
        print("%s: %s" % (name, open(os.path.join(work, "build-" + name)).read().strip()))
    ratio = r["median"] / true
    print("%-6s %9.3f %7.2f  %s" % (name, r["median"] * 1e3, ratio, libraries))
    if name == "dump" and ratio > TARGET:
        misses.append("dump is %.2f times true (target %.1f)" % (ratio, TARGET))
print()
print("target: the sample's !DUMP+ '*' within %.1fx of /bin/true: %s" % (TARGET, "; ".join(misses) or "met"))
PY
