#!/usr/bin/env bash
# Every program and DLL of the zip imports from Windows only what Windows 7
# has: each system DLL it names, and each function it takes from one, must
# stand in LIST (windows7-imports.txt).  The zip's own DLLs (Qt's, MinGW's)
# are checked the same way, as binaries of their own.
#
#   windows7_imports.sh ZIP LIST
set -euo pipefail
zip=$1
list=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-imports.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch"
folder=$(echo "$scratch"/chatsweep-*-windows-x64)
mapfile -t binaries < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
((${#binaries[@]} > 0)) || { echo "FAIL: no program in the zip" >&2; exit 1; }
# The zip's own DLLs, lower case: not Windows'.
shipped=$(for b in "${binaries[@]}"; do basename "$b"; done | tr 'A-Z' 'a-z')
grep -v '^#' "$list" | awk 'NF == 2 { print $1 " " $2 }' | sort -u >"$scratch/allowed"
bad=0
for binary in "${binaries[@]}"; do
    x86_64-w64-mingw32-objdump -p "$binary" |
        awk '/DLL Name:/ { dll = tolower($3); next }
             dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll, $3 }
             dll && /^\t[0-9a-f]+\t +[0-9]+ *$/ { print dll, "<by ordinal>" }' |
        sort -u >"$scratch/imports"
    while read -r dll function; do
        grep -qx "$dll" <<<"$shipped" && continue
        if ! grep -qx "$dll $function" "$scratch/allowed"; then
            echo "FAIL: $(basename "$binary") imports $function from $dll, not known to be in Windows 7" >&2
            bad=1
        fi
    done <"$scratch/imports"
done
((bad == 0)) || exit 1
echo "${#binaries[@]} programs and DLLs import only what Windows 7 has"
