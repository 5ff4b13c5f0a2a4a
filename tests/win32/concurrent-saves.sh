#!/bin/sh
# Runs of the Windows program started together against one desktop file take
# turns and none loses the change of another: each of RUNS runs renames its
# own window, and afterwards the file has every new title, and only those.
# They share one journal too, whose lines must each have come whole.
#   concurrent-saves.sh LAUNCHER PROGRAM RUNS
set -u
launcher=$(realpath "$1") || exit 1
program=$(realpath "$2") || exit 1
runs=$3
folder=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-win-saves-XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1

{
  printf '{"windows": ['
  i=1
  while [ "$i" -le "$runs" ]; do
    [ "$i" -gt 1 ] && printf ', '
    printf '{"text": "Old %d"}' "$i"
    i=$((i + 1))
  done
  printf ']}\n'
} >desktop.json

pids=""
i=1
while [ "$i" -le "$runs" ]; do
  PMSIM_DESKTOP=desktop.json PMSIM_JOURNAL=journal "$launcher" "$program" RENAME "Old $i" "New $i" >"run$i.out" 2>"run$i.err" &
  pids="$pids $!"
  i=$((i + 1))
done
failed=0
i=1
for pid in $pids; do
  # A run that did not end well is named with its status: 124 is the
  # launcher's deadline, which kills a run wherever it is, in its save too.
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "run $i ended with status $status$([ "$status" -eq 124 ] && echo ' (killed at the deadline)')"
    failed=1
  fi
  i=$((i + 1))
done
i=1
while [ "$i" -le "$runs" ]; do
  # The program's text stream ends its lines with CR LF.
  if [ "$(tr -d '\r' <"run$i.out")" != "RENAME sent to \"Old $i\"" ] || [ -s "run$i.err" ]; then
    echo "run $i: $(cat "run$i.out" "run$i.err")"
    failed=1
  fi
  i=$((i + 1))
done
# The saved desktop has every new title and no old one; a file cut short
# would lack the titles after the cut.
i=1
while [ "$i" -le "$runs" ]; do
  grep -q "\"New $i\"" desktop.json || { echo "the saved desktop lost the change of run $i"; failed=1; }
  i=$((i + 1))
done
if grep -q '"Old ' desktop.json; then
  echo "the saved desktop still has old titles: $(grep -o '"Old [0-9]*"' desktop.json | head -5 | tr '\n' ' ')"
  failed=1
fi
# Every line a whole call, "Name(...) = result", and one rename from each run.
broken=$(grep -c -v -E '^[A-Za-z]+\(.*\) = [^ ]+$' journal)
renames=$(grep -c '^WinSetWindowText(' journal)
if [ "$broken" -ne 0 ] || [ "$renames" -ne "$runs" ]; then
  echo "the shared journal has $broken lines that are not whole calls and $renames renames of $runs:"
  grep -v -E '^[A-Za-z]+\(.*\) = [^ ]+$' journal | head -5
  failed=1
fi
left=$(ls | grep -c '\.tembrial-new-')
if [ "$left" -ne 0 ]; then
  echo "$left new files were left beside the desktop"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "concurrent-saves: $runs runs together kept every change"
exit "$failed"
