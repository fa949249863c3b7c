#!/usr/bin/env bash
# The cost of the window in a clean press: the whole program pressing its
# clean label under Xvfb (bench/press/pressprogram: window, progress bar,
# repainting, summary) against the same work without a window
# (bench/press/barerun), in interleaved pairs, each run on a fresh copy of
# one sample account with a trash of its own:
#
#   bench/press/run.sh BUILD_DIR [FILES]      (default 50000; PAIRS=11)
#
# Prints each pair's times and the median and range of press / bare.
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-50000}
pairs=${PAIRS:-11}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../lib.sh"
bench_work press
export QT_QPA_PLATFORM=xcb

"$here/../../tools/make-sample-data" "$work/sample" --accounts 1 --files "$files" --seed 7 \
    >/dev/null
account_name=$(ls "$work/sample/drive_c/users/sampleuser/Documents/WeChat Files" | grep '^wxid_')
bench_program "$work/program" "$build/bench/press/pressprogram"
bench_config "C:\\\\Users\\\\sampleuser\\\\Documents\\\\WeChat Files\\\\$account_name" "$account_name" \
    >"$work/program/config.json"
bench_xvfb

# One run of "press" or "bare" on a fresh copy, its figures in $work/out.
run() {
    rm -rf "$work/wine" "$work/share"
    cp -a "$work/sample" "$work/wine"
    mkdir -p "$work/share"
    if [[ $1 == press ]]; then
        WINEPREFIX=$work/wine XDG_DATA_HOME=$work/share "$work/program/pressprogram"
    else
        WINEPREFIX=$work/wine XDG_DATA_HOME=$work/share "$build/bench/press/barerun" \
            "$work/program"
    fi | grep -E '^[a-z_]+: ' >"$work/out"
    local items
    items=$(sed -n 's/^items: //p' "$work/out")
    if [[ -n $expected_items && $items != "$expected_items" ]] || [[ -z $items ]]; then
        echo "run.sh: $1 moved ${items:-no} items, not $expected_items" >&2
        exit 1
    fi
    expected_items=$items
    seconds=$(sed -n 's/^\(press\|bare\)_seconds: //p' "$work/out")
}

expected_items=
ratios=()
for ((p = 0; p < pairs; ++p)); do
    if ((p % 2 == 0)); then
        run press; press=$seconds
        run bare; bare=$seconds
    else
        run bare; bare=$seconds
        run press; press=$seconds
    fi
    ratio=$(awk -v p="$press" -v b="$bare" 'BEGIN { printf "%.4f", p / b }')
    ratios+=("$ratio")
    echo "pair $((p + 1)): press $press s, bare $bare s, press / bare $ratio"
done
echo "items per run: $expected_items"
printf '%s\n' "${ratios[@]}" | sort -n | awk '
    { r[NR] = $1 }
    END {
        m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf "press / bare: median %.3f (range %.3f - %.3f, %d pairs): the window costs %.1f %%\n",
               m, r[1], r[NR], NR, (m - 1) * 100
    }'
