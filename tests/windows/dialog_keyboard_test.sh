#!/usr/bin/env bash
# Answers one of dialog_probe's dialogs with the keyboard on $DISPLAY, as a person would, and
# checks what the program got.
#   dialog_keyboard_test.sh EMULATOR PROBE CASE
# Exit 77 (a skip) only when Wine shows no file dialog at all.
set -euo pipefail
emulator=$1
probe=$2
case=$3

if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set: the dialog tests need an X display (scripts/test-windows starts one)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-dialog.XXXXXX")
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

title="Tarvo dialog test $case $$"
# A Windows path for a file under $work: Wine shows the root of the Unix file system as Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

expected=()
case $case in
    ask-return | ask-n | ask-escape)
        args=(ask "$title" "Tecnico quer acessar este computador para prestar suporte.

Permitir o acesso?")
        ;;
    ask-closed)
        args=(ask-closed "$title" "Permitir o acesso?")
        ;;
    choose-one)
        : >"$work/escolhido.txt"
        args=(choose "$title" single)
        expected=("$(winpath "$work/escolhido.txt")")
        ;;
    choose-several)
        : >"$work/a.txt"
        : >"$work/b c.txt"
        args=(choose "$title" multiple mta)
        expected=("$(winpath "$work/a.txt")" "$(winpath "$work/b c.txt")")
        ;;
    choose-cancel)
        args=(choose "$title" multiple)
        ;;
    *)
        echo "unknown case $case" >&2
        exit 2
        ;;
esac

"$emulator" "$probe" "${args[@]}" >"$work/out" 2>"$work/err" </dev/null &
pid=$!

# Closed by the probe itself: nobody answers.
if [ "$case" = ask-closed ]; then
    timeout 90 tail --pid="$pid" -f /dev/null || { echo "the probe did not end within 90 s" >&2; exit 1; }
    wait "$pid" || { echo "the probe failed:" >&2; cat "$work/err" >&2; exit 1; }
    pid=""
    got=$(tr -d '\r' <"$work/out")
    [ "$got" = closed ] || { echo "expected: closed, got: $got" >&2; exit 1; }
    echo "ok: $case -> $got"
    exit 0
fi

# The dialog's window, found by its title; the probe ending first means it showed none.
window=""
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        if [ "${case%%-*}" = choose ]; then
            echo "SKIP: Wine showed no file dialog (probe printed: $(tr -d '\r' <"$work/out"))"
            exit 77
        fi
        echo "the probe ended without showing the question:" >&2
        cat "$work/out" "$work/err" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window titled '$title' appeared within 60 s" >&2
    exit 1
fi
# The dialog takes keys once its controls exist (before it is shown) and it has the focus.
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || echo "note: could not confirm the focus of window $window"
for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ] && break
    sleep 0.1
done

# The dialog's picture in a file, and how many pixels differ between two (more than a blinking
# caret's when a step has shown).
picture() { import -window "$window" "$1" 2>/dev/null; }
differing() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | tr -dc 0-9 || true; }

case $case in
    ask-return) xdotool key Return ;;
    ask-n) xdotool key n ;;
    ask-escape) xdotool key Escape ;;
    choose-one)
        xdotool type --delay 20 "${expected[0]}"
        xdotool key Return
        ;;
    choose-several)
        # Into the folder first, then both names at once.
        xdotool type --delay 20 "$(winpath "$work")"
        # The typed path has shown once two pictures in a row agree.
        picture "$work/typed.png"
        for _ in $(seq 100); do
            sleep 0.1
            picture "$work/now.png"
            [ "$(differing "$work/typed.png" "$work/now.png")" -lt 50 ] && break
            mv "$work/now.png" "$work/typed.png"
        done
        xdotool key Return
        # In the folder once its list shows: the picture changes from the typed path.
        for _ in $(seq 100); do
            sleep 0.1
            picture "$work/now.png"
            [ "$(differing "$work/typed.png" "$work/now.png")" -ge 200 ] && break
        done
        xdotool type --delay 20 '"a.txt" "b c.txt"'
        xdotool key Return
        ;;
    choose-cancel) xdotool key Escape ;;
esac

for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the dialog was still open 30 s after the keys" >&2
    exit 1
fi
wait "$pid" || { echo "the probe failed:" >&2; cat "$work/err" >&2; exit 1; }
pid=""

got=$(tr -d '\r' <"$work/out")
case $case in
    ask-return) want=yes ;;
    ask-n | ask-escape) want=no ;;
    *) want=$(printf '%s\n' "${expected[@]}" end | sed '/^$/d') ;;
esac
if [ "$got" != "$want" ]; then
    printf 'expected:\n%s\ngot:\n%s\n' "$want" "$got" >&2
    exit 1
fi
echo "ok: $case -> $(echo "$got" | tr '\n' ' ')"
