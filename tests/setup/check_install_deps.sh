#!/bin/sh
# scripts/install-deps.sh as a user who is not root, with two packages
# reported missing by a stand-in dpkg-query:
#   without sudo  it ends with one line naming both packages and the command
#                 to run as root, and fails;
#   with sudo     it hands apt-get the missing packages through sudo.
# Run as root, the script runs as nobody; otherwise as the calling user.
# It runs from a copy in a scratch folder, so that it does not matter
# whether that user can enter the folder the checkout lies in (root's home
# is closed to others).
# Usage: check_install_deps.sh <path of install-deps.sh>
set -eu

work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
script=$work/install-deps.sh
cp "$1" "$script"
chmod 755 "$script"
shims=$work/bin
mkdir "$shims"
# Only what the script needs is on PATH, so no real sudo or apt-get is found.
for tool in bash env id dpkg grep; do
    ln -s "$(command -v "$tool")" "$shims/$tool"
done
cat >"$shims/dpkg-query" <<'SHIM'
#!/bin/sh
for package; do :; done
case "$package" in
ninja-build | qt6-base-dev) printf 'unknown ok not-installed' ;;
*) printf 'install ok installed' ;;
esac
SHIM
chmod 755 "$shims/dpkg-query"

as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$shims" "$@"
    else
        env -i PATH="$shims" "$@"
    fi
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Where that user cannot run a program at all (a root folder closed to
# others, as in some chroots), there is nothing to try: skipped, with why.
if ! probe=$(as_user bash -c true 2>&1); then
    echo "SKIP: the user this check runs as cannot start a program here: $probe"
    exit 77
fi

# Without sudo.
status=0
as_user bash "$script" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "exit status 0 although packages are missing"
[ ! -s "$work/out" ] || fail "unexpected standard output: $(cat "$work/out")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on standard error: $(cat "$work/err")"
line=$(cat "$work/err")
case "$line" in
*"ninja-build qt6-base-dev"*"su -c '"*"apt-get install -y ninja-build qt6-base-dev"*) ;;
*) fail "the line does not name the packages and the command for root: $line" ;;
esac
case "$line" in
*"not found"*) fail "$line" ;;
esac
echo "without sudo: $line"

# With sudo: a stand-in that notes what it was asked to run.
cat >"$shims/sudo" <<SHIM
#!/bin/sh
echo "\$*" >>"$work/sudo.log"
SHIM
chmod 755 "$shims/sudo"
touch "$work/sudo.log"
chmod 666 "$work/sudo.log"
as_user bash "$script" >"$work/out" 2>"$work/err" || fail "with sudo: $(cat "$work/err")"
grep -q "apt-get install -y .*ninja-build qt6-base-dev\$" "$work/sudo.log" \
    || fail "with sudo, apt-get was not asked for the missing packages: $(cat "$work/sudo.log")"
echo "with sudo: $(tail -n 1 "$work/sudo.log")"
