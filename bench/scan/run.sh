#!/usr/bin/env bash
# The three figures of the scan and the clean press, in one run:
#
#   bench/scan/run.sh BUILD_DIR [FILES]
#
# 1. The scan of one sample account of FILES files (default 200000) against
#    find doing the same listing work: each flat folder and each folder of the
#    threshold month with -maxdepth 1 -type f and the age test, each
#    month-folder root with -maxdepth 1 -type d.  Best of five, warm cache.
# 2. A whole clean press through an offscreen MainWindow against the same run
#    without the window (the scan, then the bare recycle loop) on an identical
#    copy of the tree.
# 3. The peak memory of a scan that selects 500000 paths.
#
# Everything lives in a temporary folder, its own home and trash included.
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-200000}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/scan/scanbench

work=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TZ=UTC LOGNAME=sampleuser HOME=$work/home
mkdir -p "$HOME"

"$here/../../tools/make-sample-data" "$work/wine" --accounts 1 --files "$files" --seed 7
data="$work/wine/drive_c/users/sampleuser/Documents/WeChat Files"
account_name=$(cd "$data" && ls -d wxid_*)
account="$data/$account_name"
echo "files in the account: $(find "$account" -type f | wc -l)"

# 1. Scan against find.
export WINEPREFIX=$work/wine
"$bench" scan "$account" 5 | tee "$work/scan.txt"
threshold_month=$(date -d "365 days ago" +%m)
find_work() {
    local flat root
    for flat in Attachment Files Image/Image Video; do
        find "$account/$flat" -maxdepth 1 -type f -mtime +364
    done
    for root in FileStorage/Cache FileStorage/File FileStorage/Image FileStorage/Video; do
        find "$account/$root" -mindepth 1 -maxdepth 1 -type d
        for month in "$account/$root"/????-"$threshold_month"; do
            [[ -d "$month" ]] && find "$month" -maxdepth 1 -type f -mtime +364
        done
    done
}
best=
for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    find_work >/dev/null
    took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.4f", e - s }')
    best=$(awk -v b="${best:-1e9}" -v t="$took" 'BEGIN { print (t < b) ? t : b }')
done
scan=$(sed -n 's/^scan_seconds: //p' "$work/scan.txt")
echo "find_seconds: $best"
awk -v s="$scan" -v f="$best" 'BEGIN { printf "scan_to_find: %.2f\n", s / f }'

# 2. The clean press against the bare run, on identical trees.
cp -a "$work/wine" "$work/wine-bare"
mkdir -p "$work/program/ui"
cp "$build/app/ui/main.ui" "$work/program/ui/"
printf '{"data_dir": ["C:\\\\Users\\\\sampleuser\\\\Documents\\\\WeChat Files\\\\%s"], "users": [{"wechat_id": "%s", "clean_days": 365, "is_clean": true, "clean_pic_cache": true, "clean_file": true, "clean_pic": true, "clean_video": true}]}' \
    "$account_name" "$account_name" >"$work/program/config.json"
WINEPREFIX=$work/wine-bare XDG_DATA_HOME=$work/trash-bare "$bench" bare "$work/program" |
    tee "$work/bare.txt"
WINEPREFIX=$work/wine XDG_DATA_HOME=$work/trash-press "$bench" press "$work/program" |
    grep -v '^一个线程执行结束了' | tee "$work/press.txt"
bare=$(sed -n 's/^bare_seconds: //p' "$work/bare.txt")
press=$(sed -n 's/^press_seconds: //p' "$work/press.txt")
awk -v p="$press" -v b="$bare" 'BEGIN { printf "press_overhead_percent: %.1f\n", (p / b - 1) * 100 }'

# 3. Memory of a scan selecting 500000 paths.
"$bench" memory "$work/memory" 500000
