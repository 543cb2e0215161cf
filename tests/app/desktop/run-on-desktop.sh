#!/usr/bin/env bash
# Runs one test program on a desktop of its own: an X server (Xvfb) on a free
# display, a small window manager (openbox) and a private D-Bus session for
# the accessibility bus, so the program meets the frame, pop-ups, key presses
# and screen-reader view a user's desktop gives. Whatever it started ends with it.
#   run-on-desktop.sh PROGRAM [ARGS...]
set -euo pipefail

if [ "${1:-}" = --inside-session ]; then
    # Within the private session bus: the accessibility bus first, so the
    # program finds it as it starts, as on a desktop with a screen reader.
    shift
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    deadline=$((SECONDS + 60))
    until dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then echo "the accessibility bus did not start"; exit 1; fi
        sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    exit $status
fi

screen_size=${QUORVEX_DESKTOP_SCREEN:-1280x1024x24}
work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: the server picks a free display number itself and writes it once
# it accepts connections, so parallel runs never meet on one display.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen_size" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 60 number <"$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$number"

# A window manager is ready once it names itself on the root window.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ $SECONDS -ge $deadline ]; then echo "openbox did not start"; cat "$work/openbox.log"; exit 1; fi
    sleep 0.05
done

export QT_QPA_PLATFORM=xcb
# Under AddressSanitizer: Qt's X11 plugin has libxkbcommon-x11 read the key
# map's names with strndup() from buffers without a closing NUL, which is
# allowed and which the strict string check reports all the same.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
# The program runs in the foreground of a session bus of its own.
dbus-run-session -- "$0" --inside-session "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
