#!/usr/bin/env bash
# Builds and runs the whole test suite, headless; then the same suite under
# the sanitizers and a short fuzz run (scripts/test-sanitizers.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/test-sanitizers.sh
