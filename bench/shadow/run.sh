#!/usr/bin/env bash
# A repaint of the main window with Qt's drop shadow and with the kept one,
# side by side, under Xvfb and offscreen (shadowrepaint.cpp).
#
#   bench/shadow/run.sh BUILD_DIR             # PAIRS=21
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
bench_work shadow
bench_program "$work/program" "$build/bench/shadow/shadowrepaint"
bench_xvfb
for platform in xcb offscreen; do
    echo "$platform:"
    QT_QPA_PLATFORM=$platform "$work/program/shadowrepaint" "$work/program" "${PAIRS:-21}"
done
