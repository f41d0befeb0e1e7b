#!/bin/sh
# The quiz example built for 64-bit Windows, run by the Linux itembench
# under Wine with steps and expectations, as a module author runs it:
#   quiz_steps_under_wine.sh ITEMBENCH QUIZ_DLL HOST_DIR DATA_DIR
# HOST_DIR holds item-host-64.exe and item-steps-qt6.dll; DATA_DIR keeps
# the Wine prefix between runs. Exit 77 (skipped) without a Linux build.
set -u
itembench=$1 quiz=$2 hosts=$3 data=$4
if [ ! -x "$itembench" ]; then
    echo "no Linux build at $itembench (ITEMBENCH_LINUX_BUILD): skipped" >&2
    exit 77
fi
mkdir -p "$data"
export XDG_DATA_HOME="$data" ITEMBENCH_WINDOWS_HOST_DIR="$hosts" LC_ALL=C.UTF-8
trap 'WINEPREFIX="$data/itembench/wine" wineserver -k 2>/dev/null' EXIT
failed=0

# expect_run NAME STATUS TEXT_IN_ERRORS -- ARGUMENTS...
expect_run() {
    name=$1 status=$2 text=$3
    shift 4
    errors=$("$itembench" run "$quiz" "$@" 2>&1 >/dev/null)
    got=$?
    if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! printf '%s' "$errors" | grep -qF -- "$text"; }; then
        printf 'FAIL %s: exit %s (wanted %s), errors:\n%s\n' "$name" "$got" "$status" "$errors" >&2
        failed=1
    else
        printf 'PASS %s: exit %s\n%s\n' "$name" "$got" "$errors"
    fi
}

expect_run "right answer" 0 "" -- \
    --step 'choose "Волга"' --step 'type "Каспийское" into "Ответ"' --step 'click "Готово"' \
    --expect 'GetMyResult = 1' --expect 'GetMyEntAnswer = "Каспийское"' --expect 'PrepareAndShowModal = 1'
expect_run "wrong expectation" 7 'itembench run: expected GetMyResult = 1: GetMyResult should be 1, it was 0' -- \
    --step 'choose "Дунай"' --step 'click "Готово"' --expect 'GetMyResult = 1'
expect_run "missing control" 2 'step 1 (click "Вариант D"): no control "Вариант D"; the window has "Дунай" (radio button), "Волга" (radio button), "Днепр" (radio button), "Ответ" (line edit), "Готово" (button), "Не знаю" (button)' -- \
    --step 'click "Вариант D"'
exit $failed
