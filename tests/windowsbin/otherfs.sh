#!/usr/bin/env bash
# Runs tst_windowsbin's otherFileSystem case with its items on a tmpfs of
# their own (another file system than the trash, so that Wine cannot
# recycle them and its shell offers to delete them for good) and with an X
# server for the shell's dialogs.  Needs root for the mount; skips (77)
# without it or without Xvfb.  The mount and the server go at the end.
#
#   otherfs.sh EMULATOR... TEST_PROGRAM
set -euo pipefail
if (($(id -u) != 0)); then
    echo "SKIP: mounting a tmpfs needs root"
    exit 77
fi
command -v Xvfb >/dev/null || {
    echo "SKIP: no Xvfb"
    exit 77
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-otherfs.XXXXXX")
xvfb=
cleanup() {
    [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
    mountpoint -q "$scratch/data" && umount "$scratch/data"
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch/data"
if ! mount -t tmpfs -o size=8m chatsweep-otherfs "$scratch/data"; then
    echo "SKIP: cannot mount a tmpfs here"
    exit 77
fi
[[ $(stat -c %d "$scratch/data") != $(stat -c %d "${TMPDIR:-/tmp}") ]] ||
    { echo "FAIL: the tmpfs is on the trash's file system" >&2; exit 1; }
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    sleep 0.05
done
[[ -s $scratch/display ]] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
export CHATSWEEP_OTHER_FS="Z:$(printf '%s' "$scratch/data" | tr / '\\')"
program=("$@")
status=0
# Within CTest's own limit, so that the mount goes whatever happens: a
# dialog left unanswered would wait for ever.
timeout -k 5 90 "${program[@]}" otherFileSystem || status=$?
((status != 124)) || echo "FAIL: the move did not end within 90 s (a dialog waiting?)" >&2
exit "$status"
