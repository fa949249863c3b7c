#!/usr/bin/env bash
# The undo of a large clean against the clean of the same items, side by side:
# bench/press/barerun cleans a fresh account of MANY old files (and of FEW),
# then bench/undo/bareundo puts them all back.  For each, the time and the
# memory per item: the peak resident memory with MANY items less the peak
# with FEW, over the difference in items.
#
#   bench/undo/run.sh BUILD_DIR [MANY [FEW]]   (default 1000000 and 4000)
set -euo pipefail
build=$(cd "$1" && pwd)
many=${2:-1000000}
few=${3:-4000}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../lib.sh"
bench_work undo

account=wxid_undobench0001
mkdir -p "$work/program"
bench_config "$work/data/$account" "$account" >"$work/program/config.json"

# COUNT empty files, 400 days old, in the account's Attachment folder.
make_account() {
    rm -rf "$work/data" "$work/share"
    mkdir -p "$work/share"
    /usr/bin/python3 - "$work/data/$account/Attachment" "$1" <<'PY'
import os, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
old = time.time() - 400 * 86400
for i in range(count):
    path = "%s/%016x%016x.dat" % (folder, (0x9e3779b97f4a7c15 * (i + 1)) % 2**64,
                                  (0xbf58476d1ce4e5b9 * (i + 7)) % 2**64)
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
    os.utime(path, (old, old))
PY
}

# Field $2 of the output of $1 (clean or undo).
field() { sed -n "s/^$2: //p" "$work/$1.out"; }

# Cleans then undoes COUNT items; leaves clean.out and undo.out.
both() {
    make_account "$1"
    rm -f "$work/program/last-clean.record"
    XDG_DATA_HOME=$work/share "$build/bench/press/barerun" "$work/program" >"$work/clean.out"
    XDG_DATA_HOME=$work/share "$build/bench/undo/bareundo" "$work/program" >"$work/undo.out"
    for what in clean undo; do
        if [[ $(field $what items) != "$1" ]]; then
            echo "run.sh: $what handled $(field $what items) items, not $1" >&2
            exit 1
        fi
    done
    if [[ -n $(ls -A "$work/share/Trash/files") ]]; then
        echo "run.sh: the undo left items in the trash" >&2
        exit 1
    fi
}

both "$few"
few_clean=$(field clean peak_kb); few_undo=$(field undo peak_kb)
both "$many"
awk -v m="$many" -v f="$few" \
    -v ct="$(field clean bare_seconds)" -v ut="$(field undo undo_seconds)" \
    -v ck="$(field clean peak_kb)" -v uk="$(field undo peak_kb)" -v fc="$few_clean" -v fu="$few_undo" '
    BEGIN {
        printf "%d items   %10s %12s %16s\n", m, "seconds", "peak MB", "bytes per item"
        printf "clean      %10.2f %12.1f %16.1f\n", ct, ck / 1024, (ck - fc) * 1024 / (m - f)
        printf "undo       %10.2f %12.1f %16.1f\n", ut, uk / 1024, (uk - fu) * 1024 / (m - f)
    }'
