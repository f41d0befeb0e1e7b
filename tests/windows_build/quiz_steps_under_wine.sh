#!/bin/sh
# The quiz example built for 64-bit Windows, run by the Linux itembench
# under Wine with steps and expectations, as a module author runs it:
#   quiz_steps_under_wine.sh ITEMBENCH QUIZ_DLL HOST_DIR DATA_DIR
# (see quiz_under_wine.sh).
. "$(dirname "$0")/quiz_under_wine.sh"

# expect_run NAME STATUS TEXT_IN_ERRORS -- RUN_ARGUMENTS...
expect_run() {
    name=$1 status=$2 text=$3
    shift 4
    expect_status "$name" "$status" "$text" -- "$itembench" run "$quiz" "$@"
}

expect_run "right answer" 0 "" -- \
    --step 'choose "Волга"' --step 'type "Каспийское" into "Ответ"' --step 'click "Готово"' \
    --expect 'GetMyResult = 1' --expect 'GetMyEntAnswer = "Каспийское"' --expect 'PrepareAndShowModal = 1'
expect_run "wrong expectation" 7 'itembench run: expected GetMyResult = 1: GetMyResult should be 1, it was 0' -- \
    --step 'choose "Дунай"' --step 'click "Готово"' --expect 'GetMyResult = 1'
expect_run "missing control" 2 'step 1 (click "Вариант D"): no control "Вариант D"; the window has "Дунай" (radio button), "Волга" (radio button), "Днепр" (radio button), "Ответ" (line edit), "Готово" (button), "Не знаю" (button)' -- \
    --step 'click "Вариант D"'
exit $failed
