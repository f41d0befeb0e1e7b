#!/usr/bin/env bash
# Builds and starts the bench. Without a display it runs under a virtual one
# when xvfb-run is there; otherwise the bench itself says what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ] && command -v xvfb-run >/dev/null; then
    echo "No display: starting under a virtual display (xvfb-run)."
    exec xvfb-run -a build/itembench
fi
exec build/itembench
