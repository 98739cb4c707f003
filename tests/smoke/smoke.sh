#!/bin/sh
# Smoke test of the real program on an X server of its own: "quillgate FILE" shows a
# window titled after the file, a second start with another file hands it over and ends, and
# SIGTERM closes the window the normal way (settings written, lock file gone).
set -eu
APP=$1
CLI=$2
WORK=$(mktemp -d)
PID=
XPID=
cleanup() {
    [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number: no race with other servers.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XPID=$!
i=0
until [ -s "$WORK/display" ]; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$XPID" 2>/dev/null; then
        echo "the X server did not start" >&2
        cat "$WORK/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(tr -d '\n' <"$WORK/display")
export DISPLAY
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
SETTINGS="$XDG_CONFIG_HOME/Veldmark/Quillgate/Quillgate.Settings"
mkdir -p "$(dirname "$SETTINGS")" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\r\nCheckNewVersionStartup=0\r\nReopenLastFile=0\r\n' >"$SETTINGS"
"$CLI" new "$WORK/first.qgf" </dev/null
"$CLI" new "$WORK/second.qgf" </dev/null

# Waits until the X server has a window of that title.
wait_window() {
    i=0
    until xprop -name "$1" WM_NAME >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 300 ]; then
            echo "no window titled '$1'" >&2
            exit 1
        fi
        sleep 0.1
    done
}

"$APP" "$WORK/first.qgf" &
PID=$!
wait_window "first.qgf - Quillgate"

timeout 30 "$APP" "$WORK/second.qgf"
wait_window "second.qgf - Quillgate"
kill -0 "$PID"

kill -TERM "$PID"
timeout 30 sh -c "while kill -0 $PID 2>/dev/null; do sleep 0.1; done"
wait "$PID"
PID=
grep -q "LastLoadedFile=$WORK/second.qgf" "$SETTINGS"
if ls "$XDG_RUNTIME_DIR"/mQuillgateWndv1*.lock >/dev/null 2>&1; then
    echo "the single-instance lock was left behind" >&2
    exit 1
fi
echo "smoke test passed"
