#!/usr/bin/env bash
# The client role of tarvo.exe under Wine on $DISPLAY: its window "Tarvo" opens while it dials a
# server that is not there, and closing the window with Alt+F4 ends the process.
#   client_exe_test.sh EMULATOR TARVO_EXE
set -euo pipefail
emulator=$1
exe=$2
if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set: this test needs an X display (scripts/test-windows starts one)" >&2
    exit 1
fi
# Port 9 on the loopback: nothing listens, so the client keeps redialling.
"$emulator" "$exe" --servidor ws://127.0.0.1:9/ws >/dev/null 2>&1 </dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name '^Tarvo$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the client ended before its window showed" >&2; exit 1; }
    sleep 0.5
done
[ -n "$window" ] || { echo "no window named \"Tarvo\" within 60 s" >&2; exit 1; }
echo "the client's window is $window"

# Alt+F4 on the focused window, as a person closes it (Wine makes it WM_CLOSE); asked again every
# 5 s, since a window that has only just shown may not have the focus yet.
for _ in $(seq 1 12); do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    asked=$(date +%s%N)
    xdotool key --window "$window" alt+F4 2>/dev/null || true
    for _ in $(seq 1 500); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || true
            # Shown, not judged: timings under Wine vary too much for a limit.
            echo "the client ended when its window was closed, $(( ($(date +%s%N) - asked) / 1000000 )) ms after Alt+F4"
            exit 0
        fi
        sleep 0.01
    done
done
echo "the client was still running 60 s after its window was asked to close" >&2
exit 1
