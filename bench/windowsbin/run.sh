#!/usr/bin/env bash
# The Windows Recycle Bin layer against Qt's QFile::moveToTrash, under Wine:
#
#   bench/windowsbin/run.sh WINDOWS_BUILD_DIR [--files N] [--folders N]
#
# The build's runner (tools/wine-run) gives Wine a throwaway home and trash in
# the temporary folder; the items are made there too, on the same file
# system.  No screen, so that nothing can wait on a dialog.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
exe=$build/bench/windowsbin/bench_windowsbin.exe
# The runner that the toolchain file gave CMake (wine-run.sh and its Qt prefix).
emulator=$(cat "$build/bench/windowsbin/runner.txt")
[ -n "$emulator" ] || { echo "$build is no cross-build with a runner for Windows programs" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-winbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/items"
# shellcheck disable=SC2086 # the runner is a command and its arguments
DISPLAY= $emulator "$exe" --dir "Z:$(printf '%s' "$work/items" | tr / '\\')" "$@"
