#!/usr/bin/env bash
# The expired-item scan against one find process and against a plain
# readdir + fstatat C loop doing the same listing work, each timed as a whole
# process in interleaved pairs:
#
#   bench/scan/run.sh BUILD_DIR [FILES...]      (default: 100000 1000000)
#
# For each size, one sample account of that many files (tools/make-sample-data,
# --seed 7), 365 days, every category, warm cache.  The scan reads statuses on
# several threads, so the scan and the loop are timed twice: on every core
# this script may use (run it under taskset to choose), and pinned to one, and
# CPU time is reported beside wall time.  The three programs must
# select the same number of files first; then each pair of them is timed.
# Everything lives in a temporary folder, its own home included.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100000 1000000)
here=$(cd "$(dirname "$0")" && pwd)
pairs=${PAIRS:-21}
timepairs=$build/bench/pairs/timepairs
scan=$build/bench/scan/scanaccount
loop=$build/bench/scan/readdirloop

work=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Raw second counts and local days agree only without daylight saving.
export TZ=UTC LOGNAME=sampleuser HOME=$work/home
mkdir -p "$HOME"

# The scan lists each flat folder and each month-folder root, and of the month
# folders only those of the threshold month that are not old as a whole (in a
# sample, the threshold month itself): find prunes every other folder.
threshold=$(date -d "365 days ago" +%Y-%m)

for files in "${sizes[@]}"; do
    rm -rf "$work/wine"
    "$here/../../tools/make-sample-data" "$work/wine" --accounts 1 --files "$files" --seed 7 \
        >/dev/null
    account=$(ls -d "$work/wine/drive_c/users/sampleuser/Documents/WeChat Files"/wxid_*)
    cmd_scan=("$scan" "$account")
    cmd_loop=("$loop" "$account")
    cmd_find=(find "$account/Attachment" "$account/Files" "$account/Image/Image" "$account/Video"
              "$account/FileStorage/Cache" "$account/FileStorage/File"
              "$account/FileStorage/Image" "$account/FileStorage/Video"
              -mindepth 1 -maxdepth 2 '(' -type d '!' -name "$threshold" -prune ')'
              -o '(' -type f -mtime +364 -print ')')

    from_scan=$("$scan" "$account" | sed -n 's/^selected_files: //p')
    from_loop=$("$loop" "$account" | sed -n 's/^selected_files: //p')
    from_find=$("${cmd_find[@]}" | wc -l)
    echo "== $files files: files selected by the scan $from_scan, the loop $from_loop," \
         "find $from_find"
    if [[ $from_scan -eq 0 || $from_scan -ne $from_loop || $from_scan -ne $from_find ]]; then
        echo "run.sh: the three do not select the same files" >&2
        exit 1
    fi
    one_core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
    for pair in "scan loop" "scan loop 1" "scan find" "find loop"; do
        read -r name_a name_b cores <<<"$pair"
        declare -n a=cmd_$name_a b=cmd_$name_b
        pin=()
        [[ -n $cores ]] && pin=(taskset -c "$one_core")
        "${pin[@]}" "$timepairs" -n "$pairs" -- "${a[@]}" --vs "${b[@]}" >"$work/pair.txt"
        unset -n a b
        where=${cores:+", one core"}
        grep -E '^(A|B) (wall|cpu)' "$work/pair.txt" | sed "s/^A/$name_a/; s/^B/$name_b/"
        for what in wall cpu; do
            sed -n "s|^A/B $what *median *\([^ ]*\) *range *\([^ ]*\) - \([^ ]*\)|$name_a / $name_b$where, $what: median \1 (range \2 - \3, $pairs pairs)|p" \
                "$work/pair.txt"
        done
    done
done
