#!/usr/bin/env bash
# A layer check on a tree made to break it: it must fail and name exactly
# the includes that break its rules (and, for check-layers.sh, the folder
# without a layer), and leave alone the includes that keep them.
#
#   check-layers-fixture.sh [CHECK FIXTURE EXPECTED]
#
# (default: check-layers.sh on fixture/, expected.txt; names relative to this folder)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="${1:-check-layers.sh}"
fixture="${2:-fixture}"
expected="${3:-expected.txt}"
output="$(bash "$here/$check" "$here/$fixture")"
status=$?
if [ "$status" -ne 1 ]; then
  echo "$check ended with $status on $fixture, not 1"
  exit 1
fi
diff -u "$here/$expected" <(printf '%s\n' "$output")
