#!/usr/bin/env bash
# The portable zip holds one folder with exactly what the program needs, as
# windeployqt would deploy it: chatsweep.exe, its forms, the Qt and MinGW
# runtime DLLs it imports and the four plugins it loads; nothing else.  The
# exe is a GUI program with our icon and version information and carries no
# manifest (one declaring the DPI awareness would break Qt's own).
#
#   package_contents.sh ZIP VERSION
set -euo pipefail
zip=$1
version=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
top="chatsweep-$version-windows-x64"
expected="$top/
$top/Qt5Core.dll
$top/Qt5Gui.dll
$top/Qt5Svg.dll
$top/Qt5Widgets.dll
$top/chatsweep.exe
$top/iconengines/
$top/iconengines/qsvgicon.dll
$top/imageformats/
$top/imageformats/qsvg.dll
$top/libgcc_s_seh-1.dll
$top/libstdc++-6.dll
$top/libwinpthread-1.dll
$top/platforms/
$top/platforms/qwindows.dll
$top/styles/
$top/styles/qwindowsvistastyle.dll
$top/ui/
$top/ui/config.ui
$top/ui/main.ui"
# Forms or translations that the install rules add land in ui/ and the
# program folder and are the program's own: the list of DLLs and plugins is
# what must not grow.
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort)
diff -u <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$listed") >&2 ||
    fail "the zip does not hold exactly the program folder"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" "$top/chatsweep.exe" -d "$scratch"
exe="$scratch/$top/chatsweep.exe"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "chatsweep.exe is not a GUI program"
# Resource strings are UTF-16.
strings=$(strings -e l "$exe")
for text in ProductName chatsweep FileVersion "$version" FileDescription; do
    grep -qxF "$text" <<<"$strings" || fail "no \"$text\" in the version information"
done
# Our icon: its images are PNGs (render-icon writes them so).
x86_64-w64-mingw32-objdump -s -j .rsrc "$exe" >"$scratch/rsrc"
grep -q 'PNG' "$scratch/rsrc" || fail "no icon images in the resources"
if grep -aq '<assembly' "$exe"; then
    fail "chatsweep.exe carries a manifest"
fi
echo "the zip holds exactly the program folder; the exe is a GUI program with icon and version, no manifest"
