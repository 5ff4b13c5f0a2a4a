#!/usr/bin/env bash
# The layers of the program's own folders, from the top down:
#
#   cli                        the command front end and the run driver
#   windows, actions, menus    the subsystems that the run driver calls
#   arguments                  command-line words and numeric arguments
#   diag                       PM error text, syntax errors, termination
#   common                     what every subsystem shares: process-wide state,
#                              buffer sizes, action ids and settings
#   pm                         the PM declarations
#
# A file may include headers of its own folder and of the folders below its
# own, never of a folder above it or beside it: so no subsystem reaches up to
# the front end, and a change to one subsystem recompiles only those above it.
# Lists every include that breaks the rule, and every folder that has no
# place in the layers yet, and then fails.
#
#   tests/layers/check-layers.sh SRC_DIR
set -euo pipefail
src="${1:?usage: check-layers.sh SRC_DIR}"

declare -A layer=([pm]=0 [common]=1 [diag]=2 [arguments]=3 [windows]=4 [actions]=4 [menus]=4 [cli]=5)

status=0
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  folder="${rel%%/*}"
  if [[ ! -v "layer[$folder]" ]]; then
    echo "$rel: folder $folder has no place in the layers of check-layers.sh"
    status=1
    continue
  fi
  while IFS= read -r path; do
    # A path without a folder is a system header or one beside the file.
    [[ "$path" == */* ]] || continue
    # "../menus/x.h" from a folder of src names the folder menus too.
    target="${path#../}"
    target="${target%%/*}"
    [[ -v "layer[$target]" ]] || continue
    if [[ "$target" != "$folder" ]] && ((layer[$target] >= layer[$folder])); then
      echo "$rel: includes \"$path\": $folder may not include $target"
      status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/p' "$file")
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cc' \) -print0 | LC_ALL=C sort -z)
exit "$status"
