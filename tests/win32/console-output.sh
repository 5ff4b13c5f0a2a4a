#!/bin/sh
# The Windows program on a console (Wine's, on a pseudo-terminal made by
# script(1)) writes the same report as into a file, to its last line, and
# ends: the console path goes through a line writer of its own.
#   console-output.sh LAUNCHER PROGRAM
set -u
launcher=$(realpath "$1") || exit 1
program=$(realpath "$2") || exit 1
command -v script >/dev/null || { echo "console-output: script(1) is not installed"; exit 77; }
folder=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-win-console-XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1

# Many lines, a line longer than the writer's buffer, and the last line without a window after it.
{
  printf '{"windows": [{"text": "'
  i=0
  while [ "$i" -lt 1000 ]; do printf 'Long title '; i=$((i + 1)); done
  printf '"}'
  i=1
  while [ "$i" -le 100 ]; do printf ', {"text": "Window %d"}' "$i"; i=$((i + 1)); done
  printf ']}\n'
} >desktop.json

PMSIM_DESKTOP=desktop.json "$launcher" "$program" DUMP+ '*' >file.out 2>&1
file_rc=$?
PMSIM_DESKTOP=desktop.json timeout 60 script -qec "'$launcher' '$program' DUMP+ '*'" /dev/null >console.out 2>&1
console_rc=$?
# The terminal's own bytes go: escape sequences, carriage returns, the line
# breaks it adds at its width and the spaces that stand for tabs.
strip() { sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' "$1" | tr -d '\r\n\t '; }
if [ "$file_rc" -ne 0 ] || [ "$console_rc" -ne 0 ]; then
  echo "console-output: exit codes $console_rc on the console and $file_rc into a file, 0 expected"
  exit 1
fi
if [ "$(strip console.out)" != "$(strip file.out)" ]; then
  echo "console-output: the console got another report than the file; its last bytes:"
  tail -c 300 console.out | od -c | tail -8
  exit 1
fi
echo "console-output: the console got the whole report, $(wc -l <file.out) lines"
