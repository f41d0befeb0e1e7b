#!/usr/bin/env bash
# Builds and runs the whole test suite, headless; then the same suite under
# the sanitizers and a short fuzz run; on a machine that cannot run 32-bit
# code, the 32-bit Windows tests in an emulated machine; where the Qt for
# Windows is cached, the Windows build and its tests under Wine. Every phase runs
# that does not need a failed one; the run ends with one line per phase and
# fails if any did.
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

# Where this machine cannot run 32-bit x86 code, the suite's 32-bit Windows
# rows only check the message that says so; they run for real in an
# emulated machine instead. Elsewhere the suite ran them itself.
runs_i386_code() {
    local probe status
    probe=$(mktemp -d)
    printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
    gcc -m32 "$probe/probe.c" -o "$probe/probe" 2>/dev/null && "$probe/probe" 2>/dev/null
    status=$?
    rm -rf "$probe"
    return "$status"
}
if [ "${phase_state[build]}" = passed ] && runs_i386_code; then
    phase_skip "32-bit in a VM" "this machine runs 32-bit code, so the suite ran the 32-bit rows itself"
else
    phase "32-bit in a VM" "5-15 minutes, making the image included" "build" scripts/test-windows32-vm.sh build
fi
# The Windows build needs the Qt for Windows that scripts/build-qt-windows.sh
# makes once; the test run does not make it, it only says how.
if qt_missing=$(scripts/build-qt-windows.sh --check 2>&1 >/dev/null); then
    phase "Windows build" "1-3 minutes" "packages" scripts/test-windows-build.sh
else
    phase_skip "Windows build" "${qt_missing#build-qt-windows: }; scripts/build-qt-windows.sh makes it once, in about 20 minutes on 2 cores"
fi
phases_report
