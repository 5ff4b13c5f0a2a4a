#!/bin/sh
# Formats each manual page given with man's warnings on and fails if any
# warning is printed. Exits 77 (skipped) when man is not installed.
#
#   check-manpages.sh PAGE...
command -v man >/dev/null 2>&1 || { echo "check-manpages: man is not installed; skipped"; exit 77; }
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "check-manpages: $page:"
    printf '%s\n' "$warnings" | sed 's/^/    /'
    status=1
  fi
done
exit $status
