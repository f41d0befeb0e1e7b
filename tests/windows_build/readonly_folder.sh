#!/bin/sh
# readonly_folder.sh make|remove <folder>: an install folder that takes no
# new files, with a settings file in it, for a Windows test under Wine.
# Wine lets root past a folder's mode, so for root the folder is also made
# immutable where the file system allows it; elsewhere the test says it
# could not be given one.
set -u
action=$1
folder=$2
remove() {
    [ -d "$folder" ] || return 0
    chattr -i "$folder" 2>/dev/null
    chmod 0755 "$folder" && rm -rf "$folder"
}
case "$action" in
make)
    remove
    mkdir -p "$folder" && printf '[SpinEdit1]\nValue=7\n' >"$folder/itembench.ini" || exit 1
    chmod 0555 "$folder" || exit 1
    if [ "$(id -u)" -eq 0 ]; then
        chattr +i "$folder" 2>/dev/null || echo "readonly_folder: $folder is read-only by its mode only, which root passes"
    fi
    ;;
remove)
    remove
    ;;
*)
    echo "usage: readonly_folder.sh make|remove <folder>" >&2
    exit 2
    ;;
esac
