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

work=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-startup.XXXXXX")
xvfb_pid=
cleanup() {
    [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/program/ui"
cp "$build/bench/startup/startup" "$build/bench/startup/hello" "$work/program/"
cp "$here/../../ui/main.ui" "$work/program/ui/"
echo '{"data_dir": [], "users": []}' >"$work/program/config.json"

display=:$((90 + RANDOM % 900))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done

for platform in xcb offscreen; do
    result=$(DISPLAY=$display QT_QPA_PLATFORM=$platform \
        "$timepairs" -n "$pairs" --warmup 2 -- "$work/program/startup" --vs "$work/program/hello")
    echo "$result" | grep -E '^(A|B) (wall|cpu|peak)' | sed 's/^A /program /; s/^B /hello   /'
    read -r median low high <<<"$(echo "$result" | sed -n 's/^ratio: //p')"
    echo "$platform: program / hello-world: median $median (range $low - $high, $pairs pairs)"
done
