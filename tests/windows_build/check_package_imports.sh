#!/bin/sh
# check_package_imports.sh <objdump> <zip> <file...>
# The Windows package holds every DLL its programs and DLLs import, unless
# Windows itself has it, and the files named (what a user needs beyond the
# programs). An import missing from the zip is what makes a program fail to
# start on a clean machine with nothing but a message box.
set -u
objdump=$1
zip=$2
shift 2
list=$(mktemp)
unpacked=$(mktemp -d)
trap 'rm -rf "$list" "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked" || exit 1
unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' >"$list"

# DLLs of a Windows 10 installation, as Qt and MinGW programs import them.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comdlg32.dll
 ws2_32.dll winmm.dll imm32.dll dwmapi.dll uxtheme.dll version.dll netapi32.dll userenv.dll shlwapi.dll mpr.dll
 wtsapi32.dll setupapi.dll crypt32.dll msvcrt.dll psapi.dll d3d9.dll d3d11.dll d3d12.dll dxgi.dll dwrite.dll
 d2d1.dll bcrypt.dll authz.dll ntdll.dll winspool.drv comctl32.dll secur32.dll iphlpapi.dll opengl32.dll
 dbghelp.dll shcore.dll "
status=0
for name in $(cat "$list"); do
    case "$name" in *.exe|*.dll) ;; *) continue ;; esac
    for import in $("$objdump" -p "$unpacked"/*/"$name" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        lower=$(printf '%s' "$import" | tr 'A-Z' 'a-z')
        case "$lower" in api-ms-win-*) continue ;; esac
        case " $(echo $system_dlls) " in *" $lower "*) continue ;; esac
        # Windows looks beside the program; Qt's plug-ins, in folders below,
        # get theirs from there too.
        if ! grep -v / "$list" | tr 'A-Z' 'a-z' | grep -qx "$lower"; then
            echo "$name imports $import, which is neither in the package nor part of Windows"
            status=1
        fi
    done
done
for needed in "$@"; do
    if ! grep -qx "$needed" "$list"; then
        echo "the package lacks $needed"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "$(wc -l <"$list") files; every import is in the package or in Windows"
exit "$status"
