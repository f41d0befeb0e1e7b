#!/usr/bin/env bash
# Runs the 32-bit rows of the Windows module tests inside a small Debian
# virtual machine, for machines that cannot run 32-bit x86 code themselves
# (no IA-32 mode, no KVM): QEMU emulates a whole x86-64 processor, which does.
#
#   scripts/test-windows32-vm.sh [BUILD_DIR]      (default: build)
#   scripts/test-windows32-vm.sh --image-only     makes the image, runs nothing
#
# The image (Debian bookworm, its stock kernel, Wine with wine32, the Qt
# runtime, CMake's ctest) is made with debootstrap once and kept in
# $ITEMBENCH_VM_CACHE (default /var/cache/itembench-vm32); it is made anew
# when what it is made from changes. Each run copies the build's programs,
# Windows hosts and test modules in, boots the image (KVM when available,
# software emulation otherwise), runs the Windows tests with only their
# 32-bit rows, and shows ctest's report. Exit status: ctest's inside the
# machine; 2 when the machine could not be made or did not report.
#
# KVM is used where it boots a machine (tried first: 30 s at most);
# ITEMBENCH_VM_ACCEL=tcg or =kvm chooses without trying.
# Needs root (debootstrap, chroot); installs qemu-system-x86 and
# debootstrap when missing. Under software emulation: about 10 minutes to
# make the image, then about 10 minutes a run.
set -euo pipefail
cd "$(dirname "$0")/.."

image_only=no
if [ "${1:-}" = --image-only ]; then
    image_only=yes
    shift
fi
build_dir=$(realpath "${1:-build}")
cache=${ITEMBENCH_VM_CACHE:-/var/cache/itembench-vm32}
run_timeout=${ITEMBENCH_VM_TIMEOUT:-3600}
suite=bookworm

say() { echo "vm32: $*"; }
fail() {
    echo "vm32: $*" >&2
    exit 2
}
elapsed() { echo "$((SECONDS / 60))m$((SECONDS % 60))s"; }

[ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap and chroot need it"
[ "$(dpkg --print-architecture)" = amd64 ] || fail "made for amd64 machines"
[ "$image_only" = yes ] || for file in itembench windows_host/item-host-32.exe tests/windows_modules/item_fixture_echo_32.dll \
    tests/windows_modules/tst_windowsmodules; do
    [ -e "$build_dir/$file" ] || fail "$build_dir/$file is missing: build first (scripts/build.sh)"
done

# The image's packages. Debian's wine needs wine32 for 32-bit programs,
# the test programs Qt's runtime with its offscreen platform, and run names
# a DLL's frames with llvm-symbolizer (the llvm package).
vm_packages=(
    linux-image-amd64 initramfs-tools e2fsprogs
    wine wine64 wine32:i386 fonts-wine
    libqt6widgets6 libqt6test6 qt6-qpa-plugins fontconfig fonts-dejavu-core
    cmake llvm
)
# Raised by hand when the way the image is made changes.
recipe_version=1

missing=()
for tool in qemu-system-x86_64:qemu-system-x86 debootstrap:debootstrap mkfs.ext4:e2fsprogs; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Debian archives this machine's apt uses, so that the image gets the
# same versions (and the same mirror or proxy) as the build.
mapfile -t archives < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' \
    | awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | sort -u)
[ ${#archives[@]} -gt 0 ] || { apt-get update -qq && mapfile -t archives < <(apt-get indextargets \
    --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' \
    | awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | sort -u); }
main_archive=$(printf '%s\n' "${archives[@]}" | awk -v s="$suite" '$2 == s {print $1; exit}')
[ -n "$main_archive" ] || fail "apt knows no Debian $suite archive on this machine"

inputs=$(printf '%s\n' "recipe $recipe_version" "${vm_packages[@]}" "${archives[@]}")
inputs_hash=$(sha256sum <<<"$inputs" | cut -c1-16)
image=$cache/root-$inputs_hash.ext4

make_image() {
    local rootfs=$cache/rootfs-building
    say "making the image in $cache (about 10 minutes; once, until its inputs change)"
    mkdir -p "$cache"
    umount -R "$rootfs/proc" 2>/dev/null || true
    rm -rf "$rootfs" "$cache"/root-*.ext4 "$cache"/vmlinuz "$cache"/initrd.img
    # shellcheck disable=SC2317
    cleanup_rootfs() { umount -R "$rootfs/proc" "$rootfs/sys" "$rootfs/dev" 2>/dev/null || true; }
    trap cleanup_rootfs EXIT
    debootstrap --variant=minbase "$suite" "$rootfs" "$main_archive" \
        | awk '/^I: (Retrieving|Validating|Unpacking|Configuring) / {n++; if (n % 40 == 0) print "  debootstrap: " $0; next} /^[EW]:/' \
        || fail "debootstrap failed"
    say "base system ready ($(elapsed)); adding Wine, Qt and the kernel"
    : >"$rootfs/etc/apt/sources.list"
    for archive in "${archives[@]}"; do
        echo "deb ${archive% *} ${archive#* } main" >>"$rootfs/etc/apt/sources.list"
    done
    mount -t proc proc "$rootfs/proc"
    mount --rbind /sys "$rootfs/sys"
    mount --rbind /dev "$rootfs/dev"
    chroot "$rootfs" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive sh -ec "
        dpkg --add-architecture i386
        apt-get update -qq
        apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 ${vm_packages[*]} \
            >/var/log/itembench-install.log 2>&1 || { tail -n 30 /var/log/itembench-install.log; exit 1; }
        echo \"  \$(grep -c '^Setting up ' /var/log/itembench-install.log) packages installed\"
        apt-get clean
        rm -rf /var/lib/apt/lists/*
    " || fail "installing the image's packages failed"
    cleanup_rootfs
    trap - EXIT
    cp "$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -1)" "$cache/vmlinuz"
    cp "$(ls "$rootfs"/boot/initrd.img-* | sort -V | tail -1)" "$cache/initrd.img"
    cat >"$rootfs/sbin/itembench-vm-init" <<'EOF'
#!/bin/sh
# First process of the test machine: mounts what programs expect, runs the
# script that came on the second disk, and switches the machine off.
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mkdir -p /payload
mount /dev/vdb /payload && sh /payload/inside.sh
echo "vm32-exit-status: $?"
sync
echo o >/proc/sysrq-trigger
sleep 60
EOF
    chmod 755 "$rootfs/sbin/itembench-vm-init"
    echo itembench-vm32 >"$rootfs/etc/hostname"
    mkfs.ext4 -q -F -L root -d "$rootfs" "$image.part" 6G >/dev/null || fail "mkfs.ext4 failed"
    mv "$image.part" "$image"
    rm -rf "$rootfs"
    say "image ready ($(elapsed))"
}

[ -f "$image" ] || make_image
[ "$image_only" = no ] || exit 0

# The second disk: the build's programs at the build's own path (the tests
# name their programs and modules by absolute path), ctest's files, the
# script that runs inside.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$work/payload
mkdir -p "$payload/build"
(
    cd "$build_dir"
    # Programs, libraries, plug-ins, Windows hosts and modules, test
    # definitions; not object files, and not the tests' Wine prefix.
    find . -path ./CMakeFiles -prune -o -path '*/xdg-data' -prune -o -path '*/CMakeFiles' -prune -o -type f \
        \( -name '*.exe' -o -name '*.dll' -o -name '*.so' -o -name '*.so.*' -o -name CTestTestfile.cmake \
        -o -name '*.cmake' -o -perm -u+x \) -print0 \
        | tar --null -T - -cf - | tar -xf - -C "$payload/build"
)
cp tests/windows_modules/stop_wineserver.cmake "$payload/" 2>/dev/null || true
# Everything takes several times longer in an emulated machine: so may
# each test.
find "$payload/build" -name CTestTestfile.cmake -exec \
    perl -pi -e 's/(TIMEOUT) "(\d+)"/$1 . " \"" . ($2 * 5) . "\""/ge' {} +
cat >"$payload/inside.sh" <<EOF
set -u
echo "vm32: machine up; \$(nproc) processor(s), kernel \$(uname -r)"
mkdir -p '$build_dir'
mount --bind /payload/build '$build_dir'
# The source tree's scripts the tests call at their source path.
mkdir -p '$(realpath tests/windows_modules)'
cp /payload/stop_wineserver.cmake '$(realpath tests/windows_modules)/'
export HOME=/root LANG=C.UTF-8 ITEMBENCH_TEST_WINDOWS_BITS=32
# One emulated processor makes a Wine prefix in minutes: more than Qt Test's
# own five minutes a test function.
export QTEST_FUNCTION_TIMEOUT=1800000
cd '$build_dir'
missing=\$(for program in itembench tests/windows_modules/tst_*; do ldd "\$program" | grep 'not found'; done | sort -u)
if [ -n "\$missing" ]; then
    echo "vm32: libraries missing in the image (add their packages to vm_packages):"
    echo "\$missing"
    exit 2
fi
# First the prefix (the fixture test that makes it)...
ctest --test-dir '$build_dir' -R '^tst_wineprefix\$' --output-on-failure
prefix_status=\$?
# ...then Wine started once and kept up, as on a machine in use: the first
# start of Wine's services takes minutes here, longer than a host may take
# to greet...
export WINEPREFIX='$build_dir/tests/windows_modules/xdg-data/itembench/wine' WINEDEBUG=-all
setsid /usr/lib/wine/wine64 '$build_dir/windows_host/item-host-64.exe' --keep-warm 3600 </dev/null >/dev/null 2>&1 &
started=\$(date +%s)
/usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1
wine 'C:\\windows\\syswow64\\cmd.exe' /c exit </dev/null >/dev/null 2>&1
echo "vm32: Wine up in \$((\$(date +%s) - started)) s"
unset WINEPREFIX WINEDEBUG
# ...then the 32-bit rows of the Windows tests, the prefix left as made.
ctest --test-dir '$build_dir' -L windows -E '^tst_wineprefix\$' -FS wine_prefix --output-on-failure
tests_status=\$?
[ "\$prefix_status" -eq 0 ] && [ "\$tests_status" -eq 0 ]
EOF
# Room for the Wine prefix the tests make in the build folder: Wine copies
# its libraries into it, both halves, nearly a gigabyte. A full disk leaves
# the 32-bit half and the registry unwritten, and every 32-bit program then
# fails to load kernel32.dll. The file is sparse: unused room costs nothing.
payload_size=$(($(du -sm "$payload" | cut -f1) * 2 + 3072))
mkfs.ext4 -q -F -L payload -d "$payload" "$work/payload.ext4" "${payload_size}M" >/dev/null || fail "mkfs.ext4 of the payload failed"

# KVM is used where it really runs a machine: under some hypervisors
# /dev/kvm is there and a guest never gets to its first line. The kernel
# alone, with no disk, prints its banner and stops within seconds.
kvm_boots() {
    [ -w /dev/kvm ] || return 1
    timeout 30 qemu-system-x86_64 -machine q35 -accel kvm -cpu host -smp 1 -m 512 -nodefaults -display none \
        -no-reboot -serial stdio -kernel "$cache/vmlinuz" -append "console=ttyS0 panic=-1" \
        </dev/null >"$work/kvm-probe.log" 2>&1
    grep -q "Linux version" "$work/kvm-probe.log"
}
# Under emulation, QEMU's own model: with "max" the emulation mishandles
# the return from Wine's system call dispatcher and the guest kernel oopses.
accel=tcg
cpu=qemu64
if [ -z "${ITEMBENCH_VM_ACCEL:-}" ] && [ -w /dev/kvm ]; then
    if kvm_boots; then
        accel=kvm
        cpu=host
    else
        say "/dev/kvm is there but starts no machine here (nested virtualisation?): software emulation instead"
    fi
fi
# ITEMBENCH_VM_ACCEL=tcg emulates where KVM works too, as a machine
# without it would.
case ${ITEMBENCH_VM_ACCEL:-} in
'' | tcg) ;;
kvm)
    [ -w /dev/kvm ] || fail "ITEMBENCH_VM_ACCEL=kvm, but /dev/kvm cannot be used here"
    accel=kvm
    cpu=host
    ;;
*) fail "ITEMBENCH_VM_ACCEL is kvm or tcg, not '$ITEMBENCH_VM_ACCEL'" ;;
esac
say "booting ($accel, 1 processor, 2 GiB); the tests' output follows"
log=$work/console.log
set +e
timeout --foreground "$run_timeout" qemu-system-x86_64 -machine q35 -accel "$accel" -cpu "$cpu" -smp 1 -m 2048 \
    -nodefaults -display none -no-reboot -serial stdio \
    -kernel "$cache/vmlinuz" -initrd "$cache/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/itembench-vm-init quiet panic=-1 loglevel=3" \
    -drive "file=$image,if=virtio,format=raw,snapshot=on" \
    -drive "file=$work/payload.ext4,if=virtio,format=raw" \
    </dev/null 2>&1 | stdbuf -oL tr -d '\r' | tee "$log"
qemu_status=${PIPESTATUS[0]}
set -e
status=$(sed -n 's/^vm32-exit-status: \([0-9]*\).*/\1/p' "$log" | tail -1)
if [ -z "$status" ]; then
    [ "$qemu_status" -eq 124 ] && fail "the machine did not finish within ${run_timeout} s ($(elapsed))"
    fail "the machine ended without a report (QEMU status $qemu_status, $(elapsed))"
fi
say "finished in $(elapsed), ctest's exit status $status"
exit "$status"
