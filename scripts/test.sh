#!/usr/bin/env bash
# Builds and runs the whole test suite, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
