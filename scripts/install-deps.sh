#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Runs apt-get only when something is missing; uses sudo when not root, and
# without sudo names the missing packages and the command to run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ gcc-multilib
    qt6-base-dev qt6-base-dev-tools libgl-dev
    xvfb xauth fonts-dejavu-core fonts-wine fontconfig tzdata
    dpkg-dev
    gcc-mingw-w64-i686 gcc-mingw-w64-x86-64 wine wine64
    clang libclang-rt-14-dev
)
# 32-bit Windows item modules run in Wine's 32-bit half, from Debian's i386
# architecture.
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    packages+=(wine32:i386)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

add_i386=no
if [ "$(dpkg --print-architecture)" = amd64 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    add_i386=yes
fi

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        # A Debian set up with only a root password has no sudo: say what to
        # run as root instead of failing on the first sudo.
        as_root="apt-get update && apt-get install -y ${missing[*]}"
        [ "$add_i386" = yes ] && as_root="dpkg --add-architecture i386 && $as_root"
        echo "install-deps: missing packages: ${missing[*]}; run as root: su -c '$as_root'" >&2
        exit 1
    fi
    run_as_root=(sudo)
fi
if [ "$add_i386" = yes ]; then
    echo "Adding the i386 architecture (dpkg --add-architecture i386) for wine32"
    "${run_as_root[@]}" dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
