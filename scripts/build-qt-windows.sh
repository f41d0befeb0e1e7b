#!/usr/bin/env bash
# Qt for 64-bit Windows, cross-built once from Debian's own qt6-base source
# with MinGW-w64 against the installed Qt's host tools, into a cache outside
# the clone that later runs on this machine reuse.
#
#   scripts/build-qt-windows.sh           # build it unless the cache holds it; prints its prefix last
#   scripts/build-qt-windows.sh --check   # only say whether the cache holds it (exit 0) or not (exit 1)
#
# ITEMBENCH_CACHE chooses the cache folder (default /var/cache/itembench).
# The first build takes about 20 minutes on 2 cores and 85 MB of disk for
# the result (about 1.5 GB while it builds; the sources and objects are
# removed afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$qt_version" ]; then
    echo "build-qt-windows: qt6-base-dev is not installed; scripts/install-deps.sh installs it" >&2
    exit 2
fi
upstream=${qt_version%%+*}
cache=${ITEMBENCH_CACHE:-/var/cache/itembench}
prefix=$cache/qt6-mingw64-$upstream
# What the prefix was built from; a prefix made otherwise is made again.
recipe="qt6-base $qt_version; x86_64-w64-mingw32 posix; Core Gui Widgets Test, windows platform; $(sha256sum cmake/mingw-w64-x86_64.cmake | cut -c1-16)"

holds_qt() {
    [ -f "$prefix/.itembench-recipe" ] && [ "$(cat "$prefix/.itembench-recipe")" = "$recipe" ] &&
        [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$prefix/plugins/platforms/qwindows.dll" ] &&
        [ -f "$prefix/bin/Qt6Widgets.dll" ] && [ -f "$prefix/bin/Qt6Test.dll" ]
}

if [ "${1:-}" = --check ]; then
    if holds_qt; then echo "$prefix"; exit 0; fi
    echo "build-qt-windows: no Qt for Windows in $prefix" >&2
    exit 1
fi
if holds_qt; then
    echo "build-qt-windows: Qt $upstream for Windows is ready in $prefix"
    echo "$prefix"
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "build-qt-windows: run as root, or install sudo" >&2; exit 2; }
    as_root=(sudo)
fi

echo "build-qt-windows: building Qt $upstream for 64-bit Windows into $prefix,"
echo "build-qt-windows: once: about 20 minutes on 2 cores (less with more), then kept for later runs"
start=$SECONDS

# Debian's MinGW C++ compiler of the posix flavour, and the source package.
need=()
for package in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev; do
    [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] || need+=("$package")
done
sources=/etc/apt/sources.list.d/itembench-deb-src.sources
if [ ! -f "$sources" ]; then
    # The source lines of the suites this machine already takes packages from.
    deb_src=$(for f in /etc/apt/sources.list.d/*.sources; do
        [ "$f" = "$sources" ] || sed -e 's/^Types: deb$/Types: deb-src/' "$f"
        echo
    done)
    if ! grep -q '^Types: deb-src' <<<"$deb_src"; then
        uri=$(awk '$1 == "deb" && $2 ~ /\/debian$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
        suite=$(awk '$1 == "deb" && $2 ~ /\/debian$/ { print $3; exit }' /etc/apt/sources.list 2>/dev/null || true)
        [ -n "$uri" ] || { echo "build-qt-windows: no Debian source found in this machine's apt sources" >&2; exit 2; }
        deb_src=$(printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$suite")
    fi
    printf '%s\n' "$deb_src" | "${as_root[@]}" tee "$sources" >/dev/null
    "${as_root[@]}" apt-get update -qq
elif ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
    "${as_root[@]}" apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

"${as_root[@]}" mkdir -p "$cache"
[ -w "$cache" ] || "${as_root[@]}" chown "$(id -u):$(id -g)" "$cache"
rm -rf "$cache"/qt-build.* # what a failed build left
work=$(mktemp -d "$cache/qt-build.XXXXXX")
# Kept when the build fails, so that its logs can be read.
failed() {
    echo "build-qt-windows: $1 failed; its log: $2 (the build folder $work is kept)" >&2
    grep -E -m 20 'error:|FAILED:' "$2" >&2 || tail -40 "$2" >&2
    exit 1
}
chmod 755 "$work" # apt-get source downloads as its own user where it can
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
(cd "$work" && apt-get source -qq "${sandbox[@]}" --download-only "qt6-base=$qt_version" >/dev/null &&
    dpkg-source -x --no-check ./*.dsc source) >"$work/source.log" 2>&1 || failed "fetching the source" "$work/source.log"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

rm -rf "$prefix"
# OpenGL stays in: the Windows platform plug-in of Qt 6.4 does not build
# without it.
cmake -S "$work/source" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DINPUT_openssl=no "${launcher[@]}" \
    >"$work/configure.log" 2>&1 || failed "configuring Qt" "$work/configure.log"
cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 || failed "building Qt" "$work/build.log"
cmake --install "$work/build" >"$work/install.log" 2>&1 || failed "installing Qt" "$work/install.log"
rm -rf "$work"
printf '%s\n' "$recipe" >"$prefix/.itembench-recipe"
holds_qt || { echo "build-qt-windows: the build left no complete Qt in $prefix" >&2; exit 1; }
took=$((SECONDS - start))
echo "build-qt-windows: Qt $upstream for Windows ready in $prefix after $((took / 60)) min $((took % 60)) s"
echo "$prefix"
