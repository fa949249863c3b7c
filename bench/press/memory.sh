#!/usr/bin/env bash
# Memory per selected item: the peak resident memory with MANY selected items,
# less the peak with FEW, over the difference in items, for
#   program: bench/press/pressprogram, the whole program pressing its clean
#            label under Xvfb, the run to its end;
#   bare:    bench/press/barerun, the same run without the window.
# The runs go side by side, each on a fresh account folder of old files with
# 32-digit names in one flat folder, with a trash of its own and no record of
# an earlier clean:
#
#   bench/press/memory.sh BUILD_DIR [MANY [FEW]]   (default 1000000 and 4000; PAIRS=1)
set -euo pipefail
build=$(cd "$1" && pwd)
many=${2:-1000000}
few=${3:-4000}
pairs=${PAIRS:-1}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../lib.sh"
bench_work memory
export QT_QPA_PLATFORM=xcb

account=wxid_memorybench01
bench_program "$work/program" "$build/bench/press/pressprogram"
bench_config "$work/data/$account" "$account" >"$work/program/config.json"
bench_xvfb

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
    # Names like the client's: 32 hexadecimal digits.
    path = "%s/%016x%016x.dat" % (folder, (0x9e3779b97f4a7c15 * (i + 1)) % 2**64,
                                  (0xbf58476d1ce4e5b9 * (i + 7)) % 2**64)
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
    os.utime(path, (old, old))
PY
}

# Runs $1 (program or bare) on a fresh account of $2 files; prints its peak.
weigh() {
    make_account "$2"
    rm -f "$work/program/last-clean.record"
    if [[ $1 == program ]]; then
        XDG_DATA_HOME=$work/share "$work/program/pressprogram"
    else
        XDG_DATA_HOME=$work/share "$build/bench/press/barerun" "$work/program"
    fi | grep -E '^[a-z_]+: ' >"$work/out"
    local items
    items=$(sed -n 's/^items: //p' "$work/out")
    if [[ $items != "$2" ]]; then
        echo "memory.sh: $1 selected ${items:-no} items, not $2" >&2
        exit 1
    fi
    sed -n 's/^peak_kb: //p' "$work/out"
}

for ((p = 0; p < pairs; ++p)); do
    for what in program bare; do
        if ((p % 2 == 0)); then
            few_kb=$(weigh $what "$few"); many_kb=$(weigh $what "$many")
        else
            many_kb=$(weigh $what "$many"); few_kb=$(weigh $what "$few")
        fi
        awk -v p=$((p + 1)) -v w=$what -v m="$many" -v f="$few" -v mk="$many_kb" -v fk="$few_kb" '
            BEGIN {
                printf "pair %d, %-7s peak %7.1f MB with %d items, %6.1f MB with %d: %6.1f bytes per item\n",
                       p, w ":", mk / 1024, m, fk / 1024, f, (mk - fk) * 1024 / (m - f)
            }'
    done
done
