#!/usr/bin/env bash
# Builds and runs the whole test suite, headless; then the same suite under
# the sanitizers and a short fuzz run. Every phase runs that does not need a
# failed one; the run ends with one line per phase and fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/phases.sh
source scripts/lib/sanitizer-phases.sh

build() {
    cmake -S . -B build -G Ninja && cmake --build build -j"$(nproc)"
}
suite() {
    ctest --test-dir build --output-on-failure -j"$(nproc)"
}

phase "packages" "seconds, or 5-15 minutes on a fresh machine" "" scripts/install-deps.sh
phase "build" "10-20 minutes on 2 cores from scratch" "packages" build
phase "suite" "2-4 minutes" "build" suite
sanitizer_phases "packages"
phases_report
