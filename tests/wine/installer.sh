#!/usr/bin/env bash
# The installer under Wine, silently: /S installs without administrator
# rights under the user's local programs folder, with a Start-menu entry and
# an uninstall entry; the uninstaller, also with /S, removes all of that and
# leaves config.json (and so the folder that holds it).
#
#   installer.sh SETUP TEMPLATE_PREFIX ZIP
set -euo pipefail
setup=$1
template=$2
zip=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-installer.XXXXXX")
export WINEPREFIX=$scratch/wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$XDG_DATA_HOME"
cp -a "$template" "$WINEPREFIX"
login=$(cd "$WINEPREFIX/drive_c/users" && ls | grep -vx Public | head -n1)
profile="$WINEPREFIX/drive_c/users/$login"
folder="$profile/AppData/Local/Programs/chatsweep"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/chatsweep.lnk"
key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\chatsweep'

wine "$setup" /S || fail "the installer failed"
wineserver -w
[[ -f $folder/chatsweep.exe ]] || fail "nothing installed in $folder"
# What was installed is the zip's folder, file for file, and the uninstaller.
unzip -q "$zip" -d "$scratch/zip"
diff -r "$scratch"/zip/chatsweep-*-windows-x64 "$folder" | grep -vx "Only in $folder: uninstall.exe" >&2 &&
    fail "the installed folder is not the zip's"
[[ -f $folder/uninstall.exe ]] || fail "no uninstaller"
[[ -f $shortcut ]] || fail "no Start-menu entry"
grep -q "^\[$key\]" "$WINEPREFIX/user.reg" || fail "no uninstall entry for the user"
if grep -q "^\[$key\]" "$WINEPREFIX/system.reg"; then
    fail "the uninstall entry is machine-wide"
fi

printf '{"users": []}' >"$folder/config.json"
wine "$folder/uninstall.exe" /S || fail "the uninstaller failed"
# It runs on from a copy in the temporary folder and ends later.
for _ in $(seq 100); do
    [[ -e $folder/chatsweep.exe || -e $shortcut ]] || break
    sleep 0.1
done
wineserver -w
left=$(cd "$folder" && find . -mindepth 1 | sort)
[[ $left == ./config.json ]] || fail "after uninstalling, the folder holds: $left"
[[ $(cat "$folder/config.json") == '{"users": []}' ]] || fail "config.json changed"
[[ ! -e $shortcut ]] || fail "the Start-menu entry is still there"
if grep -q "^\[$key\]" "$WINEPREFIX/user.reg"; then
    fail "the uninstall entry is still there"
fi
echo "installed silently per user with a Start-menu entry; uninstalled silently, config.json kept"
