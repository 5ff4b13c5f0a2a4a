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
# line ended by a line feed.
#
# All commands of the README run in turn in one shell, as a reader typing them
# would (so `export` and `cd` carry over), in a fresh temporary folder that
# holds a copy of pmsim/sample-desktop.json, with BIN_DIR (the folder of the
# built program) first on PATH and every PMSIM_* and TEMBRIAL_* variable
# cleared, and DISPLAY too, so that no command can reach a real desktop. The exit status of a command is not checked: a README command that
# shows it says so itself (e.g. `...; echo "exit $?"`).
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

# Pass 1: gather the commands into one script, each with its output sent to
# out.N, and the README's text for each into exp.N.
script=$work/walkthrough.sh
printf 'cd %q || exit 1\n' "$work/run" >"$script"
n=0
in_block=no
continuing=no
have_cmd=no
lineno=0
while IFS= read -r line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  if [ "$in_block" = no ]; then
    [ "$line" = '```console' ] && in_block=yes
    continue
  fi
  if [ "$continuing" = yes ]; then
    printf '%s\n' "$line" >>"$script"
  elif [ "$line" = '```' ]; then
    # The end of a block ends its last command.
    [ "$have_cmd" = yes ] && printf '} >%q 2>&1 </dev/null\n' "$work/out.$n" >>"$script"
    in_block=no
    have_cmd=no
    continue
  elif [ "${line#\$ }" != "$line" ]; then
    [ "$have_cmd" = yes ] && printf '} >%q 2>&1 </dev/null\n' "$work/out.$n" >>"$script"
    n=$((n + 1))
    have_cmd=yes
    : >"$work/exp.$n"
    printf '%s\n' "${line#\$ }" >"$work/cmd.$n"
    printf '{ %s\n' "${line#\$ }" >>"$script"
  elif [ "$have_cmd" = yes ]; then
    printf '%s\n' "$line" >>"$work/exp.$n"
  else
    echo "check-readme: $readme:$lineno: output line before any command in a console block" >&2
    exit 1
  fi
  # Only a command line, or a line that continues one, can continue onto the next.
  if [ "$continuing" = yes ] || [ "${line#\$ }" != "$line" ]; then
    case $line in *\\) continuing=yes ;; *) continuing=no ;; esac
  fi
done <"$readme"
if [ "$in_block" = yes ]; then
  echo "check-readme: $readme: a console block is not closed" >&2
  exit 1
fi
# A README without console blocks would pass without checking anything.
if [ "$n" -eq 0 ]; then
  echo "check-readme: no \$ commands in \`\`\`console blocks of $readme" >&2
  exit 1
fi

# Run the walk-through.
(
  for v in $(env | sed -n 's/^\(PMSIM_[A-Za-z0-9_]*\|TEMBRIAL_[A-Za-z0-9_]*\)=.*/\1/p'); do
    unset "$v"
  done
  # The walk-through is a tour of the sample desktop: never of a real one.
  unset DISPLAY
  PATH="$bindir:$PATH" LC_ALL=C bash "$script"
)
for i in $(seq 1 "$n"); do
  [ -e "$work/out.$i" ] || : >"$work/out.$i"
done

if [ "$mode" = "--update" ]; then
  # Pass 2: the README again, with each command's output in place of its old text.
  i=0
  in_block=no
  continuing=no
  skipping=no
  while IFS= read -r line || [ -n "$line" ]; do
    if [ "$in_block" = no ]; then
      printf '%s\n' "$line"
      [ "$line" = '```console' ] && in_block=yes
      continue
    fi
    if [ "$continuing" = yes ]; then
      printf '%s\n' "$line"
      case $line in *\\) ;; *) continuing=no; cat "$work/out.$i" ;; esac
      continue
    fi
    if [ "$line" = '```' ]; then
      printf '%s\n' "$line"
      in_block=no
    elif [ "${line#\$ }" != "$line" ]; then
      i=$((i + 1))
      printf '%s\n' "$line"
      case $line in *\\) continuing=yes ;; *) cat "$work/out.$i" ;; esac
    fi
  done <"$readme" >"$work/README.new"
  cp "$work/README.new" "$readme"
  echo "check-readme: rewrote $readme with the output of $n commands"
  exit 0
fi

failures=0
for i in $(seq 1 "$n"); do
  if ! cmp -s "$work/exp.$i" "$work/out.$i"; then
    failures=$((failures + 1))
    echo "check-readme: output differs for: $(head -n 1 "$work/cmd.$i")"
    diff -u --label README "$work/exp.$i" --label actual "$work/out.$i" | cat -A | sed 's/^/    /'
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "check-readme: $failures of $n commands differ from the README"
  exit 1
fi
echo "check-readme: all $n commands print what the README shows"
