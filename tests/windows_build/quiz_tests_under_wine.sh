#!/bin/sh
# The quiz's own test file run against its 64-bit Windows build under Wine
# by the Linux itembench, with --module in place of the file's Linux build,
# and the DLL's time limits checked:
#   quiz_tests_under_wine.sh ITEMBENCH QUIZ_DLL HOST_DIR DATA_DIR TEST_FILE
# (see quiz_under_wine.sh).
. "$(dirname "$0")/quiz_under_wine.sh"
tests=$5

# Every case of the file passes, each on a line of its own.
out=$("$itembench" test "$tests" --module "$quiz" --jobs 2 2>"$data/errors.txt")
got=$?
printf '%s\n' "$out"
cat "$data/errors.txt"
for line in 'the right river and sea: passed' 'another river: passed' 'typed, then Enter: passed' \
    'do not know: passed' '4 cases: 4 passed, 0 failed'; do
    if ! printf '%s\n' "$out" | grep -qxF -- "$line"; then
        printf 'FAIL the file against the DLL: no line "%s"\n' "$line" >&2
        failed=1
    fi
done
if [ "$got" -ne 0 ]; then
    printf 'FAIL the file against the DLL: exit %s (wanted 0)\n' "$got" >&2
    failed=1
fi

# A wrong expectation is the module's failure: exit 7, expected and actual.
wrong="$data/wrong-tests.toml"
cat >"$wrong" <<'TOML'
module = "no-such-build/libqt_quiz_item.so"

[[case]]
name = "the wrong river"
steps = ['choose "Дунай"', 'click "Готово"']
expect = ['GetMyResult = 1']
TOML
expect_status "wrong expectation" 7 \
    "itembench test: $wrong:3: case \"the wrong river\": expected GetMyResult = 1: GetMyResult should be 1, it was 0" \
    -- "$itembench" test "$wrong" --module "$quiz"

# The DLL keeps its time limits as the Linux build does.
expect_status "time limits" 0 "" -- "$itembench" check "$quiz" --only item-limit,lesson-limit
exit $failed
