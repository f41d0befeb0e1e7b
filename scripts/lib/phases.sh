# Phases of a long script: each runs even when an earlier one failed,
# unless it needs that one; the script ends with one line per phase.
# Sourced by scripts/test.sh and scripts/test-sanitizers.sh.
#
#   phase NAME "USUAL TIME" "NEEDED,PHASES" command args...
#   phases_report     # the lines; returns non-zero when a phase did not pass

declare -gA phase_state=()
declare -ga phase_names=() phase_lines=()

phase() {
    local name=$1 usual=$2 need needs=()
    IFS=, read -ra needs <<<"$3"
    shift 3
    phase_names+=("$name")
    for need in "${needs[@]}"; do
        if [ "${phase_state[$need]:-}" != passed ]; then
            phase_state[$name]=skipped
            phase_lines+=("$name: skipped ($need ${phase_state[$need]:-did not run})")
            echo "=== $name: skipped, $need ${phase_state[$need]:-did not run}"
            return 0
        fi
    done
    echo "=== $name (usually $usual)"
    local start=$SECONDS status=0
    "$@" || status=$?
    local took=$((SECONDS - start))
    if [ "$status" -eq 0 ]; then
        phase_state[$name]=passed
        phase_lines+=("$name: passed in $(phase_duration "$took")")
    else
        phase_state[$name]=failed
        phase_lines+=("$name: failed (exit status $status) after $(phase_duration "$took")")
    fi
    echo "=== $name: ${phase_state[$name]} after $(phase_duration "$took")"
}

# A phase that is left out on purpose, with the reason; it fails nothing.
phase_skip() {
    phase_names+=("$1")
    phase_state[$1]="left out"
    phase_lines+=("$1: left out ($2)")
    echo "=== $1: left out, $2"
}

phase_duration() {
    if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi
}

phases_report() {
    local line failed=0 name
    echo
    echo "=== phases"
    for line in "${phase_lines[@]}"; do echo "$line"; done
    for name in "${phase_names[@]}"; do
        case ${phase_state[$name]} in passed | "left out") ;; *) failed=1 ;; esac
    done
    return "$failed"
}
