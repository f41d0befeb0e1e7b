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
    timeout 120 "$wine" "$bin/itembench.exe" "$@" >"$scratch/said" 2>&1 </dev/null
    got=$?
    said=$(cat "$scratch/said")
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
# One Wine server for all the cases, not one started (seconds) per case,
# kept a little after the last; other tests of the prefix may be using it,
# so it is not killed here (CTest stops it at the end). Wine's own processes
# start with it and hold what they inherit open: not the cases' output.
"$wineserver" -p10 </dev/null >/dev/null 2>&1 &
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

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

# What goes wrong, said as on Linux (there: 'sleep 301 (pid N)' for the
# process, the dynamic loader's words for the missing library).
elf_arm64="$scratch/arm64-linux.so"
printf '\x7fELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\xb7\0\x01\0\0\0' >"$elf_arm64"
head -c 40 /dev/zero >>"$elf_arm64"
pe_arm64="$scratch/arm64.dll"
cp "$modules/item_fixture_echo_64.dll" "$pe_arm64"
pe_header=$(od -An -tu4 -j60 -N4 "$pe_arm64" | tr -d ' ')
printf '\x64\xaa' | dd of="$pe_arm64" bs=1 seek=$((pe_header + 4)) conv=notrunc 2>/dev/null
echo 'not a library' >"$scratch/notes.dll"
expect missing-file 3 "no library file at $scratch/missing.dll" run "$scratch/missing.dll" --answer ok
expect not-a-dll 3 'notes.dll: not an ELF or PE file' run "$scratch/notes.dll" --answer ok
expect arm64-dll 3 'arm64.dll: a Windows DLL for another machine (PE machine 0xaa64); this bench runs 32- and 64-bit Windows DLLs' \
    run "$pe_arm64" --answer ok
expect arm64-elf 3 'arm64-linux.so: a 64-bit ARM64 Linux library (ELF class 2, machine 183); this bench runs 32- and 64-bit Windows DLLs' run "$elf_arm64" --answer ok
expect needs-missing-dll 3 'it needs item_fixture_needed_64.dll, which is not found' \
    run "$modules/item_fixture_needs_dll_64.dll" --answer ok
expect starts-process 7 'the module left 1 process running after its host ended, now ended: rundll32.exe (pid' \
    run "$modules/item_fixture_starts_process_64.dll" --answer ok
expect starts-process-32 7 'the module left 1 process running after its host ended, now ended: rundll32.exe (pid' \
    run "$modules/item_fixture_starts_process_32.dll" --answer ok

# Names outside the ANSI code page, which a Western system's (C.UTF-8:
# Windows-1252) lacks, and spaces.
folder="$scratch/папка с пробелами"
mkdir -p "$folder" && cp "$modules/item_fixture_echo_64.dll" "$folder/эхо модуль.dll"
LC_ALL=C.UTF-8 expect cyrillic-path 0 'Пример Text в записи описания' run "$folder/эхо модуль.dll" --answer ok
LC_ALL=C.UTF-8 expect cyrillic-missing 3 "no library file at $folder/нет такого.dll" run "$folder/нет такого.dll"

# Ctrl+C (Wine makes a console's SIGINT one) while the module hangs: the
# run stops, its host is ended, and the status is a shell's for SIGINT.
host_path=$(printf 'Z:%s\\item-host-64.exe' "$bin" | tr / '\\')
running_host() { pgrep -af 'item-host-64.exe --heartbeat' | grep -F -- "$host_path"; }
timeout 120 "$wine" "$bin/itembench.exe" run "$modules/item_fixture_hang_64.dll" --answer ok --timeout 100 \
    >"$scratch/said" 2>&1 </dev/null &
run=$!
for _ in $(seq 100); do running_host >/dev/null && break; sleep 0.2; done
pgrep -af 'itembench.exe run' | grep -F -- "${host_path%item-host-64.exe}itembench.exe" | cut -d' ' -f1 | xargs -r kill -INT
wait "$run"
got=$?
# Ended is not yet gone under Wine: a moment for the host to disappear.
for _ in $(seq 50); do running_host >/dev/null || break; sleep 0.2; done
# The host is there before the module hangs: the call may be an earlier one.
line='the run was stopped by SIGINT in '
if [ "$got" -eq 130 ] && grep -qF -- "$line" "$scratch/said" && ! running_host >/dev/null; then
    echo "ok   ctrl-c: exit $got: $(grep -F -m1 -- "$line" "$scratch/said")"
else
    echo "FAIL ctrl-c: exit $got (expected 130), expected a line with: $line, and no host left"
    sed 's/^/       /' "$scratch/said"
    failed=$((failed + 1))
fi

[ "$failed" -eq 0 ] || { echo "$failed case(s) failed"; exit 1; }
