#!/usr/bin/env bash
# Which of the project's folders outside src/ may include which. Their
# headers are included by bare name, found through the include folders that
# the build gives each library, so a header is known here by the folder
# that holds it:
#
#   desktopfile   the desktop file: its model, reader, writer, the file on disk
#   capture       tembrial-capture, which writes a desktop file
#   pmsim         the simulated PM, which serves one
#
# The desktop file lies below both of the others, and a capture knows the
# simulation only as a backend, through the PM operations: desktopfile
# includes nothing of capture/ or pmsim/, and capture nothing of pmsim/.
# Lists every include that breaks a rule, by its path ("../pmsim/x.h") or by
# the bare name of a header of a folder that it may not use, and then fails.
#
#   tests/layers/check-folders.sh ROOT
set -euo pipefail
root="${1:?usage: check-folders.sh ROOT}"

declare -A forbidden=([desktopfile]="capture pmsim" [capture]="pmsim")

status=0
for folder in $(printf '%s\n' "${!forbidden[@]}" | LC_ALL=C sort); do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r -d '' file; do
    rel="${file#"$root"/}"
    while IFS= read -r path; do
      target="$path"
      while [[ "$target" == ../* ]]; do target="${target#../}"; done
      for other in ${forbidden[$folder]}; do
        if [[ "$path" == */* ]]; then
          [[ "${target%%/*}" == "$other" ]] || continue
        else
          # A bare name is a header of the file's own folder when that has one.
          [[ -e "$(dirname "$file")/$path" || -e "$root/$folder/$path" ]] && continue
          [[ -e "$root/$other/$path" ]] || continue
        fi
        echo "$rel: includes \"$path\": $folder may not include $other"
        status=1
      done
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/p' "$file")
  done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cc' \) -print0 | LC_ALL=C sort -z)
done
exit "$status"
