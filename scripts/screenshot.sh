#!/bin/sh
# Pictures taken under a virtual X server.
#   scripts/screenshot.sh [output.png] [build-dir] [extra options, e.g. --dark]
#     one picture of the main window with a small sample workspace;
#   scripts/screenshot.sh --all [build-dir]
#     into docs/screenshots/: the main window light, dark, dark after a switch in Preferences,
#     at twice the scale and 800 pixels wide; the Preferences dialog light and dark.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
# A locale with numeric short dates, as most desktops have.
export LANG=en_GB.UTF-8 LC_ALL=en_GB.UTF-8
export XDG_CONFIG_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
# No desktop portal under Xvfb: the theme comes from the options given.
unset DBUS_SESSION_BUS_ADDRESS GTK_THEME

shoot() { # output, build dir, options...
    o=$1 b=$2
    shift 2
    xvfb-run -a -s "-screen 0 ${screen:-1280x800x24}" "$b/bin/quillgate" --demo "$@"
    echo "saved $o"
}

if [ "$1" = "--all" ]; then
    build=${2:-build}
    dir="$here/docs/screenshots"
    mkdir -p "$dir"
    shoot "$dir/main-light.png" "$build" --screenshot "$dir/main-light.png"
    shoot "$dir/main-dark.png" "$build" --dark --screenshot "$dir/main-dark.png"
    # Started light, then switched to dark in Preferences: must look as the dark start does.
    shoot "$dir/main-dark-switched.png" "$build" --switch-dark --screenshot "$dir/main-dark-switched.png"
    shoot "$dir/main-800.png" "$build" --window-size 800x600 --screenshot "$dir/main-800.png"
    (export QT_SCALE_FACTOR=2 screen=2560x1600x24; shoot "$dir/main-light-2x.png" "$build" --screenshot "$dir/main-light-2x.png")
    shoot "$dir/preferences-light.png" "$build" --screenshot-preferences "$dir/preferences-light.png"
    shoot "$dir/preferences-dark.png" "$build" --dark --screenshot-preferences "$dir/preferences-dark.png"
    exit 0
fi

out=${1:-screenshot.png}
build=${2:-build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
shoot "$out" "$build" --screenshot "$out" "$@"
