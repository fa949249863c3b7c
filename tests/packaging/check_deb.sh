#!/usr/bin/env bash
# The Debian package as `cmake --build build --target package` makes it:
# everything in its place under /usr, the dependencies worked out, the menu
# entry naming its icon by name, the icons at their sizes, an AppStream file
# that appstreamcli accepts, the licence stated, nothing from lintian above
# its info level and the program hardened, and the program starting from the
# unpacked tree through its /usr/bin link.
#
#   check_deb.sh BUILD_DIR [QT_MAJOR]    the Qt it was built with, 5 unless told
set -euo pipefail
build=$1
qt=${2:-5}
for tool in cpack dpkg-deb lintian appstreamcli python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/install-deps --test)"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-deb.XXXXXX")
pid=
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# What the tools leave of their own (lintian's caches, the compiler's files
# when cpack builds) goes with the scratch folder.
mkdir "$scratch/tmp"
export TMPDIR="$scratch/tmp"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/out/chatsweep_*.deb)

dpkg-deb -c "$deb" | awk '{ print $6, $7, $8 }' | sed 's/ *$//' >"$scratch/contents"
for entry in \
    "./usr/bin/chatsweep -> ../lib/chatsweep/chatsweep" \
    "./usr/bin/chatsweep-cli -> ../lib/chatsweep/chatsweep-cli" ./usr/lib/chatsweep/chatsweep-cli \
    ./usr/share/man/man1/chatsweep-cli.1.gz \
    ./usr/lib/chatsweep/chatsweep ./usr/lib/chatsweep/ui/main.ui ./usr/lib/chatsweep/ui/config.ui \
    ./usr/share/applications/chatsweep.desktop \
    ./usr/share/icons/hicolor/48x48/apps/chatsweep.png \
    ./usr/share/icons/hicolor/128x128/apps/chatsweep.png \
    ./usr/share/icons/hicolor/256x256/apps/chatsweep.png \
    ./usr/share/icons/hicolor/scalable/apps/chatsweep.svg \
    ./usr/share/doc/chatsweep/copyright ./usr/share/doc/chatsweep/changelog.Debian.gz \
    ./usr/share/man/man1/chatsweep.1.gz ./usr/share/lintian/overrides/chatsweep; do
    grep -qxF "$entry" "$scratch/contents" || fail "the package lacks $entry"
done
grep -q '^\./usr/share/metainfo/.*\.metainfo\.xml$' "$scratch/contents" || fail "no AppStream file"
# Nothing outside /usr, and none of the portable folder's layout.
if grep -v '^\./usr/' "$scratch/contents" | grep -vx '\./'; then fail "files outside /usr"; fi

depends=$(dpkg-deb -f "$deb" Depends)
if [[ $qt == 6 ]]; then
    libraries=(libqt6widgets6 libqt6core6 libqt6svg6)
else
    libraries=(libqt5widgets5 libqt5core5a libqt5svg5)
fi
for library in "${libraries[@]}" libc6; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
desktop=$scratch/root/usr/share/applications/chatsweep.desktop
grep -qx 'Icon=chatsweep' "$desktop" || fail "the desktop entry does not name its icon: $(cat "$desktop")"
grep -qx 'Exec=chatsweep' "$desktop" || fail "the desktop entry does not start chatsweep"
python3 - "$scratch/root/usr/share/icons/hicolor" <<'PY' || fail "an icon has the wrong size"
import struct, sys
for size in (48, 128, 256):
    with open("%s/%dx%d/apps/chatsweep.png" % (sys.argv[1], size, size), "rb") as png:
        head = png.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", size
    assert struct.unpack(">II", head[16:24]) == (size, size), (size, head[16:24])
PY

appstreamcli validate --no-net "$scratch"/root/usr/share/metainfo/*.metainfo.xml >"$scratch/appstream" 2>&1 ||
    fail "appstreamcli: $(cat "$scratch/appstream")"
# The licence, stated where Debian and software centres look for it.
grep -qx 'License: GPL-3+' "$scratch/root/usr/share/doc/chatsweep/copyright" ||
    fail "the copyright file does not state GPL-3+: $(cat "$scratch/root/usr/share/doc/chatsweep/copyright")"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$scratch"/root/usr/share/metainfo/*.metainfo.xml ||
    fail "the AppStream file does not state the project's licence"

# Status 1 is lintian failing to run, which must not read as a clean report;
# 2 is its verdict on what it found, read from the tags below.  Nothing above
# its info level may remain, and no info tag that says the program was built
# without a hardening flag (a release build takes dpkg-buildflags' flags).
lint=0
lintian --allow-root --display-info "$deb" >"$scratch/lintian" 2>&1 || lint=$?
((lint != 1)) || fail "lintian did not run: $(cat "$scratch/lintian")"
if grep -E '^(E|W):' "$scratch/lintian"; then fail "lintian errors or warnings"; fi
if grep -E '^I: [^ ]+ hardening-' "$scratch/lintian"; then fail "the program is not hardened"; fi

# Started through the link, the program finds its forms in /usr/lib/chatsweep.
mkdir -p "$scratch/home"
HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data XDG_CONFIG_HOME=$scratch/home/config \
    XDG_RUNTIME_DIR=$scratch QT_QPA_PLATFORM=offscreen LANGUAGE=zh_CN \
    "$scratch/root/usr/bin/chatsweep" >"$scratch/stdout" 2>"$scratch/stderr" &
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the unpacked program ended: $(cat "$scratch/stderr")"
echo "$(basename "$deb"): $(wc -l <"$scratch/contents") entries under /usr; lintian: no errors or warnings, $(grep -c '^I:' "$scratch/lintian" || true) infos; appstream valid; starts from /usr/bin"
