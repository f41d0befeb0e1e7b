# Sourced by the scripts that run the Linux itembench on the quiz's Windows
# build under Wine, with their first four arguments:
#   ITEMBENCH QUIZ_DLL HOST_DIR DATA_DIR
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

# expect_status NAME STATUS TEXT_IN_ERRORS -- COMMAND...: the command's
# exit status and a text its standard error holds (none when empty).
expect_status() {
    name=$1 status=$2 text=$3
    shift 4
    errors=$("$@" 2>&1 >/dev/null)
    got=$?
    if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! printf '%s' "$errors" | grep -qF -- "$text"; }; then
        printf 'FAIL %s: exit %s (wanted %s), errors:\n%s\n' "$name" "$got" "$status" "$errors" >&2
        failed=1
    else
        printf 'PASS %s: exit %s\n%s\n' "$name" "$got" "$errors"
    fi
}
