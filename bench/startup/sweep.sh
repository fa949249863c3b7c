#!/usr/bin/env bash
# Start-up to the first frame with a trash of many info files that the
# start-up sweep must read (another program's, their items gone: each is
# opened, read and kept) against an empty trash, in interleaved pairs; the
# sweep runs off the GUI thread and should cost the first frame nothing.
#
#   bench/startup/sweep.sh BUILD_DIR [INFO_FILES]
set -euo pipefail
build=$(cd "$1" && pwd)
count=${2:-20000}
here=$(cd "$(dirname "$0")" && pwd)
pairs=${PAIRS:-41}
timepairs=$build/bench/pairs/timepairs

source "$here/../lib.sh"
bench_work startup-sweep
bench_program "$work/program" "$build/bench/startup/startup"
mkdir -p "$work/data/wxid_a"
bench_config "$work/data/wxid_a" wxid_a >"$work/program/config.json"
for home in full empty; do
    mkdir -p "$work/$home/share/Trash/info" "$work/$home/share/Trash/files"
done
info=$work/full/share/Trash/info
for i in $(seq "$count"); do
    printf '[Trash Info]\nPath=/elsewhere/file%d\nDeletionDate=2026-01-01T00:00:00\n' "$i" \
        >"$info/file$i.trashinfo"
done
touch -d '2 hours ago' "$info"/*.trashinfo
bench_xvfb

for platform in xcb offscreen; do
    result=$(QT_QPA_PLATFORM=$platform "$timepairs" -n "$pairs" --warmup 2 -- \
        env HOME="$work/full" XDG_DATA_HOME="$work/full/share" "$work/program/startup" --vs \
        env HOME="$work/empty" XDG_DATA_HOME="$work/empty/share" "$work/program/startup")
    echo "$result" | grep -E '^(A|B) (wall|cpu)' | sed "s/^A /$count info files /; s/^B /empty trash      /"
    read -r median low high <<<"$(echo "$result" | sed -n 's/^ratio: //p')"
    echo "$platform: first frame, $count info files / empty trash: median $median (range $low - $high, $pairs pairs)"
done
