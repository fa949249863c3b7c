#!/usr/bin/env bash
# The installed program's two faces: with the user's language English the
# window's title is the English one of its compiled-in catalogue, with
# Chinese or the C locale the form's own Chinese title; closed each time by
# the keyboard (Tab past the history to the close label, Return).
E2E_PREFIX=$1
source "$(dirname "$0")/lib.sh"

e2e_start_x
for face in en zh_CN C; do
    if [[ $face == C ]]; then
        E2E_LANGUAGE= LC_ALL=C e2e_run_installed
        expected=微信清理助手
    else
        E2E_LANGUAGE=$face e2e_run_installed
        expected=$([[ $face == en ]] && echo chatsweep || echo 微信清理助手)
    fi
    e2e_wait_window
    title=$(xdotool getwindowname "$E2E_WINDOW")
    [[ "$title" == "$expected" ]] || e2e_fail "$face: the title is '$title', not '$expected'"
    xdotool windowfocus --sync "$E2E_WINDOW"
    # From the settings label, where a start without config.json puts the
    # focus, past the history: the close.
    xdotool key --delay 60 Tab Tab Return
    e2e_wait_exit 3
    ((E2E_STATUS == 0)) || e2e_fail "$face: exit status $E2E_STATUS"
    echo "$face: '$title', closed by the keyboard"
done
