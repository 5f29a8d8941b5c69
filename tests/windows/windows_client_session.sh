#!/usr/bin/env bash
# Runs the Linux side of the Windows client's session (built by the dev preset) against tarvo.exe
# under Wine on $DISPLAY.
#   windows_client_session.sh LINUX_BUILD EMULATOR TARVO_EXE INPUT_PROBE ARTIFACTS [gtest arguments...]
# Exit 77 (a skip) when the Linux build has not been made: scripts/test builds it first.
set -euo pipefail
linux_build=$1 emulator=$2 exe=$3 probe=$4 artifacts=$5
shift 5
program=$linux_build/tests/windows_client_session
if [ ! -x "$program" ] || [ ! -x "$linux_build/tarvo" ]; then
    echo "skipped: $program or $linux_build/tarvo is missing (build the dev preset first)" >&2
    exit 77
fi
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
    echo "DISPLAY and WINEPREFIX must be set (scripts/test-windows sets both)" >&2
    exit 1
fi
export TARVO_BINARY=$linux_build/tarvo TARVO_WINE=$(command -v "$emulator") TARVO_WINDOWS_EXE=$exe
export TARVO_INPUT_PROBE=$probe
export TARVO_ARTIFACTS_DIR=$artifacts
exec "$program" "$@"
