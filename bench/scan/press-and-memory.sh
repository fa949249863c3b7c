#!/usr/bin/env bash
# Two figures of the clean press, in one run:
#
#   bench/scan/press-and-memory.sh BUILD_DIR [FILES]
#
# 1. A whole clean press through an offscreen MainWindow against the same run
#    without the window (the scan, then the bare recycle loop) on identical
#    copies of one sample account of FILES files (default 200000).
# 2. The peak memory of a scan that selects 500000 paths.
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

export WINEPREFIX=$work/wine

# 1. The clean press against the bare run, on identical trees.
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

# 2. Memory of a scan selecting 500000 paths.
"$bench" memory "$work/memory" 500000
