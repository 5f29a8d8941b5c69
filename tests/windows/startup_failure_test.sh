#!/usr/bin/env bash
# tarvo.exe under Wine when its technician window cannot be made (OpenGL held at 2.1, short of the
# 3.0 it asks for): with an error output (a pipe) it writes why there and ends with exit code 1;
# started as Explorer starts it (`start /unix`: no error output) it shows why in a message box
# "Tarvo" and ends with 1 once that is answered. (With no display at all, a Wine program joins the
# Wine desktop of whatever else runs, so that case is tested on Linux only.)
#   startup_failure_test.sh EMULATOR TARVO_EXE CASE    CASE: error-output | message-box
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set: this test needs an X display (scripts/test-windows starts one)" >&2
    exit 1
fi
emulator=$1
exe=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect_failure() {  # ROLE_TEXT EXIT_CODE
    [ "$2" = 1 ] || { echo "exit code $2, expected 1" >&2; cat "$work/err" >&2; exit 1; }
    grep -q "não foi possível abrir a janela do $1" "$work/err" ||
        { echo "no message on the error output:" >&2; cat "$work/err" >&2; exit 1; }
    echo "exit code 1 and: $(cat "$work/err")"
}

case "$case_name" in
error-output)
    code=0
    MESA_GL_VERSION_OVERRIDE=2.1 timeout 60 "$emulator" "$exe" --tecnico --porta 0 >"$work/out" 2>"$work/err" \
        </dev/null || code=$?
    expect_failure "técnico" "$code"
    ;;
message-box)
    before=$(xdotool search --onlyvisible --name '^Tarvo$' 2>/dev/null || true)
    (
        code=0
        MESA_GL_VERSION_OVERRIDE=2.1 timeout 100 "$emulator" start /wait /unix "$exe" --tecnico --porta 0 \
            >"$work/start.log" 2>&1 </dev/null || code=$?
        echo "$code" >"$work/code"
    ) &
    box=""
    for _ in $(seq 1 120); do
        for window in $(xdotool search --onlyvisible --name '^Tarvo$' 2>/dev/null || true); do
            grep -qx "$window" <<<"$before" || box=$window
        done
        [ -n "$box" ] && break
        [ -f "$work/code" ] && { echo "ended ($(cat "$work/code")) with no message box:" >&2; cat "$work/start.log" >&2; exit 1; }
        sleep 0.5
    done
    [ -n "$box" ] || { echo "no message box \"Tarvo\" within 60 s" >&2; exit 1; }
    mkdir -p "${TARVO_ARTIFACTS:-$work}"
    import -window root "${TARVO_ARTIFACTS:-$work}/startup-failure-message-box.png" 2>/dev/null || true
    echo "the message box is $box"
    # Return answers OK; asked again while the box has not yet taken the focus.
    for _ in $(seq 1 20); do
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key --window "$box" Return 2>/dev/null || true
        for _ in $(seq 1 10); do
            if [ -f "$work/code" ]; then
                code=$(cat "$work/code")
                [ "$code" = 1 ] || { echo "exit code $code after the message box, expected 1" >&2; exit 1; }
                echo "exit code 1 once the message box was answered"
                exit 0
            fi
            sleep 0.3
        done
    done
    echo "still running 60 s after the message box was answered" >&2
    exit 1
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
