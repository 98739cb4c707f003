#!/bin/sh
# `sudo make run` starts the program as the user who called sudo, without root's runtime
# folder; run without sudo it starts as whoever runs it.
# Usage: check_start_as_user.sh START_AS_USER_SCRIPT
script=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
show='echo "$(id -un) ${XDG_RUNTIME_DIR:-none}"'

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: only the plain start is checked"
else
    got=$(SUDO_USER=nobody XDG_RUNTIME_DIR=/run/user/0 sh "$script" sh -c "$show")
    [ "$got" = "nobody none" ] || fail "under sudo by nobody: '$got'"
    got=$(SUDO_USER=root sh "$script" id -un)
    [ "$got" = root ] || fail "under sudo by root: '$got'"
fi
got=$(env -u SUDO_USER sh "$script" id -un)
[ "$got" = "$(id -un)" ] || fail "without sudo: '$got'"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
