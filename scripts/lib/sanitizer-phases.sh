# The sanitizer phases: the whole suite built with Clang under
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/, then the
# settings codec's fuzz target for a bounded time (FUZZ_SECONDS, 60 by
# default). Any sanitizer report fails its phase. Sourced after phases.sh.

# The first report ends the program with an error; leak reports are kept
# out only where tests/sanitizers/lsan.supp says why. Segmentation faults
# are left to the kernel: the test modules that crash on purpose must end
# their item host with SIGSEGV, as they do outside the sanitizer, and any
# other crash still fails its test. No quarantine of freed memory, so that
# resident memory measured by the tests stays close to an ordinary build's.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:handle_segv=0:quarantine_size_mb=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0

sanitizer_build() {
    cmake -S . -B build-asan -G Ninja \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DITEMBENCH_SANITIZE=address,undefined &&
        cmake --build build-asan -j"$(nproc)"
}

# Tests labelled not_under_sanitizers cannot run instrumented; each such
# label carries its reason beside the test.
sanitizer_suite() {
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -LE not_under_sanitizers
}

# New inputs go to a scratch folder; the seed corpus in the repository
# stays as it is.
fuzz_settings_codec() {
    local corpus status=0
    corpus=$(mktemp -d)
    build-asan/tests/settings/fuzz_ini_file -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" tests/settings/fuzz_corpus || status=$?
    rm -rf "$corpus"
    return "$status"
}

sanitizer_phases() {
    phase "sanitizer build" "10-20 minutes on 2 cores" "$1" sanitizer_build
    phase "sanitizer suite" "3-5 minutes" "sanitizer build" sanitizer_suite
    if [ "${phase_state[sanitizer build]}" = passed ] && [ ! -x build-asan/tests/settings/fuzz_ini_file ]; then
        phase_skip "fuzz run" "this Clang links no libFuzzer, so the fuzz target was not built"
    else
        phase "fuzz run" "${FUZZ_SECONDS:-60} s" "sanitizer build" fuzz_settings_codec
    fi
}
