#!/usr/bin/env bash
# Benchmark of the simulated PM on the shapes of desktop file that cost it
# the most (not a test: run it by hand).
#
#   bench/desktop-shapes.sh [BUILD_DIR]      (default: build)
#
# Memory: for desktops of the largest size the reader accepts, made of the
# smallest objects the format has (empty windows, empty menu items), the peak
# resident memory of a run that reads the file (DUMP '*') and of one that
# changes and saves it (SETSYSVALUE on the one titled window), against the file's size. The target is
# 10 times the file, for every shape.
# Time: REMOVEMENU on a menu of N items that each have a sub-menu, for N from
# 5,000 to 32,767 (the most a menu may have); the time per item must stay
# flat as N grows.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
bin=$(cd "$build" && pwd)/tembrial
[ -x "$bin" ] || { echo "desktop-shapes: no program at $bin; build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "desktop-shapes: needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-shapes.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset PMSIM_JOURNAL
export TEMBRIAL_NO_POPUPS=
export PMSIM_DESKTOP=$work/run.json

# Peak KiB and seconds of one run on a fresh copy of desktop $1.
measure() {
  local desk=$1
  shift
  cp "$desk" "$work/run.json"
  /usr/bin/time -f '%M %e' -o "$work/time.out" "$bin" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time.out"
}

limit=$((32 * 1024 * 1024))
python3 "$here/gen-desktop.py" empty $(((limit - 64) / 3)) "$work/empty.json"
python3 "$here/gen-desktop.py" items $(((limit - 16384) / 3)) "$work/items.json"

# The other costly shapes (bench/gen-shapes.py): wide and deep trees of
# windows and of sub-menus, and windows with one small field each.
shapes="children chain subitems subchain moved titled process named menus posted"
for shape in $shapes; do python3 "$here/gen-shapes.py" "$shape" "$work/$shape.json"; done

printf '%-12s %10s  %-12s %10s %8s %8s\n' shape "file KiB" run "peak KiB" "x file" seconds
for shape in empty items $shapes; do
  desk=$work/$shape.json
  kib=$(( $(stat -c %s "$desk") / 1024 ))
  for run in read save; do
    if [ "$run" = read ]; then out=$(measure "$desk" DUMP '*'); else out=$(measure "$desk" SETSYSVALUE First 20 800); fi
    read -r peak secs <<<"$out"
    printf '%-12s %10d  %-12s %10d %8.1f %8s\n' "$shape" "$kib" "$run" "$peak" "$(echo "$peak / $kib" | bc -l)" "$secs"
  done
done

echo
printf '%-10s %10s %12s\n' items seconds "us per item"
for n in 5000 10000 20000 32767; do
  python3 "$here/gen-desktop.py" submenus "$n" "$work/sub$n.json"
  read -r _ secs <<<"$(measure "$work/sub$n.json" REMOVEMENU 'Menu Owner')"
  printf '%-10d %10s %12.1f\n' "$n" "$secs" "$(echo "$secs * 1000000 / $n" | bc -l)"
done
