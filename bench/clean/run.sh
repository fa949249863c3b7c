#!/usr/bin/env bash
# A whole clean, record included, against its floor: the console twin
# (`chatsweep-cli clean --yes`, process start to exit: settings, scan, the
# record of the run, the moves, the history) and cleanfloor (readdir,
# fstatat, and per file an O_EXCL info file, its write and the rename), each
# on a fresh account of old files in one flat folder with a trash of its own,
# in interleaved pairs.  Before each run BALLAST MB are written and left for
# the disk to write back, as when other programs write: a sync of the record
# then waits for them too.
#
#   bench/clean/run.sh BUILD_DIR [FILES...]   (default 1000 10000 100000; PAIRS=11, BALLAST=256)
#
# With FIRST=unnamed the first of each pair is the floor writing its info
# files unnamed and linking them into place once whole, as the Recycle Bin
# does: the cost of that atomicity alone.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sizes=("${@:-1000 10000 100000}")
read -r -a sizes <<<"${sizes[*]}"
pairs=${PAIRS:-11}
ballast_mb=${BALLAST:-256}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../lib.sh"
bench_work clean
account=wxid_cleanbench01
bench_program "$work/program" "$build/cli/chatsweep-cli"
bench_config "$work/data/$account" "$account" >"$work/program/config.json"
folder=$work/data/$account/Attachment

# COUNT empty files, 400 days old, in the account's Attachment folder.
make_account() {
    rm -rf "$work/data" "$work/share" "$work/program/"*.record* "$work/program/history"*
    mkdir -p "$work/share"
    /usr/bin/python3 - "$folder" "$1" <<'PY'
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
    sync
    dd if=/dev/zero of="$work/ballast" bs=1M count="$ballast_mb" status=none
}

# Runs $1 (ours or floor) on a fresh account of $2 files; sets $seconds.
run() {
    make_account "$2"
    local start end
    start=$EPOCHREALTIME
    if [[ $1 == ours && ${FIRST:-} == unnamed ]]; then
        "$build/bench/clean/cleanfloor" --unnamed "$folder" "$work/share/Trash" 365 >/dev/null
    elif [[ $1 == ours ]]; then
        XDG_DATA_HOME=$work/share "$work/program/chatsweep-cli" clean --yes >/dev/null
    else
        "$build/bench/clean/cleanfloor" "$folder" "$work/share/Trash" 365 >/dev/null
    fi
    end=$EPOCHREALTIME
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    local moved
    moved=$(find "$work/share/Trash/files" -mindepth 1 -maxdepth 1 | wc -l)
    if [[ $moved != "$2" ]] || [[ -n $(ls -A "$folder") ]]; then
        echo "run.sh: $1 moved $moved items of $2" >&2
        exit 1
    fi
}

for files in "${sizes[@]}"; do
    ratios=()
    for ((p = 0; p < pairs; ++p)); do
        if ((p % 2 == 0)); then
            run ours "$files"; ours=$seconds
            run floor "$files"; floor=$seconds
        else
            run floor "$files"; floor=$seconds
            run ours "$files"; ours=$seconds
        fi
        ratios+=("$(awk -v a="$ours" -v b="$floor" 'BEGIN { printf "%.4f", a / b }')")
        echo "$files files, pair $((p + 1)): ours $ours s, floor $floor s"
    done
    printf '%s\n' "${ratios[@]}" | sort -n | awk -v n="$files" -v p="$pairs" -v first="${FIRST:-ours}" '
        { r[NR] = $1 }
        END { printf "%d files: %s / floor: median %.3f (range %.3f - %.3f, %d pairs)\n",
                     n, first, r[int((NR + 1) / 2)], r[1], r[NR], p }'
done
rm -f "$work/ballast"
