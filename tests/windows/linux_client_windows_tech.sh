#!/usr/bin/env bash
# Runs the Linux dev build's cross-system test against the Windows technician:
#   linux_client_windows_tech.sh DEV_BUILD_DIR EMULATOR TARVO_EXE ARTIFACTS_DIR
set -euo pipefail
dev=$1 emulator=$2 exe=$3 artifacts=$4
program="$dev/tests/linux_client_windows_tech_test"
if [ ! -x "$program" ] || [ ! -x "$dev/tarvo" ]; then
    echo "skipped: build the Linux dev preset first ($program, $dev/tarvo)"
    exit 77
fi
export TARVO_WINDOWS_EXE="$exe" TARVO_WINE="$emulator" TARVO_BINARY="$dev/tarvo" TARVO_ARTIFACTS_DIR="$artifacts"
exec "$program"
