#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it into a scratch
# root with dpkg and runs the installed itembench from there.
# Usage: scripts/check-deb.sh [build-folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/itembench-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "check-deb: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
    || fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
debs=("$work"/out/itembench_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no itembench_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The dependencies name the libraries the programs link, and this machine,
# where the programs were built and run, satisfies them.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ",$depends" == *", $library"* || ",$depends" == *",$library"* ]] \
        || fail "Depends lacks $library"
done
dpkg-checkbuilddeps -d "$depends" /dev/null 2>"$work/deps.log" \
    || fail "Depends not satisfiable here: $(cat "$work/deps.log")"

# A scratch root with an empty package database. Its dependencies are not
# installed there, so they are not enforced; the programs use this
# machine's libraries.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-script-chrootless \
    --install "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg --install failed: $(cat "$work/dpkg.log")"
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' itembench)
[ "$status" = "install ok installed" ] || fail "itembench not installed in the scratch root: $status"
for file in usr/bin/itembench usr/share/man/man1/itembench.1.gz usr/include/itembench/item_module_api.h \
    usr/share/cmake/ItemModule/ItemModuleConfig.cmake; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
plugin=$(cd "$root" && find usr/lib -name libitem_module.so -path '*/itembench/*' | head -n 1)
[ -n "$plugin" ] || fail "the package lacks libitem_module.so"
echo "installed in a scratch root: /usr/bin/itembench, /$plugin, the header and the CMake package"

# The packaged C example builds against the packaged SDK, as a module
# author starts, and exports the ten names.
cp -r "$root/usr/share/doc/itembench/examples/windowless-c" "$work/myitem"
cmake -S "$work/myitem" -B "$work/example" -DCMAKE_PREFIX_PATH="$root/usr" \
    >"$work/example.log" 2>&1 && cmake --build "$work/example" >>"$work/example.log" 2>&1 \
    || fail "the C example does not build against the package: $(tail -n 20 "$work/example.log")"
exports=$(nm -D --defined-only "$work/example/libwindowless_item.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "DestroyMyDLGForm GetMyCorrectAnswer GetMyEntAnswer GetMyQuestion GetMyResult \
GetMyReturnIntValue1 GetMyReturnIntValue2 GetMyScriptForReturn PrepareAndShowModal PrepareStartT " ] \
    || fail "the C example built against the package exports: $exports"
echo "the C example builds against the package"

# The installed program starts: every library it needs is found.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/itembench" --version 2>&1) \
    || fail "the installed itembench --version failed: $version"
[[ "$version" == "itembench $(dpkg-deb --field "$deb" Version)" ]] \
    || fail "the installed itembench --version says: $version"
echo "$version"
