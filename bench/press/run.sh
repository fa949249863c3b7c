#!/usr/bin/env bash
# The cost of the window in a clean press: the whole program pressing its
# clean label under Xvfb (bench/press/pressprogram: window, progress bar,
# repainting, summary) against the same work without a window, side by side
# in interleaved rounds, each run on a fresh copy of one sample account with
# a trash of its own.  Two yardsticks: the run with its record
# (bench/press/barerun, "bare") and the whole of what the press runs on its
# thread (barerun --job, "job": the bin's room, the sizes for the history,
# the history too).
#
#   bench/press/run.sh BUILD_DIR [FILES]      (default 50000, about 10 000
#                                              items; PAIRS=11 rounds)
#
# Prints each round's times and peaks, then the median and range of
# press / bare and press / job, in time and in peak resident memory, and the
# median difference of the peaks.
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

# One run of "press", "bare" or "job" on a fresh copy; sets $seconds and $peak_kb.
run() {
    rm -rf "$work/wine" "$work/share"
    cp -a "$work/sample" "$work/wine"
    mkdir -p "$work/share"
    rm -f "$work/program/last-clean.record"
    case $1 in
    press) WINEPREFIX=$work/wine XDG_DATA_HOME=$work/share "$work/program/pressprogram" ;;
    bare) WINEPREFIX=$work/wine XDG_DATA_HOME=$work/share "$build/bench/press/barerun" \
        "$work/program" ;;
    job) WINEPREFIX=$work/wine XDG_DATA_HOME=$work/share "$build/bench/press/barerun" --job \
        "$work/program" ;;
    esac | grep -E '^[a-z_]+: ' >"$work/out"
    local items
    items=$(sed -n 's/^items: //p' "$work/out")
    # The sample's ages run on with the clock: a file or two may pass the
    # age limit between runs, no more.
    if [[ -z $items ]] || { [[ -n $expected_items ]] &&
        ((items < expected_items - 2 || items > expected_items + 2)); }; then
        echo "run.sh: $1 moved ${items:-no} items, not $expected_items" >&2
        exit 1
    fi
    expected_items=${expected_items:-$items}
    seconds=$(sed -n 's/^\(press\|bare\)_seconds: //p' "$work/out")
    peak_kb=$(sed -n 's/^peak_kb: //p' "$work/out")
}

expected_items=
: >"$work/rounds"
kinds=(press bare job)
for ((p = 0; p < pairs; ++p)); do
    declare -A time peak
    # Each kind goes first, second and third in turn.
    for ((k = 0; k < 3; ++k)); do
        kind=${kinds[(p + k) % 3]}
        run "$kind"
        time[$kind]=$seconds
        peak[$kind]=$peak_kb
    done
    echo "${time[press]} ${time[bare]} ${time[job]} ${peak[press]} ${peak[bare]} ${peak[job]}" \
        >>"$work/rounds"
    printf 'round %d: press %s s %d MB, bare %s s %d MB, job %s s %d MB\n' $((p + 1)) \
        "${time[press]}" $((peak[press] / 1024)) "${time[bare]}" $((peak[bare] / 1024)) \
        "${time[job]}" $((peak[job] / 1024))
done
echo "items per run: $expected_items"
# median and range of column expression EXPR over the rounds
summary() {
    awk "{ print $2 }" "$work/rounds" | sort -g | awk -v what="$1" '
        { r[NR] = $1 }
        END {
            m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
            printf "%-28s median %.3f (range %.3f - %.3f, %d rounds)\n", what, m, r[1], r[NR], NR
        }'
}
summary "press / bare, time:" '$1 / $2'
summary "press / job, time:" '$1 / $3'
summary "press / bare, peak memory:" '$4 / $5'
summary "press / job, peak memory:" '$4 / $6'
summary "press - bare, peak, MB:" '($4 - $5) / 1024'
summary "press - job, peak, MB:" '($4 - $6) / 1024'
