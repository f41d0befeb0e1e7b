#!/usr/bin/env bash
# itembench.exe under Wine, as a Windows user runs it: for each case the
# exit status and a line of what it says, the same as Linux's for the case.
#   itembench_exe_cases.sh <wine> <wineserver> <folder of itembench.exe> <module folder> <scratch folder>
# WINEPREFIX and the locale come from the caller. Prints one line per case
# and, for a case that went wrong, everything the program said.
set -u
wine=$1 wineserver=$2 bin=$3 modules=$4 scratch=$5
failed=0

# expect NAME STATUS LINE ARGUMENTS...: itembench.exe ARGUMENTS exits with
# STATUS and says LINE (a fixed text) on standard output or error.
expect() {
    local name=$1 status=$2 line=$3
    shift 3
    local said got started
    started=$(date +%s%N)
    said=$(timeout 120 "$wine" "$bin/itembench.exe" "$@" 2>&1 </dev/null)
    got=$?
    local ms=$((($(date +%s%N) - started) / 1000000))
    if [ "$got" -eq "$status" ] && grep -qF -- "$line" <<<"$said"; then
        echo "ok   $name ($ms ms): exit $got: $(grep -F -m1 -- "$line" <<<"$said")"
    else
        echo "FAIL $name: exit $got (expected $status), expected a line with: $line"
        sed 's/^/       /' <<<"$said"
        failed=$((failed + 1))
    fi
}

rm -rf "$scratch" && mkdir -p "$scratch" || exit 1

# The module in the program, in process, and DLLs through both hosts.
expect built-in 0 'OK - "Готово"' run --built-in --answer ok
expect dll-64 0 'Пример Text в записи описания' run "$modules/item_fixture_echo_64.dll" --answer ok
expect dll-32 0 'Пример Text в записи описания' run "$modules/item_fixture_echo_32.dll" --answer ok
expect in-process-64 0 'Пример Text в записи описания' run --in-process "$modules/item_fixture_echo_64.dll" --answer ok
expect in-process-32 3 '--in-process takes 64-bit DLLs' run --in-process "$modules/item_fixture_echo_32.dll" --answer ok
expect crash 5 'the module crashed in GetMyEntAnswer: access violation (0xC0000005) writing address' \
    run "$modules/item_fixture_fault_64.dll" --answer ok
expect missing-entry-point 4 'lacks the entry point GetMyResult' run "$modules/item_fixture_no_result_32.dll" --answer ok
expect hang 6 'PrepareAndShowModal ran past --timeout 2 s' run "$modules/item_fixture_hang_64.dll" --answer ok --timeout 2
expect check-32 0 '4 passed, 0 failed' check "$modules/item_fixture_echo_32.dll" --only exports,reload,texts,destroy

# Whatever a case left behind goes with the prefix's server.
"$wineserver" -k 2>/dev/null
[ "$failed" -eq 0 ] || { echo "$failed case(s) failed"; exit 1; }
