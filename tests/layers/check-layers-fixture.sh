#!/usr/bin/env bash
# The layer check on a tree made to break it (fixture/): it must fail and
# name exactly the includes that run up or beside and the folder without a
# layer, and leave alone the includes of a folder's own and lower layers.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output="$(bash "$here/check-layers.sh" "$here/fixture")"
status=$?
if [ "$status" -ne 1 ]; then
  echo "check-layers.sh ended with $status on the fixture, not 1"
  exit 1
fi
diff -u "$here/expected.txt" <(printf '%s\n' "$output")
