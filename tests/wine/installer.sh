#!/usr/bin/env bash
# The installer under Wine, silently: /S installs without administrator
# rights under the user's local programs folder, with a Start-menu entry and
# an uninstall entry that names its publisher, icon, size and web page (and
# the installer is DPI aware); the uninstaller, also with /S, removes all of
# that and leaves config.json and the record of the last clean.  While
# chatsweep runs, neither touches a file and both exit non-zero.  An upgrade
# over an older version removes the files that only the older one had.
#
#   installer.sh SETUP TEMPLATE_PREFIX ZIP NSI LISTS_DIR ICON LICENSE
#
# LISTS_DIR holds the file lists tools/package-windows made the installer
# with; from them the test makes an "older version" that has one more file.
set -euo pipefail
setup=$1
template=$2
zip=$3
nsi=$4
lists=$5
icon=$6
license=$7
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-installer.XXXXXX")
export WINEPREFIX=$scratch/wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data
# The wineserver's folder (wine-*/server-*) goes with the scratch folder.
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$XDG_DATA_HOME"
source "$(dirname "$0")/prefix.sh"
copy_wine_prefix "$template" "$WINEPREFIX"
login=$(cd "$WINEPREFIX/drive_c/users" && ls | grep -vx Public | head -n1)
profile="$WINEPREFIX/drive_c/users/$login"
folder="$profile/AppData/Local/Programs/chatsweep"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/chatsweep.lnk"
key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\chatsweep'

# The uninstaller runs on from a copy in the temporary folder: waits until
# the program folder holds only what must stay.
wait_uninstalled() {
    for _ in $(seq 100); do
        [[ -e $folder/chatsweep.exe || -e $shortcut ]] || break
        sleep 0.1
    done
    wineserver -w
}
# The uninstall entry's section of user.reg.
entry() { sed -n "/^\[$key\]/,/^\[/p" "$WINEPREFIX/user.reg"; }

# Sharp at 150 %: the installer's own manifest says it is DPI aware.
strings "$setup" | grep '<dpiAware[^>]*>true</dpiAware>' >/dev/null || fail "the installer is not DPI aware"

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
for value in '"Publisher"="chatsweep developers"' \
             '"URLInfoAbout"="https://github.com/chatsweep/chatsweep"' \
             '"NoModify"=dword:00000001' '"NoRepair"=dword:00000001'; do
    grep -qxF "$value" <<<"$(entry)" || fail "the uninstall entry lacks $value: $(entry)"
done
grep -q '^"DisplayIcon"=".*chatsweep\.exe,0"$' <<<"$(entry)" || fail "no DisplayIcon: $(entry)"
size=$(entry | sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p')
installed_kb=$(du -sk "$folder" | cut -f1)
[[ -n $size ]] && (($((16#$size)) > installed_kb / 2 && $((16#$size)) <= installed_kb * 2)) ||
    fail "EstimatedSize ${size:-missing} (KB, hex) is not the folder's $installed_kb KB"

# While chatsweep runs (on a screen of its own), neither the installer nor
# the uninstaller touches a file, and both say so in their exit status.
printf '{"users": []}' >"$folder/config.json"
command -v Xvfb >/dev/null || fail "Xvfb is needed to run chatsweep.exe"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    sleep 0.05
done
[[ -s $scratch/display ]] || fail "Xvfb did not start"
(cd "$folder" && DISPLAY=":$(head -n1 "$scratch/display")" exec wine chatsweep.exe) \
    >"$scratch/chatsweep.log" 2>&1 &
running=$!
# Wine's tasklist lists nothing: the Linux processes of this prefix.
ours_running() {
    local pid
    for pid in $(pgrep -x chatsweep.exe); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            return 0
    done
    return 1
}
for _ in $(seq 150); do
    ours_running && break
    sleep 0.2
done
ours_running || fail "chatsweep.exe did not start: $(cat "$scratch/chatsweep.log")"
sleep 2 # past its start, where it takes the mark
(cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$scratch/files"
status=0
wine "$setup" /S || status=$?
((status == 2)) || fail "the installer, run silently while chatsweep runs, exited $status"
# Run in place (_?=), the uninstaller's own status is seen.  Run the usual
# way it hands over to a copy of itself and ends at once with 0, before any
# of our script runs (NSIS does so): the copy refuses all the same.
status=0
wine "$folder/uninstall.exe" /S _?="$(printf 'C:\\users\\%s\\AppData\\Local\\Programs\\chatsweep' "$login")" ||
    status=$?
((status == 2)) || fail "the uninstaller, run silently while chatsweep runs, exited $status"
wine "$folder/uninstall.exe" /S || true
sleep 3 # the copy's turn
(cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | diff "$scratch/files" - >&2 ||
    fail "files changed while chatsweep ran"
[[ -f $shortcut ]] || fail "the Start-menu entry went while chatsweep ran"
wine taskkill /f /im chatsweep.exe >/dev/null 2>&1 || true
wait "$running" 2>/dev/null || true

# Uninstalled: only config.json and the clean record stay.
printf 'record\n' >"$folder/last-clean.record"
wine "$folder/uninstall.exe" /S || fail "the uninstaller failed"
wait_uninstalled
left=$(cd "$folder" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $left == './config.json ./last-clean.record ' ]] || fail "after uninstalling, the folder holds: $left"
[[ $(cat "$folder/config.json") == '{"users": []}' ]] || fail "config.json changed"
[[ ! -e $shortcut ]] || fail "the Start-menu entry is still there"
if grep -q "^\[$key\]" "$WINEPREFIX/user.reg"; then
    fail "the uninstall entry is still there"
fi

# An upgrade: an "older version" with one file more, installed first; the
# new one removes that file by the older uninstaller's own list, keeps the
# settings and the record, and is complete.
printf 'old\n' >"$scratch/old-only.txt"
cp "$lists/install.nsh" "$scratch/old-install.nsh"
cp "$lists/remove.nsh" "$scratch/old-remove.nsh"
printf 'SetOutPath "$INSTDIR"\nFile "%s"\n' "$scratch/old-only.txt" >>"$scratch/old-install.nsh"
printf 'Delete "$INSTDIR\\old-only.txt"\n' >>"$scratch/old-remove.nsh"
makensis -V1 -DVERSION=0.0.1 -DOUTFILE="$scratch/old-setup.exe" -DICON="$icon" -DLICENSE="$license" \
    -DPUBLISHER="chatsweep developers" -DHOMEPAGE=https://github.com/chatsweep/chatsweep \
    -DINSTALL_FILES="$scratch/old-install.nsh" -DREMOVE_FILES="$scratch/old-remove.nsh" "$nsi" ||
    fail "cannot make the older installer"
wine "$scratch/old-setup.exe" /S || fail "the older installer failed"
wineserver -w
[[ -f $folder/old-only.txt ]] || fail "the older version lacks its own file"
wine "$setup" /S || fail "the upgrade failed"
wineserver -w
[[ ! -e $folder/old-only.txt ]] || fail "the upgrade left the older version's file"
[[ $(cat "$folder/config.json") == '{"users": []}' ]] || fail "the upgrade changed config.json"
[[ -f $folder/last-clean.record ]] || fail "the upgrade removed the clean record"
diff -r "$scratch"/zip/chatsweep-*-windows-x64 "$folder" |
    grep -vxE "Only in $folder: (uninstall.exe|config.json|last-clean.record)" >&2 &&
    fail "after the upgrade the folder is not the zip's"
grep -qxF '"DisplayVersion"="0.0.1"' <<<"$(entry)" && fail "the entry still names the older version"
echo "installed silently per user with a full uninstall entry; refused while chatsweep ran;" \
     "upgraded over an older version; uninstalled silently, config.json and the record kept"
