#!/usr/bin/env bash
# The history of cleans in the installed program: beside a copy of it, a
# history file with three cleans and a torn last line.  Alt+H opens a window
# of its own, "清理历史"; Esc closes it; a click on the history label opens it
# again.  With E2E_SHOTS set, the screen is saved with the list on show.
E2E_PREFIX=$1
source "$(dirname "$0")/lib.sh"

e2e_require python3
e2e_own_program
python3 - "$E2E_PREFIX/history.jsonl" <<'PY'
import json, sys
def account(name, files, size):
    empty = {"files": 0, "folders": 0, "bytes": 0}
    return {"account": name, "moved": {"picture_cache": empty, "files": empty, "videos": empty,
                                       "pictures": {"files": files, "folders": 1, "bytes": size}}}
entries = [
    {"when": "2026-12-20T09:00:00Z", "how": "window", "accounts": [account("wxid_a", 120, 52428800)],
     "refused": []},
    {"when": "2026-12-21T03:00:00Z", "how": "schedule", "accounts": [], "refused": [],
     "note": "not run: the client was running, its files in use"},
    {"when": "2026-12-24T03:00:00Z", "how": "schedule", "accounts": [account("wxid_a", 30, 10485760)],
     "refused": [{"account": "wxid_a", "reason": "/d/wxid_a/FileStorage/Video/2025-02/a.mp4: in use",
                  "left_in_place": 3}]},
]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    for entry in entries:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")
    f.write('{"when": "2026-12-25T03:00:00Z", "how": "sch')
PY

e2e_start_x
e2e_run_installed
e2e_wait_window
xdotool windowfocus --sync "$E2E_WINDOW"
sleep 0.4 # past the fade-in

xdotool key alt+h
list=$(e2e_window_other_than "$E2E_WINDOW")
title=$(xdotool getwindowname "$list")
[[ $title == 清理历史 ]] || e2e_fail "the history's window is titled '$title'"
sleep 0.3
e2e_shot history

xdotool windowfocus --sync "$list"
xdotool key Escape
for _ in $(seq 50); do
    (($(xdotool search --onlyvisible --pid "$E2E_PID" | wc -l) == 1)) && break
    sleep 0.1
done
(($(xdotool search --onlyvisible --pid "$E2E_PID" | wc -l) == 1)) || e2e_fail "Esc left the list open"

e2e_click "$E2E_WINDOW" lab_history
again=$(e2e_window_other_than "$E2E_WINDOW")
[[ $(xdotool getwindowname "$again") == 清理历史 ]] || e2e_fail "a click opened no history"
kill -0 "$E2E_PID" || e2e_fail "the program ended"
echo "the history opened by Alt+H and by a click, and closed by Esc"
