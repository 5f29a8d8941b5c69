#!/usr/bin/env bash
# Runs one Windows GUI test program under Wine on an X display of its own, so that its windows,
# its pointer and its compositor meet no other test's.
#   run_gui_test.sh ARTEFACT_DIR [--compositor] [--dpi N] [--screen WxH] -- wine program.exe [arguments...]
# --dpi sets the prefix's system DPI for this run (HKCU\Control Panel\Desktop LogPixels, which
# Wine reads when a program starts), tells the program in TARVO_TEST_DPI and puts 96 back.
# --screen sets the display's size (1280x800 without it).
# The program asks for screenshots by creating NAME.request in the artefact folder; this script
# then saves the whole display as NAME.png with import and answers with NAME.done.
set -euo pipefail
artefacts=$1; shift
compositor=0; dpi=""; screen=1280x800
while [ "$1" != "--" ]; do
    case $1 in
        --compositor) compositor=1 ;;
        --dpi) dpi=$2; shift ;;
        --screen) screen=$2; shift ;;
    esac
    shift
done
shift
mkdir -p "$artefacts"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$dpi" ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1 || true
    fi
}
trap cleanup EXIT

number_file="$artefacts/.display"
rm -f "$number_file"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${screen}x24" 3>"$number_file" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 300); do
    [ -s "$number_file" ] && break
    sleep 0.1
done
display=$(tr -dc 0-9 <"$number_file")
[ -n "$display" ] || { echo "run_gui_test.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
if [ "$compositor" = 1 ]; then
    xcompmgr >/dev/null 2>&1 &
    pids+=("$!")
fi
if [ -n "$dpi" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    export TARVO_TEST_DPI=$dpi
fi

export TARVO_SCREENSHOT_DIR="Z:$artefacts"
(
    while sleep 0.1; do
        for request in "$artefacts"/*.request; do
            [ -e "$request" ] || continue
            name=$(basename "$request" .request)
            rm -f "$request"
            /usr/bin/import -window root "$artefacts/$name.png" 2>/dev/null || true
            : >"$artefacts/$name.done"
        done
    done
) &
pids+=("$!")

status=0
"$@" || status=$?
exit $status
