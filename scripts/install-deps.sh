#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Runs apt-get only when something is missing; uses sudo when not root, and
# without sudo names the missing packages and the command to run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ gcc-multilib
    # Compiled objects shared between rebuilds and build trees.
    ccache
    qt6-base-dev qt6-base-dev-tools libgl-dev
    xvfb xauth
    # The tests of itembench record play the person with real X events.
    xdotool
    # A session bus started on demand under a display (dbus-launch), and one
    # made for a command (dbus-run-session): CI set-ups the tests run under.
    dbus-x11 dbus-bin
    fonts-dejavu-core fonts-wine fontconfig tzdata
    # A Russian locale made in a test, with the C library's translations:
    # the command line stays English under it.
    locales libc-l10n
    # The Debian package: dpkg-deb and dpkg-shlibdeps, and file for CPack's
    # dependency scan.
    dpkg-dev file
    gcc-mingw-w64-i686 gcc-mingw-w64-x86-64 wine wine64
    # The Windows build: C++ for Windows, with the posix threads Qt needs;
    # its package, a zip and an NSIS installer, and their tests.
    g++-mingw-w64-x86-64-posix nsis zip unzip
    # A picture of the bench window under Xvfb through Wine (import).
    imagemagick
    clang libclang-rt-14-dev
    # bench_waits watches windows being mapped.
    libxcb1-dev
    # itembench check --memcheck runs the item host under memcheck.
    valgrind
    # Crash places: libunwind walks a crashed host's stack, libdw names the
    # frames' functions and source lines.
    pkg-config libdw-dev libunwind-dev
    # llvm-symbolizer names a Windows module's frames from the DWARF that
    # MinGW writes into a DLL, which libdw does not read.
    llvm
    # The HTML report of itembench check is tested in a headless browser.
    chromium
    # itembench test reads its files of item tests with toml++.
    libtomlplusplus-dev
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

# apt-get is quiet; a line every few percent says it is still at work.
# Plain bash, so that it needs nothing that may not be installed yet.
show_progress() {
    local line total=0 fetched=0 unpacked=0 set_up=0 step=1
    while IFS= read -r line; do
        case $line in
        *" newly installed"*)
            total=${line#*upgraded, }
            total=${total%% newly installed*}
            [[ $total =~ ^[0-9]+$ ]] || total=0
            step=$((total / 10 > 0 ? total / 10 : 1))
            echo "  $total packages in all (with what they depend on)"
            ;;
        Get:*)
            fetched=$((fetched + 1))
            ((fetched % (step * 2) == 0)) && echo "  downloaded $fetched of about $total"
            ;;
        Unpacking\ *)
            unpacked=$((unpacked + 1))
            ((unpacked % step == 0)) && echo "  unpacked $unpacked of $total"
            ;;
        Setting\ up\ *)
            set_up=$((set_up + 1))
            ((set_up % step == 0)) && echo "  set up $set_up of $total (${line#Setting up })"
            ;;
        E:* | W:* | *rror*) echo "  $line" ;;
        esac
    done
    return 0
}

echo "Installing ${#missing[@]} packages and what they need: ${missing[*]}"
echo "  (on a fresh machine usually 5-15 minutes, most of it unpacking Qt, Wine, MinGW and Clang)"
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Use-Pty=0 \
    "${missing[@]}" | show_progress
echo "Installed: ${missing[*]}"
