#!/bin/sh
# check_installer.sh <wine> <setup.exe> <zip>, with WINEPREFIX set.
# Installs silently into Program Files, finds there the zip's files, the
# uninstaller, its Start-menu entries and its registry entry; uninstalls
# silently and finds all of them gone, but not a file a user put beside.
set -u
wine=$1
setup=$2
zip=$3
folder='C:\Program Files\itembench'
installed="$WINEPREFIX/drive_c/Program Files/itembench"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/itembench"
# Asked in the 64-bit view, where the installer writes: Wine's reg.exe
# looks in the 32-bit one unless told.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\itembench'
expected=$(mktemp)
found=$(mktemp)
trap 'rm -f "$expected" "$found"' EXIT
fail() {
    echo "check_installer: $*"
    exit 1
}
files_in() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

rm -rf "$installed" "$start_menu"
"$wine" "$setup" /S "/D=$folder" || fail "setup.exe /S ended with status $?"
[ -d "$installed" ] || fail "nothing was installed in $installed"
{ unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$'; echo uninstall.exe; } | LC_ALL=C sort >"$expected"
files_in "$installed" >"$found"
diff -u "$expected" "$found" || fail "the installed files are not the zip's files and the uninstaller"
[ -f "$start_menu/Удалить itembench.lnk" ] || fail "no Start-menu entry for the uninstaller in $start_menu"
[ -f "$start_menu/Руководство автора модулей.lnk" ] || fail "no Start-menu entry for the guide in $start_menu"
if [ -f "$installed/itembench.exe" ]; then
    [ -f "$start_menu/itembench.lnk" ] || fail "no Start-menu entry for the bench window"
    grep -qa "itembenchw.exe" "$start_menu/itembench.lnk" || fail "the Start-menu entry does not open itembenchw.exe"
fi
"$wine" reg query "$uninstall_key" /v UninstallString /reg:64 >/dev/null 2>&1 || fail "no uninstaller registered under $uninstall_key"

echo "notes" >"$installed/notes.txt"
"$wine" "$installed/uninstall.exe" /S || fail "uninstall.exe /S ended with status $?"
# The uninstaller runs on from a copy of itself and returns at once; its
# own file is the last it removes.
waited=0
while [ -f "$installed/uninstall.exe" ] && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
[ "$(files_in "$installed")" = notes.txt ] || fail "after uninstalling, $installed holds: $(files_in "$installed")"
[ -e "$start_menu" ] && fail "the Start-menu folder $start_menu is still there"
"$wine" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 && fail "$uninstall_key is still there"
rm -rf "$installed"
echo "installed $(wc -l <"$expected") files, uninstalled them"
