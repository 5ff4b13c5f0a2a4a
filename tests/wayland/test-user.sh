#!/bin/sh
# The fixture of the Wayland cases: the system user that runs sway and the
# programs under test (sway refuses root), made once when it is missing.
# It stays afterwards: the next run of the tests uses it again.
#
#   test-user.sh USER
set -eu
user=${1:?usage: test-user.sh USER}
id "$user" >/dev/null 2>&1 && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "test-user.sh: not root; the Wayland cases will be skipped" >&2
  exit 0
fi
useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
