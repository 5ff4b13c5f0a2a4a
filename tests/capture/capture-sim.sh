#!/usr/bin/env bash
# tembrial-capture against the simulated desktop: a captured file must give
# the same dump and the same journal as the desktop it was captured from, and
# a capture that cannot be written must leave nothing half done.
#
#   capture-sim.sh BIN_DIR SOURCE_DIR CASE
#
# CASE is one of: promise, journal, vanishing, same-file, bad-output, usage,
# no-desktop, links, read-only and foreign-links (exit 77 when not run as
# root, which they need to act as another user), stale-new-files, sync-order
# (exit 77 when strace is missing). Every case runs in a fresh folder, with
# DISPLAY and every PMSIM_* and TEMBRIAL_* variable cleared, so that no real
# desktop is reached.
set -u

bin=$1 src=$2 case=$3
desktops=$src/tests/capture/desktops
sample=$src/pmsim/sample-desktop.json
work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-capture.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY
for v in $(env | sed -n 's/^\(PMSIM_[A-Za-z0-9_]*\|TEMBRIAL_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$v"; done
export TEMBRIAL_NO_POPUPS=1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs tembrial-capture with the given environment words and arguments;
# leaves its exit code in $rc, its output in out and err.
capture() {
  env "$@" >out 2>err
  rc=$?
}

# expect_rc WHAT CODE: the last capture ended with CODE.
expect_rc() {
  [ "$rc" -eq "$2" ] || fail "$1: exit $rc, expected $2; stderr: $(cat err)"
}

# expect_err WHAT TEXT: the last capture's stderr holds TEXT.
expect_err() {
  grep -qF -- "$2" err || fail "$1: stderr lacks \"$2\": $(cat err)"
}

# The handles of a desktop file's windows, in document order, on one line.
handles_of() {
  grep -o '"hwnd": *"0x[0-9A-F]*"' "$1" | grep -o '0x[0-9A-F]*' | tr '\n' ' '
}

# The sources to capture from: the sample desktop (the built-in one, and so
# through TEMBRIAL_BACKEND=sim) and the file of edge cases. Each is given as
# the environment word that selects it.
sources() {
  echo "TEMBRIAL_BACKEND=sim"
  echo "PMSIM_DESKTOP=$work/edges.json"
}
cp "$desktops/edges.json" "$desktops/vanishing.json" .

case $case in
promise)
  # The dump of every window, owned or not, is the same bytes on the source
  # and on its capture; the capture of a capture is the capture itself.
  while read -r source; do
    capture "$source" "$bin/tembrial-capture" captured.json
    expect_rc "capture of $source" 0
    [ -s err ] && fail "capture of $source: stderr: $(cat err)"
    env "$source" "$bin/tembrial" '!DUMP+' '*' >real.txt
    rc=$?
    [ "$rc" -eq 0 ] && [ -s real.txt ] || fail "$source: the dump of the source: exit $rc, $(wc -c <real.txt) bytes"
    PMSIM_DESKTOP=$work/captured.json "$bin/tembrial" '!DUMP+' '*' >rehearsed.txt
    rc=$?
    [ "$rc" -eq 0 ] && [ -s rehearsed.txt ] || fail "$source: the dump of the capture: exit $rc, $(wc -c <rehearsed.txt) bytes"
    cmp -s real.txt rehearsed.txt || fail "$source: the dumps differ: $(diff real.txt rehearsed.txt | head -20)"
    cp captured.json again.json
    capture PMSIM_DESKTOP="$work/again.json" "$bin/tembrial-capture" -
    expect_rc "capture of the capture of $source" 0
    cmp -s out captured.json || fail "$source: the capture of the capture differs: $(diff captured.json out | head -20)"
  done < <(sources)
  # What the dump does not show is kept as well: capturing the capture asks
  # the same questions and gets the same answers (processes, threads, whole
  # texts, one of 5,000 bytes, owners, the desktop's size, the order of the
  # windows) as capturing the source did.
  capture PMSIM_DESKTOP="$work/edges.json" PMSIM_JOURNAL="$work/source.journal" "$bin/tembrial-capture" captured.json
  cp captured.json again.json
  capture PMSIM_DESKTOP="$work/again.json" PMSIM_JOURNAL="$work/again.journal" "$bin/tembrial-capture" -
  cmp -s source.journal again.journal || fail "edges: the capture answers otherwise: $(diff source.journal again.journal | cut -c1-120 | head -20)"
  grep -q 'WinQueryWindowProcess(0x00400003, 9, 3) = 1' source.journal || fail "edges: the journal lacks the process of 0x00400003"
  grep -q '"active": *"0x00400010"' captured.json || fail "edges: the active window is not 0x00400010"
  ;;

journal)
  # A command run on the capture makes the same calls, with the same
  # arguments and results, as on the desktop it was captured from.
  while read -r source; do
    for command in "!MINIMIZE *" "!MOVE * -7 12" "!RENAME * Renamed" "!CLOSE *"; do
      read -r -a words <<<"$command"
      cp "$desktops/edges.json" edges.json  # the run before saved its changes
      capture "$source" "$bin/tembrial-capture" captured.json
      rm -f real.journal rehearsed.journal
      env "$source" PMSIM_JOURNAL="$work/real.journal" "$bin/tembrial" "${words[@]}" >real.txt
      real_rc=$?
      PMSIM_DESKTOP=$work/captured.json PMSIM_JOURNAL=$work/rehearsed.journal "$bin/tembrial" "${words[@]}" >rehearsed.txt
      rehearsed_rc=$?
      [ "$real_rc" -eq "$rehearsed_rc" ] || fail "$source $command: exit $real_rc, rehearsed $rehearsed_rc"
      cmp -s real.txt rehearsed.txt || fail "$source $command: the output differs: $(diff real.txt rehearsed.txt | head)"
      cmp -s real.journal rehearsed.journal ||
        fail "$source $command: the journals differ: $(diff real.journal rehearsed.journal | head -20)"
      [ -s real.journal ] || fail "$source $command: no journal written"
    done
  done < <(sources)
  ;;

vanishing)
  # A window gone by the time it is examined is left out, with its children,
  # and is no error.
  capture PMSIM_DESKTOP="$work/vanishing.json" "$bin/tembrial-capture" captured.json
  expect_rc vanishing 0
  [ -s err ] && fail "vanishing: stderr: $(cat err)"
  [ "$(handles_of captured.json)" = "0x00500001 0x00500004 " ] || fail "vanishing: captured $(handles_of captured.json)"
  ;;

same-file)
  # A simulated desktop captured over its own file (which the simulation
  # holds until PM ends): the file is replaced, keeps its mode, and a link to
  # it stays a link.
  cp "$sample" own.json
  chmod 640 own.json
  ln -s own.json link.json
  capture PMSIM_DESKTOP="$work/own.json" timeout 60 "$bin/tembrial-capture" link.json
  expect_rc same-file 0
  grep -q '"comment": "Captured by tembrial-capture."' own.json || fail "same-file: own.json was not replaced"
  [ -L link.json ] || fail "same-file: link.json is no longer a link"
  [ "$(stat -c %a own.json)" = 640 ] || fail "same-file: mode $(stat -c %a own.json), expected 640"
  # A new file gets the mode that the umask leaves.
  (umask 027 && capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" new.json)
  [ "$(stat -c %a new.json)" = 640 ] || fail "same-file: a new file has mode $(stat -c %a new.json), expected 640"
  ;;

bad-output)
  # Each cannot be written: exit 1, a message that names the fault, and no
  # file made or changed.
  mkdir folder
  while IFS='|' read -r target message; do
    capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" "$target"
    expect_rc "$target" 1
    expect_err "$target" "$message"
  done <<'EOF'
folder|Desktop file "folder": not a regular file
missing/captured.json|Desktop file "missing/captured.json": cannot create a new file next to it (No such file or directory)
/dev/null|Desktop file "/dev/null": not a regular file
EOF
  [ -d folder ] && [ -z "$(ls -A folder)" ] || fail "bad-output: folder changed"
  # A write that fails half-way (the file size limit) leaves the old file
  # whole and no new file beside it.
  echo old >old.json
  (trap '' XFSZ && ulimit -f 1 && capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" old.json && echo "$rc" >rc.txt)
  rc=$(cat rc.txt)
  expect_rc "a write past the size limit" 1
  expect_err "a write past the size limit" 'Desktop file "old.json": cannot write the new file'
  [ "$(cat old.json)" = old ] || fail "bad-output: old.json changed"
  [ "$(ls)" = "$(printf 'edges.json\nerr\nfolder\nold.json\nout\nrc.txt\nvanishing.json')" ] || fail "bad-output: left behind: $(ls)"
  # Standard output that cannot take the desktop.
  TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" >/dev/full 2>err
  rc=$?
  expect_rc "standard output full" 1
  expect_err "standard output full" "standard output: cannot write (No space left on device)"
  ;;

usage)
  while IFS='|' read -r code message args; do
    read -r -a words <<<"$args"
    capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" "${words[@]}"
    expect_rc "arguments '$args'" "$code"
    [ -n "$message" ] && expect_err "arguments '$args'" "$message"
  done <<'EOF'
2|tembrial-capture: more than one FILE: b|a b
2|tembrial-capture: unknown option: -x|-x
2|tembrial-capture: more than one FILE: c|-- a c
EOF
  [ ! -e a ] || fail "usage: a command-line fault wrote a file"
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" --help
  expect_rc --help 0
  grep -q '^usage: tembrial-capture \[FILE\]$' out || fail "--help: no usage line on stdout"
  # "-" and no FILE both mean standard output; after "--" a FILE may begin with "-".
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" -
  expect_rc "-" 0
  cp out dash.json
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture"
  cmp -s out dash.json || fail "usage: '-' and no FILE differ"
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" -- -x
  cmp -s ./-x dash.json || fail "usage: '-- -x' did not write the file -x"
  ;;

no-desktop)
  # PM cannot start: exit 200, the reason on stderr, nothing written.
  while IFS='|' read -r setting message; do
    capture "$setting" "$bin/tembrial-capture" captured.json
    expect_rc "$setting" 200
    expect_err "$setting" "tembrial-capture: PM cannot start: $message"
    [ ! -e captured.json ] || fail "$setting: a file was written"
  done <<EOF
TEMBRIAL_BACKEND=nonesuch|TEMBRIAL_BACKEND="nonesuch"
PMSIM_DESKTOP=$work/missing.json|Desktop file "$work/missing.json": cannot open
EOF
  # The desktop cannot be listed, or a window cannot be read for another
  # reason than having gone: exit 200 and nothing written, for a capture that
  # lacked windows would make a rehearsal lie.
  while IFS='|' read -r fault message; do
    printf '{ "windows": [ { "hwnd": "0x00500001", "text": "A" }, { "hwnd": "0x00500002", "text": "B" } ],\n  "faults": [ %s ] }\n' \
      "$fault" >faulty.json
    capture PMSIM_DESKTOP="$work/faulty.json" "$bin/tembrial-capture" captured.json
    expect_rc "$fault" 200
    expect_err "$fault" "tembrial-capture: cannot capture the desktop: $message"
    [ ! -e captured.json ] || fail "$fault: a file was written"
  done <<'EOF'
{ "call": "WinBeginEnumWindows", "error": "0x1234", "message": "No list" }|No list (error 0x00001234)
{ "call": "WinQueryWindowPos", "hwnd": "0x00500002", "error": "0x1235", "message": "Refused" }|window 0x00500002: Refused (error 0x00001235)
{ "call": "WinQueryWindowProcess", "hwnd": "0x00500001", "error": "0x1236", "message": "No process" }|window 0x00500001: No process (error 0x00001236)
EOF
  ;;

links)
  # A link that names a file not made yet, directly, through another link or
  # from another folder: the file it names is made and the link stays a link.
  mkdir sub
  ln -s made.json dangling.json
  ln -s dangling.json chain.json
  ln -s ../up.json sub/up-link.json
  while IFS='|' read -r link made; do
    rm -f made.json up.json
    capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" "$link"
    expect_rc "$link" 0
    [ -L "$link" ] || fail "$link: no longer a link"
    grep -q '"comment": "Captured by tembrial-capture."' "$made" 2>/dev/null || fail "$link: $made was not written"
  done <<'EOF'
dangling.json|made.json
chain.json|made.json
sub/up-link.json|up.json
EOF
  [ "$(ls sub)" = up-link.json ] || fail "links: left in sub: $(ls sub)"
  ln -s loop.json loop.json
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" loop.json
  expect_rc "a loop of links" 1
  expect_err "a loop of links" 'Desktop file "loop.json": cannot examine (Too many levels of symbolic links)'
  # A file with two hard links is not split: exit 1, both names keep the old file.
  echo old >one.json
  ln one.json two.json
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" two.json
  expect_rc "hard link" 1
  expect_err "hard link" 'Desktop file "two.json": has 2 hard links, and a new file would split them: not saved'
  [ "$(cat one.json two.json)" = "$(printf 'old\nold')" ] || fail "hard link: the file changed"
  [ "$(stat -c %h two.json)" = 2 ] || fail "hard link: the names were split"
  ;;

read-only)
  # A file that its user could not write in place is refused as the
  # simulation's save refuses it: exit 1, the old file whole, nothing left
  # beside it. For root a file without a write bit; for another user (nobody,
  # through setpriv) a file without its write bit in a folder it may write.
  [ "$(id -u)" -eq 0 ] || { echo "needs root to act as another user: skipped"; exit 77; }
  chmod 755 "$work"
  mkdir shared
  chmod 777 shared
  while IFS='|' read -r who mode; do
    echo old >shared/ro.json
    chmod "$mode" shared/ro.json
    as=()
    if [ "$who" != root ]; then
      chown "$who" shared/ro.json
      as=(setpriv --reuid="$who" --regid="$(id -g "$who")" --clear-groups)
    fi
    capture TEMBRIAL_BACKEND=sim "${as[@]}" "$bin/tembrial-capture" shared/ro.json
    expect_rc "$who, mode $mode" 1
    expect_err "$who, mode $mode" "Desktop file \"shared/ro.json\": is not writable (mode 0$mode): not saved"
    [ "$(cat shared/ro.json)" = old ] || fail "$who, mode $mode: the file changed"
    [ "$(ls shared)" = ro.json ] || fail "$who, mode $mode: left beside it: $(ls shared)"
  done <<'EOF'
root|444
root|400
nobody|444
nobody|555
EOF
  # The simulation's save refuses the same file with the same reason.
  echo '{"windows": [{"text": "A"}]}' >shared/ro.json
  chmod 444 shared/ro.json
  PMSIM_DESKTOP=$work/shared/ro.json "$bin/tembrial" MINIMIZE A >out 2>err
  grep -qF "is not writable (mode 0444): not saved" out || fail "the simulation's save: $(cat out)"
  ;;

foreign-links)
  # In a sticky folder that anyone may write (as /tmp), a link is followed
  # only by its owner, or when the folder's owner made it, as the kernel's
  # fs.protected_symlinks does (whether or not that is on); otherwise the
  # capture ends with exit 1 and makes or changes no file where the link
  # leads. Each row: who captures, who owns the link, the file it leads to,
  # whether it is followed.
  [ "$(id -u)" -eq 0 ] || { echo "needs root to act as another user: skipped"; exit 77; }
  chmod 755 "$work"
  mkdir sticky home
  chmod 1777 sticky
  chmod 777 home
  while IFS='|' read -r who owner target followed; do
    rm -f sticky/desk.json home/*
    echo old >home/old.json
    chown "$who:$(id -g "$who")" home/old.json  # which the capturing user may replace
    ln -s "../home/$target" sticky/desk.json
    chown -h "$owner" sticky/desk.json
    as=()
    [ "$who" = root ] || as=(setpriv --reuid="$who" --regid="$(id -g "$who")" --clear-groups)
    capture TEMBRIAL_BACKEND=sim "${as[@]}" "$bin/tembrial-capture" sticky/desk.json
    what="$who through the link of $owner to $target"
    [ -L sticky/desk.json ] || fail "$what: the link is gone"
    if [ "$followed" = yes ]; then
      expect_rc "$what" 0
      grep -q '"comment": "Captured by tembrial-capture."' "home/$target" || fail "$what: home/$target was not written"
    else
      expect_rc "$what" 1
      expect_err "$what" "Desktop file \"sticky/desk.json\": leads through \"$work/sticky/desk.json\", another user's symbolic link in a sticky folder that anyone may write, which is not followed"
      [ "$(ls home)" = old.json ] || fail "$what: made in home: $(ls home)"
      [ "$(cat home/old.json)" = old ] || fail "$what: home/old.json changed"
    fi
  done <<'EOF'
root|nobody|made.json|no
root|nobody|old.json|no
root|root|made.json|yes
nobody|nobody|made.json|yes
nobody|1234|made.json|no
nobody|root|old.json|yes
EOF
  # Nor does a simulated run read (and so save) a desktop through such a link.
  cp "$sample" home/desk.json
  ln -sf ../home/desk.json sticky/desk.json
  chown -h nobody sticky/desk.json
  PMSIM_DESKTOP=$work/sticky/desk.json "$bin/tembrial" MINIMIZE '*' >out 2>err
  rc=$?
  expect_rc "a simulated run through the link of nobody" 200
  grep -qF "another user's symbolic link in a sticky folder" out || fail "a simulated run through the link of nobody: $(cat out)"
  cmp -s "$sample" home/desk.json || fail "a simulated run through the link of nobody changed the desktop"
  ;;

stale-new-files)
  # New files that killed captures left beside the file are removed by the
  # next capture over it, which holds the file's lock, as the simulation's
  # save removes them; only names of that form go.
  echo old >desk.json
  for name in desk.json.tembrial-new-Ab3xZ9 desk.json.tembrial-new-000000; do echo half >"$name"; done
  for name in desk.json.tembrial-new-mine desk.json.new-Ab3xZ9 other.json.tembrial-new-Ab3xZ9; do echo mine >"$name"; done
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" desk.json
  expect_rc "stale new files" 0
  [ "$(ls desk.json* other.json*)" = "$(printf 'desk.json\ndesk.json.new-Ab3xZ9\ndesk.json.tembrial-new-mine\nother.json.tembrial-new-Ab3xZ9')" ] ||
    fail "stale new files: left: $(ls desk.json* other.json*)"
  # A capture that makes the file anew has no lock on it, and removes only
  # the new files that nobody has locked: that of a save or capture still at
  # work (held here by flock) stays.
  echo half >new.json.tembrial-new-Dead01
  echo live >new.json.tembrial-new-Live01
  exec 9<new.json.tembrial-new-Live01
  flock -x 9
  capture TEMBRIAL_BACKEND=sim "$bin/tembrial-capture" new.json
  exec 9<&-
  expect_rc "stale new files beside a new file" 0
  [ "$(ls new.json*)" = "$(printf 'new.json\nnew.json.tembrial-new-Live01')" ] ||
    fail "stale new files beside a new file: left: $(ls new.json*)"
  ;;

sync-order)
  # The new file is synced only once it has its owner, group and mode, so
  # that after a crash the renamed file never has the new file's 0600.
  command -v strace >/dev/null || { echo "strace is missing: skipped"; exit 77; }
  echo old >old.json
  chmod 644 old.json
  # A sanitized build's leak check cannot run under strace: it is left out of this one run.
  capture TEMBRIAL_BACKEND=sim ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -o calls.txt -e trace=fchown,fchmod,fsync,rename "$bin/tembrial-capture" old.json
  expect_rc sync-order 0
  order=$(grep -oE '^(fchown|fchmod|fsync|rename)' calls.txt | tr '\n' ' ')
  [ "$order" = "fchmod fsync rename fsync " ] || fail "sync-order: the calls came as: $order"
  ;;

*)
  echo "capture-sim.sh: unknown case $case" >&2
  exit 2
  ;;
esac
exit $((failures != 0))
