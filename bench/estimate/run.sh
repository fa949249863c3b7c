#!/usr/bin/env bash
# The estimate against a plain readdir + fstatat size walk in C, each timed
# as a whole process in interleaved pairs, warm cache:
#
#   bench/estimate/run.sh BUILD_DIR [FILES...]      (default: 100000 1000000; PAIRS=21)
#
# For each size, one sample account of that many files (tools/make-sample-data,
# --seed 7), 365 days, every category.  The two must give the same files,
# folders and bytes before anything is timed.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100000 1000000)
here=$(cd "$(dirname "$0")" && pwd)
pairs=${PAIRS:-21}
timepairs=$build/bench/pairs/timepairs
estimate=$build/bench/estimate/estimateaccount
walk=$build/bench/estimate/sizewalk

source "$here/../lib.sh"
bench_work estimate

for files in "${sizes[@]}"; do
    rm -rf "$work/wine"
    "$here/../../tools/make-sample-data" "$work/wine" --accounts 1 --files "$files" --seed 7 \
        >/dev/null
    account=$(ls -d "$work/wine/drive_c/users/sampleuser/Documents/WeChat Files"/wxid_*)
    from_estimate=$("$estimate" "$account")
    from_walk=$("$walk" "$account")
    echo "== $files files: estimate $(echo $from_estimate), walk $(echo $from_walk)"
    if [[ $from_estimate != "$from_walk" ]]; then
        echo "run.sh: the two do not agree" >&2
        exit 1
    fi
    "$timepairs" -n "$pairs" --warmup 2 -- "$estimate" "$account" --vs "$walk" "$account" \
        >"$work/pair.txt"
    grep -E '^(A|B) (wall|cpu)' "$work/pair.txt" | sed 's/^A/estimate/; s/^B/walk    /'
    for what in wall cpu; do
        sed -n "s|^A/B $what *median *\([^ ]*\) *range *\([^ ]*\) - \([^ ]*\)|estimate / walk, $what: median \1 (range \2 - \3, $pairs pairs)|p" \
            "$work/pair.txt"
    done
done
