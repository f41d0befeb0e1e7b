#!/usr/bin/env bash
# Cross-builds what builds for 64-bit Windows so far into build-windows/,
# against the Qt that scripts/build-qt-windows.sh keeps in its cache, and
# runs its tests under Wine. Never builds Qt itself: without the cache it
# says so and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! qt_prefix=$(scripts/build-qt-windows.sh --check 2>/dev/null); then
    echo "test-windows-build: no Qt for Windows in the cache; scripts/build-qt-windows.sh makes it" >&2
    exit 1
fi
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake"
cmake --build build-windows -j"$(nproc)"
ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
