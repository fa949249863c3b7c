#!/usr/bin/env bash
# The portable zip holds one folder with exactly what the program needs, as
# windeployqt would deploy it: chatsweep.exe, its forms, the Qt and MinGW
# runtime DLLs it imports and the four plugins it loads; nothing else.  The
# exe is a GUI program with our icon, version information naming its makers,
# and a manifest (as the invoker, Windows 7 to 11) that declares no DPI
# awareness (which would break Qt's own).  Every binary is stripped.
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
$top/chatsweep-cli.exe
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
unzip -q "$zip" -d "$scratch"
exe="$scratch/$top/chatsweep.exe"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "chatsweep.exe is not a GUI program"
# The console program keeps its console: scripts read its output and status.
x86_64-w64-mingw32-objdump -p "$scratch/$top/chatsweep-cli.exe" | grep 'Subsystem' |
    grep -F '(Windows CUI)' >/dev/null || fail "chatsweep-cli.exe is not a console program"
# Resource strings are UTF-16.
strings=$(strings -e l "$exe")
for text in ProductName chatsweep FileVersion "$version" FileDescription CompanyName \
    "chatsweep developers" LegalCopyright; do
    grep -qxF "$text" <<<"$strings" || fail "no \"$text\" in the version information"
done
# Our icon: its images are PNGs (render-icon writes them so).
x86_64-w64-mingw32-objdump -s -j .rsrc "$exe" >"$scratch/rsrc"
grep -q 'PNG' "$scratch/rsrc" || fail "no icon images in the resources"
manifest=$(tr -d '\n' <"$exe" | grep -ao '<assembly.*</assembly>' | head -n1 || true)
[[ -n $manifest ]] || fail "chatsweep.exe carries no manifest"
grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || fail "the manifest is not asInvoker"
for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "supportedOS Id=\"{$os}\"" <<<"$manifest" || fail "the manifest lacks supportedOS $os"
done
if grep -qi 'dpiAware' <<<"$manifest"; then
    fail "the manifest declares the DPI awareness, which is Qt's to set"
fi
while read -r binary; do
    if grep -q '\.debug_' <<<"$(x86_64-w64-mingw32-objdump -h "$binary")"; then
        fail "${binary#"$scratch/"} is not stripped"
    fi
done < <(find "$scratch/$top" -type f \( -name '*.exe' -o -name '*.dll' \))
echo "the zip holds exactly the program folder; the exe is a GUI program with icon, version and" \
     "manifest; every binary is stripped"
