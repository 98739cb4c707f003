#!/bin/sh
# Starts a program as the user who called sudo, not as root: `sudo make run` must not leave
# root-owned settings in the user's home or run the window with root's rights.
# Usage: start-as-user.sh PROGRAM [ARGS...]
set -e
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    uid=$(id -u "$SUDO_USER")
    # root's own runtime and config folders must not be handed down; the user's are found
    # from their uid and home (runuser sets HOME, USER and LOGNAME).
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
    if [ -d "/run/user/$uid" ]; then
        export XDG_RUNTIME_DIR="/run/user/$uid"
    else
        unset XDG_RUNTIME_DIR
    fi
    exec runuser -u "$SUDO_USER" -- "$@"
fi
exec "$@"
