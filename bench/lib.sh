# Shared by the benchmark scripts: a private working folder, an X server of
# their own and a program folder.  Source it after `set -euo pipefail`.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A fresh folder in $TMPDIR, removed on exit with the X server (if any); it
# holds the home, XDG_DATA_HOME and the runtime folder, so that nothing
# reaches the caller's own trash.  Sets $work.
bench_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-$1.XXXXXX")
    xvfb_pid=
    trap bench_cleanup EXIT
    export TZ=UTC LOGNAME=sampleuser HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

bench_cleanup() {
    [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}

# An Xvfb of our own on a free display; sets DISPLAY.
bench_xvfb() {
    local display=:$((90 + RANDOM % 900))
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    local _
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && return
        sleep 0.1
    done
    echo "bench: Xvfb did not start on $display" >&2
    exit 1
}

# bench_program FOLDER PROGRAM...: the programs beside ui/main.ui, as the
# program folder is laid out.
bench_program() {
    local folder=$1
    shift
    mkdir -p "$folder/ui"
    cp "$@" "$folder/"
    cp "$bench_root/ui/main.ui" "$folder/ui/"
}

# bench_config STORED_PATH ACCOUNT: a config.json for one account with every
# category at 365 days, on standard output.
bench_config() {
    printf '{"data_dir": ["%s"], "users": [{"wechat_id": "%s", "clean_days": 365, "is_clean": true, "clean_pic_cache": true, "clean_file": true, "clean_pic": true, "clean_video": true}]}\n' \
        "$1" "$2"
}
