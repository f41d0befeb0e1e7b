#!/bin/sh
# Runs a Qt Test program under Wine: qtest_under_wine.sh <wine> <program> [args...]
# Started without a console, as CTest starts it, Qt Test writes its log only
# to the debugger (OutputDebugString); so the log goes to a file, printed
# afterwards, and the program's exit status is kept.
wine=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$wine" "$@" -o "Z:$log,txt"
status=$?
cat "$log"
exit "$status"
