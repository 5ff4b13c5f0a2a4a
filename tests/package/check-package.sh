#!/usr/bin/env bash
# The checks of the packages, one part per call:
#
#   check-package.sh PART BUILD_DIR WORK_DIR SOURCE_DIR VERSION
#
#   build            makes the Debian package of BUILD_DIR with cpack in
#                    WORK_DIR/out and unpacks it into WORK_DIR/root (dpkg -x)
#   files            its name, that dpkg-shlibdeps gave it dependencies, its
#                    list of entries, exactly as files.txt has it (for the
#                    architecture's library folder MULTIARCH, from the test's
#                    environment), and that cmake --install puts the same
#                    entries under its prefix
#   programs         the installed tembrial lists the sample desktop as the
#                    README shows it, and so does it on the installed
#                    tembrial-capture's copy of that desktop, and it loads the
#                    installed X11 module (files checks the same of the
#                    program that cmake --install puts under its prefix)
#   bash-completion  the installed bash completion's answers (the cases below)
#   zsh-completion   the installed zsh completion's answers, in an interactive
#                    zsh (zsh-complete.zsh; skipped without zsh)
#   lintian          lintian finds no error in the package
#   zip              the zip of the Windows build BUILD_DIR (made in WORK_DIR):
#                    its entries, and the README as CR LF text
#
# The programs run with a clean environment, without DISPLAY, so that they
# act on the built-in sample desktop and never on a real one.
set -u
part=$1 build=$2 work=$3 source=$4 version=$5
status=0
fail() { echo "FAIL: $*"; status=1; }

# The one file of the pattern $1 in WORK_DIR/out.
package_file() {
  local found=("$work"/out/$1)
  [ "${#found[@]}" -eq 1 ] && [ -f "${found[0]}" ] || { echo "no single $1 in $work/out" >&2; return 1; }
  printf '%s\n' "${found[0]}"
}

# The README's listing of the sample desktop: the output lines under its
# "$ tembrial '!DUMP+' '*' | cat -v" up to the end of that block.
readme_listing() {
  awk -v cmd="\$ tembrial '!DUMP+' '*' | cat -v" '
    $0 == cmd { on = 1; next }
    on && /^```/ { exit }
    on { print }' "$source/README.md"
}

# The installed tembrial under $1 (a prefix) finds its X11 module, where the
# build has one: asked for X11 without a display, the backend itself answers.
loads_x11_module() {
  local modules=("$1"/lib/*/tembrial/tembrial-x11.so "$1"/lib/tembrial/tembrial-x11.so) said code
  [ -e "${modules[0]}" ] || [ -e "${modules[1]}" ] || return 0
  local expected="WinCreateMsgQueue() returned (0x2001)Cannot connect to the X display: DISPLAY is not set"
  said=$(env -i PATH=/usr/bin:/bin HOME="$work" TEMBRIAL_BACKEND=x11 "$1/bin/tembrial" DUMP '*' 2>&1)
  code=$?
  [ "$code" -eq 200 ] && [ "$said" = "$expected" ] ||
    fail "$1/bin/tembrial with TEMBRIAL_BACKEND=x11 ended with $code, saying \"$said\", not \"$expected\""
}

case $part in
build)
  rm -rf "$work" && mkdir -p "$work/out" || exit 1
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
  deb=$(package_file "*.deb") || exit 1
  dpkg -x "$deb" "$work/root" || exit 1
  ;;

files)
  deb=$(package_file "*.deb") || exit 1
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "tembrial_${version}_${arch}.deb" ] ||
    fail "package named $(basename "$deb"), not tembrial_${version}_${arch}.deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *"libc6 (>= "* ]] || fail "Depends does not come from the linked libraries: \"$depends\""
  # Type and permissions, path, and a link's target.
  dpkg-deb -c "$deb" | awk '{ $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' >"$work/files.now"
  sed "s|/x86_64-linux-gnu/|/${MULTIARCH:?}/|" "$source/tests/package/files.txt" >"$work/files.expected"
  diff -u "$work/files.expected" "$work/files.now" || fail "the package's entries differ from files.txt"
  # cmake --install puts the same files in the same places under its prefix.
  rm -rf "$work/prefix"
  cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
  (cd "$work/prefix" && find . -mindepth 1 \( -type d -printf '%p/\n' -o -print \) | sort) >"$work/installed.now"
  sed -n 's|^[^ ]* \./usr/\([^ ][^ ]*\).*|./\1|p' "$work/files.now" | sort >"$work/installed.expected"
  diff -u "$work/installed.expected" "$work/installed.now" || fail "cmake --install puts other files than the package holds"
  loads_x11_module "$work/prefix"
  ;;

programs)
  bin=$work/root/usr/bin
  run() { env -i PATH="$bin:/usr/bin:/bin" HOME="$work" "$@"; }
  readme_listing >"$work/listing.readme"
  [ -s "$work/listing.readme" ] || fail "no sample listing found in README.md"
  run tembrial '!DUMP+' '*' | cat -v >"$work/listing.now"
  diff -u "$work/listing.readme" "$work/listing.now" || fail "the installed tembrial's listing differs from the README's"
  rm -f "$work/desk.json"
  run tembrial-capture "$work/desk.json" || fail "the installed tembrial-capture ended with $?"
  run PMSIM_DESKTOP="$work/desk.json" tembrial '!DUMP+' '*' | cat -v >"$work/listing.captured"
  diff -u "$work/listing.readme" "$work/listing.captured" || fail "the listing of the captured desktop differs from the README's"
  loads_x11_module "$work/root/usr"
  ;;

bash-completion)
  completions=$work/root/usr/share/bash-completion/completions
  # Each case: the command line's words up to the cursor, the last one being
  # completed (in single quotes when it is empty), then "=>" and the answers.
  # A line's words are split by the shell, so \! stands for the typed '\!'.
  cases=(
    "tembrial MIN                  => MINIMISE MINIMIZE"
    "tembrial min                  => minimise minimize"
    "tembrial DUMP                 => DUMP DUMP+ DUMPMENU DUMPSYSMENU"
    "tembrial DumpS                => DumpSYSMENU"
    "tembrial !REMOVEM             => !REMOVEMENU !REMOVEMENU1"
    "tembrial \\\\!SetF            => \\!SetFOCUS"
    "tembrial FROB                 =>"
    "tembrial HIDE win             => window-list"
    "tembrial HIDE ''              => DESK-TOP WINDOW-LIST"
    "tembrial flash Notes ''       => ON OFF"
    "tembrial !SYSMODAL Notes of   => off"
    "tembrial SpecifiedId Notes '' => NOFID"
    "tembrial MOVE Notes ''        =>"
    "tembrial-capture desk         => desks desk.json"
  )
  mkdir -p "$work/cwd/desks" && : >"$work/cwd/desk.json" && : >"$work/cwd/desk.txt" || exit 1
  cd "$work/cwd" || exit 1
  # bash finds a command's completion by the command's name: load each from its own file.
  # shellcheck disable=SC1090,SC1091
  source "$completions/tembrial" && source "$completions/tembrial-capture" || exit 1
  for c in "${cases[@]}"; do
    eval "words=(${c%%=>*})"
    expected=$(echo ${c#*=>})
    # The function that bash would call, as the script registered it.
    registration=$(complete -p "${words[0]}") || { fail "no completion for ${words[0]}"; continue; }
    func=${registration#*-F }
    func=${func%% *}
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="${words[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$func" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
    [ "${COMPREPLY[*]}" = "$expected" ] || fail "${words[*]}: answers \"${COMPREPLY[*]}\", expected \"$expected\""
  done
  # Every action word offered is one the installed program takes: a wrong
  # action word ends with 249, a wrong count of arguments with another code.
  COMP_WORDS=(tembrial '') COMP_CWORD=1 COMPREPLY=()
  _tembrial tembrial '' tembrial
  [ "${#COMPREPLY[@]}" -gt 0 ] || fail "no action word offered"
  for word in "${COMPREPLY[@]}"; do
    env -i PATH="$work/root/usr/bin:/usr/bin:/bin" TEMBRIAL_NO_POPUPS= tembrial "$word" 'Nothing*' >/dev/null 2>&1
    [ $? -ne 249 ] || fail "the offered action word \"$word\" is not taken by tembrial"
  done
  ;;

zsh-completion)
  command -v zsh >/dev/null || { echo "zsh not installed: skipped"; exit 77; }
  # Each case: the line exactly as typed before the Tab, "|", the matches in
  # sorted order. BACKENDS (from the test's environment) are the backends built in.
  cases=(
    "tembrial MINI|MINIMISE MINIMIZE"
    "tembrial !dumpm|DUMPMENU"
    "tembrial \\!Set|SETFOCUS SETSYSVALUE"
    "tembrial HIDE win|WINDOW-LIST"
    "tembrial flash x |OFF ON"
    "tembrial MOVE x |"
    "TEMBRIAL_BACKEND=|${BACKENDS:?}"
    "PMSIM_DESKTOP=de|desk.json desks"
    "tembrial-capture de|desk.json desks"
  )
  mkdir -p "$work/zsh/desks" && : >"$work/zsh/desk.json" && : >"$work/zsh/desk.txt" || exit 1
  mapfile -t answers < <(zsh -f "$source/tests/package/zsh-complete.zsh" \
    "$work/root/usr/share/zsh/vendor-completions" "$work/zsh" "${cases[@]%%|*}")
  for i in "${!cases[@]}"; do
    line=${cases[i]%%|*} expected=${cases[i]#*|}
    [ "${answers[i]-(none)}" = "$expected" ] ||
      fail "zsh, \"$line\": answers \"${answers[i]-(none)}\", expected \"$expected\""
  done
  ;;

lintian)
  command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (tools/install-deps installs it)"; exit 1; }
  deb=$(package_file "*.deb") || exit 1
  # Warnings and notes are listed; an error fails.
  lintian --no-cfg --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges'
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"
  ;;

zip)
  rm -rf "$work" && mkdir -p "$work/out" "$work/root" || exit 1
  cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
  zip=$(package_file "tembrial-$version-win64.zip") || exit 1
  (cd "$work/root" && cmake -E tar xf "$zip") || exit 1
  top=tembrial-$version-win64
  {
    echo "$top/README.txt"
    echo "$top/bin/tembrial-hook.dll"
    echo "$top/bin/tembrial.exe"
    # tembrial-capture.exe is in the zip once the Windows build makes it.
    [ -f "$build/tembrial-capture.exe" ] && echo "$top/bin/tembrial-capture.exe"
  } | sort >"$work/files.expected"
  (cd "$work/root" && find . -type f | sed 's|^\./||' | sort) >"$work/files.now"
  diff -u "$work/files.expected" "$work/files.now" || fail "the zip's files differ"
  sed 's/$/\r/' "$source/README.md" | cmp - "$work/root/$top/README.txt" ||
    fail "README.txt is not README.md with CR LF line ends"
  ;;

*)
  echo "check-package: unknown part \"$part\"" >&2
  exit 2
  ;;
esac
exit $status
