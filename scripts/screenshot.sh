#!/bin/sh
# Pictures of the main window with a small sample workspace, taken under a virtual X server.
# Usage: scripts/screenshot.sh [output.png] [build-dir] [extra options, e.g. --dark]
set -e
out=${1:-screenshot.png}
build=${2:-build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
# A locale with numeric short dates, as most desktops have.
export LANG=en_GB.UTF-8 LC_ALL=en_GB.UTF-8
export XDG_CONFIG_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/quillgate" --demo --screenshot "$out" "$@"
echo "saved $out"
