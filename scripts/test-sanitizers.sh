#!/usr/bin/env bash
# The whole test suite once more, built with Clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, then the settings codec's fuzz
# target for a bounded time (FUZZ_SECONDS, 60 by default). Any sanitizer
# report fails the run; every phase is reported at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/phases.sh
source scripts/lib/sanitizer-phases.sh

phase "packages" "seconds, or 5-15 minutes on a fresh machine" "" scripts/install-deps.sh
sanitizer_phases "packages"
phases_report
