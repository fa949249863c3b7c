#!/usr/bin/env bash
# Start-up of the program against a Qt hello-world built the same way, under
# Xvfb and offscreen: each a whole process, from its start to its first frame,
# timed in interleaved pairs.
#
#   bench/startup/run.sh BUILD_DIR
#
# The program starts from a program folder of its own (the forms and a
# config.json beside it), with its own home.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
pairs=${PAIRS:-41}
timepairs=$build/bench/pairs/timepairs

source "$here/../lib.sh"
bench_work startup
bench_program "$work/program" "$build/bench/startup/startup" "$build/bench/startup/hello"
echo '{"data_dir": [], "users": []}' >"$work/program/config.json"
bench_xvfb

for platform in xcb offscreen; do
    result=$(QT_QPA_PLATFORM=$platform \
        "$timepairs" -n "$pairs" --warmup 2 -- "$work/program/startup" --vs "$work/program/hello")
    echo "$result" | grep -E '^(A|B) (wall|cpu|peak)' | sed 's/^A /program /; s/^B /hello   /'
    read -r median low high <<<"$(echo "$result" | sed -n 's/^ratio: //p')"
    echo "$platform: program / hello-world: median $median (range $low - $high, $pairs pairs)"
done
