#!/usr/bin/env bash
# Runs the README's walk-through and compares what each command prints with
# the README text, so that the examples cannot go stale.
#
#   check-readme.sh README BIN_DIR SOURCE_DIR [--update]
#
# Checked are the fenced blocks that open with ```console. In them a line that
# begins with "$ " is a command (a command line ending in a backslash goes on
# on the next line); the lines up to the next command or the end of the block
# are its expected output, standard output and standard error together, each
# line ended by a line feed. All commands of the README run in turn, in one
# fresh temporary folder that holds a copy of pmsim/sample-desktop.json, with
# BIN_DIR (the folder of the built program) first on PATH and every PMSIM_* and
# TEMBRIAL_* variable cleared. The exit status of a command is not checked: a
# README command that shows it says so itself (e.g. `...; echo "exit $?"`).
#
# With --update the README is rewritten with the outputs the commands print
# now, for a change of output that is meant; review the diff before committing.
set -u

readme=$1 bindir=$2 srcdir=$3 mode=${4:-check}
if [ ! -r "$readme" ] || [ ! -x "$bindir/tembrial" ] || [ ! -r "$srcdir/pmsim/sample-desktop.json" ]; then
  echo "check-readme: usage: check-readme.sh README BIN_DIR SOURCE_DIR [--update]" >&2
  exit 2
fi
bindir=$(cd "$bindir" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/pmsim"
cp "$srcdir/pmsim/sample-desktop.json" "$work/run/pmsim/"

# Runs one command in the walk-through folder; its output goes to file $2.
run_command() {
  (
    cd "$work/run" || exit 1
    for v in $(env | sed -n 's/^\(PMSIM_[A-Za-z0-9_]*\|TEMBRIAL_[A-Za-z0-9_]*\)=.*/\1/p'); do
      unset "$v"
    done
    PATH="$bindir:$PATH" LC_ALL=C bash -c "$1" </dev/null >"$2" 2>&1
  )
}

failures=0
commands=0
expected=$work/expected
actual=$work/actual
updated=$work/README.new
: >"$updated"
in_block=no
cmd=""
continuing=no

# Runs the command gathered so far and compares (or, with --update, records) its output.
finish_command() {
  [ -n "$cmd" ] || return 0
  commands=$((commands + 1))
  run_command "$cmd" "$actual"
  if [ "$mode" = "--update" ]; then
    cat "$actual" >>"$updated"
  elif ! cmp -s "$expected" "$actual"; then
    failures=$((failures + 1))
    echo "check-readme: output differs for: $cmd"
    diff -u --label README "$expected" --label actual "$actual" | cat -A | sed 's/^/    /'
  fi
  cmd=""
}

while IFS= read -r line || [ -n "$line" ]; do
  if [ "$in_block" = no ]; then
    printf '%s\n' "$line" >>"$updated"
    [ "$line" = '```console' ] && in_block=yes
    continue
  fi
  if [ "$line" = '```' ]; then
    finish_command
    printf '%s\n' "$line" >>"$updated"
    in_block=no
    continue
  fi
  if [ "$continuing" = yes ]; then
    cmd="$cmd"$'\n'"$line"
    printf '%s\n' "$line" >>"$updated"
  elif [ "${line#\$ }" != "$line" ]; then
    finish_command
    cmd=${line#\$ }
    : >"$expected"
    printf '%s\n' "$line" >>"$updated"
  elif [ -n "$cmd" ]; then
    printf '%s\n' "$line" >>"$expected"
  else
    echo "check-readme: output line before any command in a console block: $line" >&2
    failures=$((failures + 1))
  fi
  case $line in *\\) continuing=yes ;; *) continuing=no ;; esac
done <"$readme"

if [ "$in_block" = yes ]; then
  echo "check-readme: a console block is not closed" >&2
  exit 1
fi
# A README without console blocks would pass without checking anything.
if [ "$commands" -eq 0 ]; then
  echo "check-readme: no \$ commands found in \`\`\`console blocks of $readme" >&2
  exit 1
fi
if [ "$mode" = "--update" ]; then
  cp "$updated" "$readme"
  echo "check-readme: rewrote $readme with the output of $commands commands"
  exit 0
fi
if [ "$failures" -ne 0 ]; then
  echo "check-readme: $failures of $commands commands differ from the README"
  exit 1
fi
echo "check-readme: all $commands commands print what the README shows"
